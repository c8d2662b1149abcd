/*
 * Drives a CaptureController through its starts, freezes and endings (save, copy, share, shelve,
 * cancel), with fake channels and plugins answering for the desktop. The fixture gives the host
 * standing answers through `always`; a test overrides one call with `then`, or keeps a reply in
 * hand with `Reply::by` to choose the moment the host answers. The usual path is begin, a
 * selection set on the session, freeze, then one ending, after which the session has no target and
 * another capture can start. Results are read from the session, the recorded host calls, the
 * captured log lines and real files in the temporary folder. Two tests without the fixture check
 * the file helpers for free names and whole writes.
 */
#include "app/capture/capture_controller.h"
#include "app/l10n/app_localizations.h"

#include "app/annotations/box_annotations.h"
#include "app/capture/save_target.h"
#include "app/services/permission_status.h"
#include "app/services/screen_capture.h"
#include "app/settings/app_settings.h"
#include "tests/support/await.h"
#include "tests/support/fake_host_channel.h"
#include "tests/support/fake_plugins.h"
#include "toolkit/channel/capture_channel.h"
#include "toolkit/core/debug_print.h"
#include "toolkit/core/directories.h"
#include "toolkit/core/plugin_registry.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QRegularExpression>
#include <QStringList>
#include <QTest>
#include <gtest/gtest.h>
#include <csignal>
#include <cstring>
#include <sys/resource.h>
#include <sys/stat.h>

namespace frambo {
namespace {

using testing::await;
using testing::FakeHostChannel;
using Reply = FakeHostChannel::Reply;

// Settings, shelf, plugins and the debug hook are global to the process, so they are reset both
// before and after a test; otherwise a save folder or shelf item set by one test would change the
// next.
class ControllerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    AppSettings::resetForTests();
    ShelfStore::resetForTests();
    // The hook captures `this`, so TearDown has to put the previous one back before the fixture is
    // destroyed.
    previous_ = setDebugPrintHook([this](const QString &line) { lines << line; });
    host.always(capture_method::hasPermission, Reply::of(true));
    host.always(capture_method::screenUnderCursor, Reply::of(testing::displayMap(1, 200, 100, 1.0)));
    // A flat colour the tests can recognise: a pixel of 0xFF336699 shows that the image came from
    // this standing answer and not from a reply a test supplied itself.
    host.always(capture_method::captureScreen,
                Reply::of(testing::captureReply(200, 100, [](int, int) { return 0xFF336699u; }, 1, 1.0)));
    // Commands whose reply carries no data. They succeed with null, so a test that cares about one
    // only has to queue its failure.
    for (const QString &method :
         {capture_method::enterOverlay, capture_method::freezeOverlay, capture_method::exitOverlay,
          capture_method::copyPng, capture_method::setOverlayBelowMenus, capture_method::endSaveFolderAccess,
          capture_method::raiseWindow}) {
      host.always(method, Reply::of(nullptr));
    }
    notifications.always(QStringLiteral("show"), Reply::of(true));
    PluginRegistry::set<WindowManager>(window);
    PluginRegistry::set<FileSelector>(dialog);
    PluginRegistry::set<ShareSheet>(shareSheet);
    PluginRegistry::set<TextClipboard>(clipboard);
  }
  void TearDown() override {
    setDebugPrintHook(previous_);
    PluginRegistry::clear();
    ShelfStore::resetForTests();
    AppSettings::resetForTests();
  }

  // A frozen region capture with the area (10, 10) to (60, 40).
  void openRegion(CaptureIntent intent = CaptureIntent::capture) {
    // The helper returns void because a fatal gtest assertion needs that. It leaves the helper and
    // not the test.
    ASSERT_EQ(await(controller.begin(intent, CaptureMode::region)), CaptureStart::started);
    // The area is 50 by 30, which at scale 1.0 is also the pixel size of the saved, shelved or
    // copied image that later checks expect.
    session.setSelection(Rect{10, 10, 60, 40});
    await(controller.freeze());
    ASSERT_NE(session.screen(), nullptr);
  }

  // Builds an item by hand without adding it to ShelfStore, so the store knows nothing of its id
  // unless a test sets the id of a stored item. The annotation's coordinates are relative to the
  // crop's own corner.
  ShelfItem shelfItem(double w, double h, QRgb colour = 0xFFFF0000) {
    QImage crop(int(w), int(h), QImage::Format_ARGB32_Premultiplied);
    crop.fill(QColor::fromRgba(colour));
    // The path is the same on each call, so a later call replaces the picture an earlier item
    // points to.
    const QString path = QDir::temp().filePath(QStringLiteral("crop.png"));
    crop.save(path, "PNG");
    ShelfItem item;
    item.shelfId = QStringLiteral("1700000000000");
    item.size = Size{w, h};
    item.imagePath = path;
    item.annotations = {std::make_shared<RectAnnotation>(Rect{1, 2, 11, 12}, ToolStyle::defaultFor(Tool::rect))};
    return item;
  }

  // The files are created empty, which lets a test prove by a size of 0 that a file was not
  // overwritten. The folder is the same on each call, and names add up if it is called twice in
  // one test.
  QString folderWith(const QStringList &names) {
    const QString folder = QDir::temp().filePath(QStringLiteral("saves"));
    QDir().mkpath(folder);
    for (const QString &name : names) {
      QFile f(QDir(folder).filePath(name));
      EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    }
    return folder;
  }

  // Counts from the start of the test, so a loop has to compare against an earlier count or
  // against another method's count.
  int count(const QString &method) const { return host.callsOf(method).size(); }

  FakeHostChannel host{ScreenCapture::channelName};
  FakeHostChannel notifications{QStringLiteral("frambo/notifications")};
  std::shared_ptr<testing::FakeWindowManager> window = std::make_shared<testing::FakeWindowManager>();
  std::shared_ptr<testing::FakeFileSelector> dialog = std::make_shared<testing::FakeFileSelector>();
  std::shared_ptr<testing::FakeShareSheet> shareSheet = std::make_shared<testing::FakeShareSheet>();
  std::shared_ptr<testing::FakeTextClipboard> clipboard = std::make_shared<testing::FakeTextClipboard>();
  CaptureSession session{nlohmann::ordered_json::object(), std::nullopt, std::nullopt};
  // Declared after the session because it is built from it; members are destroyed in reverse
  // order, so the controller goes first.
  CaptureController controller{session};
  QStringList lines;
  DebugPrintHook previous_;
};

// A screen capture needs no selection from the user, so begin itself selects the whole display and
// freezes: by the time it answers `started` the image is there, without a call to freeze.
TEST_F(ControllerTest, AScreenCapturePresetsTheDisplayAndFreezesAtOnce) {
  window->visible = true;
  EXPECT_EQ(await(controller.begin(CaptureIntent::share, CaptureMode::screen)), CaptureStart::started);
  EXPECT_EQ(session.selection(), (Rect{0, 0, 200, 100}));
  ASSERT_NE(session.screen(), nullptr);
  EXPECT_EQ(session.intent(), CaptureIntent::share);
  EXPECT_EQ(count(capture_method::freezeOverlay), 1);
  EXPECT_FALSE(controller.busy());
  // A visible window has to be out of the way before the screen is taken. The exact list also
  // shows that it was not brought back while the capture is open.
  EXPECT_EQ(window->calls, (QStringList{QStringLiteral("hide"), QStringLiteral("skipTaskbar")}));
  // The elapsed time varies from run to run, so only its form is matched.
  const auto frozen = lines.filter(QRegularExpression(QStringLiteral("^\\[capture\\] 200x100 @1\\.0x frozen in \\d+ ms$")));
  EXPECT_EQ(frozen.size(), 1) << lines.join(QLatin1Char('\n')).toStdString();
}

TEST_F(ControllerTest, LogLinesWriteAFractionalScaleInFull) {
  // With a scale of 4/3, the 200x100 pixel image covers a display of 150x75 (200 / 1.333 = 150),
  // so pixel and display sizes differ and cannot be mixed up unnoticed in the log lines.
  const double scale = 4.0 / 3;
  host.always(capture_method::screenUnderCursor, Reply::of(testing::displayMap(1, 150, 75, scale)));
  host.always(capture_method::captureScreen,
              Reply::of(testing::captureReply(200, 100, [](int, int) { return 0xFF336699u; }, 1, scale)));
  ASSERT_EQ(await(controller.begin(CaptureIntent::capture, CaptureMode::screen)), CaptureStart::started);
  EXPECT_EQ(lines.filter(QRegularExpression(QStringLiteral("^\\[capture\\] 200x100 @1\\.3333333333333333x frozen in \\d+ ms$")))
                .size(),
            1)
      << lines.join(QLatin1Char('\n')).toStdString();
  // The screen capture is still open, and reopen would answer busy.
  await(controller.cancel());
  lines.clear();
  ASSERT_EQ(await(controller.reopen(shelfItem(60, 30))), CaptureStart::started);
  // The reopen line gives the display in its own units, 150x75, whereas the frozen line above
  // gives the image in pixels, 200x100. Both write the scale with all sixteen decimals.
  EXPECT_TRUE(lines.contains(QStringLiteral("[shelf] reopen 60x30 on 150x75 @1.3333333333333333x")))
      << lines.join(QLatin1Char('\n')).toStdString();
  await(controller.cancel());
}

TEST_F(ControllerTest, AWindowCaptureWithoutAWindowBecomesARegionCapture) {
  // A null reply means the host found no active window. The capture goes on as a region one, which
  // starts without a selection and takes no image until a freeze is asked for.
  host.then(capture_method::activeWindow, Reply::of(nullptr));
  EXPECT_EQ(await(controller.begin(CaptureIntent::capture, CaptureMode::window)), CaptureStart::started);
  EXPECT_EQ(session.mode(), CaptureMode::region);
  EXPECT_FALSE(session.selection().has_value());
  EXPECT_EQ(count(capture_method::captureScreen), 0);
}

TEST_F(ControllerTest, AnOpenCaptureAnswersBusy) {
  openRegion();
  EXPECT_EQ(await(controller.begin(CaptureIntent::capture, CaptureMode::screen)), CaptureStart::busy);
  EXPECT_EQ(await(controller.reopen(shelfItem(10, 10))), CaptureStart::busy);
  EXPECT_EQ(session.mode(), CaptureMode::region);
  // The refused calls must be turned away before they touch the host: the only overlay entered is
  // the one from openRegion.
  EXPECT_EQ(count(capture_method::enterOverlay), 1);
}

TEST_F(ControllerTest, PermissionDeniedTwiceLeavesTheWindowAlone) {
  // Both answers are needed: the controller asks for permission only after the check has said no,
  // and gives up only when the request is refused too.
  host.then(capture_method::hasPermission, Reply::of(false)).then(capture_method::requestPermission, Reply::of(false));
  window->visible = true;
  EXPECT_EQ(await(controller.begin(CaptureIntent::capture, CaptureMode::region)), CaptureStart::noPermission);
  // Permission is settled before the window is hidden, so a refused start causes no flicker and
  // has nothing to restore.
  EXPECT_TRUE(window->calls.isEmpty());
  EXPECT_FALSE(controller.busy());
}

TEST_F(ControllerTest, AFailedFreezeAndAFailingExitDoNotLeaveTheControllerBusy) {
  host.then(capture_method::captureScreen, Reply::error(QStringLiteral("capture_failed")));
  // The clean-up after the failed freeze fails as well. That second error must neither escape from
  // begin nor stop the session from being reset.
  host.then(capture_method::exitOverlay, Reply::error(QStringLiteral("window_gone")));
  EXPECT_EQ(await(controller.begin(CaptureIntent::capture, CaptureMode::screen)), CaptureStart::failed);
  EXPECT_FALSE(session.target().has_value());
  EXPECT_EQ(lines.filter(QStringLiteral("[capture] freeze failed: ")).size(), 1);
  // The queued errors served one call each, so this start meets the standing answers again. It
  // would answer busy if the first had left state behind.
  EXPECT_EQ(await(controller.begin(CaptureIntent::capture, CaptureMode::screen)), CaptureStart::started);
}

TEST_F(ControllerTest, AFailingExitOverlayStillResetsTheSession) {
  openRegion();
  host.then(capture_method::exitOverlay, Reply::error(QStringLiteral("window_gone")));
  // Here the error does reach the caller of cancel, unlike in the failed start above, but the
  // session is reset all the same.
  EXPECT_TRUE(testing::failureOf(controller.cancel()));
  EXPECT_FALSE(session.target().has_value());
  EXPECT_EQ(await(controller.begin(CaptureIntent::capture, CaptureMode::region)), CaptureStart::started);
}

TEST_F(ControllerTest, AFreezeAskedBeforeTheOverlayIsUpRunsOnceItIs) {
  std::optional<MethodResult> pending;
  // Keeps the host's reply open, so that begin stays suspended at the overlay until the test calls
  // `pending->success()`.
  host.then(capture_method::enterOverlay, Reply::by([&](const MethodCall &, const MethodResult &r) { pending = r; }));
  auto begun = controller.begin(CaptureIntent::capture, CaptureMode::region);
  while (!pending) QCoreApplication::processEvents();
  session.setSelection(Rect{0, 0, 50, 50});
  // The freeze returns without capturing, since the overlay is not up. The request is remembered,
  // and begin carries it out once the overlay has been entered, which is why the capture count
  // goes from 0 to 1 only after the reply.
  await(controller.freeze());
  EXPECT_EQ(count(capture_method::captureScreen), 0);
  pending->success();
  EXPECT_EQ(await(std::move(begun)), CaptureStart::started);
  EXPECT_EQ(count(capture_method::captureScreen), 1);
  EXPECT_NE(session.screen(), nullptr);
}

TEST_F(ControllerTest, CancellingWhileCapturingDisposesTheImage) {
  std::optional<MethodResult> pending;
  host.then(capture_method::captureScreen, Reply::by([&](const MethodCall &, const MethodResult &r) { pending = r; }));
  ASSERT_EQ(await(controller.begin(CaptureIntent::capture, CaptureMode::region)), CaptureStart::started);
  session.setSelection(Rect{0, 0, 50, 50});
  auto frozen = controller.freeze();
  while (!pending) QCoreApplication::processEvents();
  // Cancel must finish while the host's image is still outstanding; it does not wait for it.
  await(controller.cancel());
  pending->success(testing::captureReply(200, 100, [](int, int) { return 0xFF000000u; }, 1, 1.0));
  await(std::move(frozen));
  EXPECT_EQ(session.screen(), nullptr);
  EXPECT_FALSE(controller.busy());
  // The late image was dropped before the overlay was told to freeze, so the abandoned freeze had
  // no visible effect.
  EXPECT_EQ(count(capture_method::freezeOverlay), 0);
}

// A host that answers the capture only after Esc must not hold the next
// capture back, nor hand it the abandoned capture's image.
TEST_F(ControllerTest, ALateCaptureReplyAfterCancelLeavesTheNextCaptureAlone) {
  std::optional<MethodResult> pending;
  host.then(capture_method::captureScreen, Reply::by([&](const MethodCall &, const MethodResult &r) { pending = r; }));
  ASSERT_EQ(await(controller.begin(CaptureIntent::capture, CaptureMode::region)), CaptureStart::started);
  session.setSelection(Rect{0, 0, 50, 50});
  auto abandoned = controller.freeze();
  while (!pending) QCoreApplication::processEvents();
  await(controller.cancel());
  EXPECT_FALSE(controller.busy());

  ASSERT_EQ(await(controller.begin(CaptureIntent::capture, CaptureMode::region)), CaptureStart::started);
  // The new capture has a selection but no image of its own yet, the state in which a stale image
  // could most easily be taken for its own.
  session.setSelection(Rect{0, 0, 40, 40});
  // The late image is black, unlike the standing one, so the pixel check at the end can tell which
  // capture it came from.
  pending->success(testing::captureReply(200, 100, [](int, int) { return 0xFF000000u; }, 1, 1.0));
  await(std::move(abandoned));
  // Awaiting the abandoned freeze has run it to its end. It must have left the new session's
  // target in place, put no image into it and not marked the controller busy.
  EXPECT_EQ(session.screen(), nullptr);
  EXPECT_TRUE(session.target().has_value());
  EXPECT_FALSE(controller.busy());

  await(controller.freeze());
  ASSERT_NE(session.screen(), nullptr);
  EXPECT_EQ(session.screen()->image().pixel(0, 0), 0xFF336699u);
}

// Esc while the host is still bringing a screen capture's overlay up, and a
// region capture begun before the host answers: the abandoned start must
// not freeze the new capture.
TEST_F(ControllerTest, AStartCancelledWhileEnteringTheOverlayLeavesTheNextCaptureAlone) {
  std::optional<MethodResult> pending;
  host.then(capture_method::enterOverlay, Reply::by([&](const MethodCall &, const MethodResult &r) { pending = r; }));
  // Screen mode matters here, since such a start freezes on its own after entering the overlay.
  // That following step is the one that must not run against the newer capture.
  auto abandoned = controller.begin(CaptureIntent::capture, CaptureMode::screen);
  while (!pending) QCoreApplication::processEvents();
  await(controller.cancel());
  EXPECT_FALSE(controller.busy());

  // Only the first enterOverlay was held back; this one gets the standing answer and completes
  // while the first is still waiting.
  ASSERT_EQ(await(controller.begin(CaptureIntent::capture, CaptureMode::region)), CaptureStart::started);
  pending->success();
  // The abandoned start still reports `started`, so that answer alone does not tell a caller that
  // its capture is the open one.
  EXPECT_EQ(await(std::move(abandoned)), CaptureStart::started);
  EXPECT_EQ(session.mode(), CaptureMode::region);
  EXPECT_EQ(session.screen(), nullptr);
  EXPECT_EQ(count(capture_method::captureScreen), 0);
  EXPECT_FALSE(controller.busy());
}

// Numbering begins at 2 and goes before the extension: with "shot.png" and "shot (2).png" taken,
// the next is "shot (3).png". A leading dot does not start an extension, so ".hidden" becomes
// ".hidden (2)" and not " (2).hidden". A free name is returned unchanged.
TEST(UniquePath, NumbersPastTakenNames) {
  const QString dir = QDir::temp().filePath(QStringLiteral("u"));
  QDir().mkpath(dir);
  for (const char *name : {"shot.png", "shot (2).png", ".hidden"}) QFile(QDir(dir).filePath(QString::fromLatin1(name))).open(QIODevice::WriteOnly);
  EXPECT_EQ(uniquePath(dir, QStringLiteral("shot.png")), dir + QStringLiteral("/shot (3).png"));
  EXPECT_EQ(uniquePath(dir, QStringLiteral(".hidden")), dir + QStringLiteral("/.hidden (2)"));
  EXPECT_EQ(uniquePath(dir, QStringLiteral("new.png")), dir + QStringLiteral("/new.png"));
}

// A written file has the bytes whole, the mode a new file, the replaced file
// or a private file should have, and leaves nothing else in the folder.
TEST(WriteFileWhole, WholeFilesWithTheirModeAndNoLeftovers) {
  const QString dir = QDir::temp().filePath(QStringLiteral("w"));
  QDir().mkpath(dir);
  // The mode of a new file depends on the process's umask, so it is fixed for the test and put
  // back afterwards: 0666 without 022 gives the 0644 expected of new.png.
  const mode_t umaskBefore = ::umask(022);
  const auto modeOf = [](const QString &path) {
    struct stat st {};
    ::stat(QFile::encodeName(path).constData(), &st);
    // Keeps the permission bits and drops the file type, which `st_mode` also holds.
    return st.st_mode & 0777;
  };
  const QString kept = dir + QStringLiteral("/kept.png");
  { QFile f(kept); ASSERT_TRUE(f.open(QIODevice::WriteOnly)); f.write("old contents, longer than the new"); }
  ::chmod(QFile::encodeName(kept).constData(), 0640);

  // A large body with a distinct ending: a write that stopped early or lost its last part would
  // not compare equal.
  const QByteArray bytes = QByteArray(300000, 'x') + "end";
  // An ordinary new file follows the umask, a replaced one keeps the 0640 it had, and a private
  // one gets 0600 although the umask would allow more.
  const struct {
    const char *name;
    bool private_;
    mode_t mode;
  } cases[] = {{"new.png", false, 0644}, {"kept.png", false, 0640}, {"shared.png", true, 0600}};
  for (const auto &c : cases) {
    const QString path = dir + QLatin1Char('/') + QString::fromLatin1(c.name);
    writeFileWhole(path, bytes, c.private_);
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << c.name;
    EXPECT_TRUE(f.readAll() == bytes) << c.name;
    EXPECT_EQ(modeOf(path), c.mode) << c.name;
  }
  // A missing parent folder is reported by an exception; the function does not create the folder.
  EXPECT_THROW(writeFileWhole(dir + QStringLiteral("/missing/x.png"), bytes), StateError);
  ::umask(umaskBefore);
  // Hidden files are listed too, so a temporary file left behind under a dotted name would show
  // up.
  EXPECT_EQ(QDir(dir).entryList(QDir::Files | QDir::Hidden),
            (QStringList{QStringLiteral("kept.png"), QStringLiteral("new.png"), QStringLiteral("shared.png")}));
}

TEST_F(ControllerTest, SavingIntoTheFolderNotifiesAndCopiesThePath) {
  // Both names are taken, so the save has to go to "shot (3).png" without asking.
  const QString folder = folderWith({QStringLiteral("shot.png"), QStringLiteral("shot (2).png")});
  await(AppSettings::instance().setSaveMode(SaveMode::folder));
  await(AppSettings::instance().setSaveFolder(folder, std::nullopt));
  await(AppSettings::instance().setCopyPathAfterSave(true));
  openRegion();
  await(controller.save(QStringLiteral("Saved"), QStringLiteral("shot")));
  const QString path = folder + QStringLiteral("/shot (3).png");
  // The file holds the selected area only, not the 200x100 screen.
  EXPECT_TRUE(QImage(path).size() == QSize(50, 30)) << QImage(path).size().width();
  EXPECT_EQ(clipboard->texts, QStringList{path});
  // A successful save ends the capture, and with the folder usable the dialog is never opened.
  EXPECT_FALSE(session.target().has_value());
  EXPECT_TRUE(dialog->requests.isEmpty());
  while (notifications.callsOf(QStringLiteral("show")).isEmpty()) QCoreApplication::processEvents();
  // The payload repeats the path beside the visible body, so the "Show in folder" action has the
  // file to show.
  EXPECT_EQ(notifications.callsOf(QStringLiteral("show"))[0].arguments,
            ChannelValue(ChannelValue::Map{
                {"title", "Saved"}, {"body", path}, {"id", "saved"}, {"payload", path}, {"sound", false},
                {"action", "Show in folder"}}));
}

TEST_F(ControllerTest, AMissingFolderFallsBackToTheDialog) {
  await(AppSettings::instance().setSaveMode(SaveMode::folder));
  // The folder is set but does not exist, which makes the save turn to the dialog instead of
  // failing.
  await(AppSettings::instance().setSaveFolder(QDir::temp().filePath(QStringLiteral("gone")), std::nullopt));
  const QString dir = folderWith({QStringLiteral("typed.png")});
  // The extension is compared without regard to case: a typed "CAPS.PNG" is kept as it is and does
  // not become "CAPS.PNG.png".
  dialog->answers = {dir + QStringLiteral("/CAPS.PNG")};
  openRegion();
  await(controller.save(QStringLiteral("Saved"), QStringLiteral("shot")));
  ASSERT_EQ(dialog->requests.size(), 1);
  EXPECT_EQ(dialog->requests[0].suggestedName, QStringLiteral("shot.png"));
  EXPECT_EQ(dialog->requests[0].acceptedTypes[0].label, QStringLiteral("PNG"));
  EXPECT_TRUE(QFile::exists(dir + QStringLiteral("/CAPS.PNG")));
  // The folder of a successful dialog save is remembered and offered as the starting folder of the
  // next dialog, as the second save below checks.
  EXPECT_EQ(controller.lastDialogDirectory(), dir);

  // A name without the extension gets it, and never replaces a file unasked.
  dialog->answers = {dir + QStringLiteral("/typed")};
  openRegion();
  await(controller.save(QStringLiteral("Saved"), QStringLiteral("shot")));
  EXPECT_EQ(dialog->requests[1].initialDirectory, dir);
  // The dialog answered "typed", which did not name the existing file, so the user was never asked
  // about replacing "typed.png". The added extension makes the names collide, and the number
  // resolves it.
  EXPECT_TRUE(QFile::exists(dir + QStringLiteral("/typed (2).png")));
  EXPECT_EQ(QFileInfo(dir + QStringLiteral("/typed.png")).size(), 0);
  // No word of a file saved into the folder (that it failed is said, below).
  QCoreApplication::processEvents();
  for (const MethodCall &call : notifications.callsOf(QStringLiteral("show"))) {
    EXPECT_EQ(call.arguments.value(QStringLiteral("id")), ChannelValue(QStringLiteral("save_failed")));
  }
  EXPECT_TRUE(clipboard->texts.isEmpty());
}

// A screen the host could not take (a desktop that cancelled or refused
// its screenshot) ends the capture before any overlay, and the user is told
// why; another failure to enter the overlay is only logged.
TEST_F(ControllerTest, AScreenTheHostCouldNotTakeIsToldInANotification) {
  struct Case {
    const char *code;
    bool told;
  };
  for (const Case &c : {Case{"capture_failed", true}, Case{"no_window", false}}) {
    SCOPED_TRACE(c.code);
    // Notifications pile up over the loop, so each case looks only at those shown after this
    // count.
    const qsizetype before = notifications.callsOf(QStringLiteral("show")).size();
    // The code decides whether the user is told, and the message is what the notification's body
    // repeats word for word. In both cases begin answers `failed` and the session is left without
    // a target.
    host.then(capture_method::enterOverlay,
              Reply::error(QString::fromLatin1(c.code), QStringLiteral("the screenshot was cancelled on the desktop")));
    EXPECT_EQ(await(controller.begin(CaptureIntent::capture, CaptureMode::region)), CaptureStart::failed);
    EXPECT_EQ(session.target(), std::nullopt);
    QCoreApplication::processEvents();
    const QList<MethodCall> shown = notifications.callsOf(QStringLiteral("show")).mid(before);
    if (!c.told) {
      EXPECT_TRUE(shown.isEmpty());
      continue;
    }
    ASSERT_EQ(shown.size(), 1);
    EXPECT_EQ(shown[0].arguments.value(QStringLiteral("title")),
              ChannelValue(AppLocalizations::of().captureFailedNotificationTitle()));
    EXPECT_EQ(shown[0].arguments.value(QStringLiteral("body")),
              ChannelValue(QStringLiteral("the screenshot was cancelled on the desktop")));
    EXPECT_EQ(shown[0].arguments.value(QStringLiteral("id")), ChannelValue(QStringLiteral("capture_failed")));
  }
  // The next capture starts as ever.
  openRegion();
}

// The desktop's refusal, before the overlay or as the answer to the
// capture's own screenshot, and its question left unanswered: told once in
// the program's words, on the no-permission path; the unanswered one marks
// the row too, and the next capture asks again.
TEST_F(ControllerTest, ARefusalAndAnUnansweredQuestionAreToldOncePerCapture) {
  // The fixture does not reset this global mark, so the test does it at both ends.
  PermissionStatus::resetForTests();
  const AppLocalizations &l = AppLocalizations::of();
  // A row without `enter` must end at the request; one with `enter` is allowed by the request and
  // then stopped by the overlay's error. `unanswered` is the mark expected after the row.
  struct Case {
    const char *what;
    std::optional<Reply> request;  // to the capture's requestPermission
    std::optional<Reply> enter;    // to enterOverlay
    QString body;
    bool unanswered;
  } cases[] = {
      {"a remembered no", Reply::of(false), std::nullopt, l.permissionRefusedNote(), false},
      {"the user denied the capture's question", Reply::of(true),
       Reply::error(QStringLiteral("no_permission"), QStringLiteral("refused")), l.permissionRefusedNote(), false},
      {"the question timed out", Reply::of(true), Reply::error(QStringLiteral("no_answer"), QStringLiteral("none")),
       l.permissionUnansweredNote(), true},
      {"the request itself got no answer", Reply::error(QStringLiteral("no_answer"), QStringLiteral("none")),
       std::nullopt, l.permissionUnansweredNote(), true},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    const qsizetype before = notifications.callsOf(QStringLiteral("show")).size();
    const qsizetype asked = host.callsOf(capture_method::requestPermission).size();
    // The check says no in each round, so that the controller has to go on to the request, whose
    // answer is the one under test.
    host.then(capture_method::hasPermission, Reply::of(false)).then(capture_method::requestPermission, *c.request);
    // Queued only for rows that get as far as the overlay. An unused answer would stay in the
    // queue and strike a later round.
    if (c.enter) host.then(capture_method::enterOverlay, *c.enter);
    EXPECT_EQ(await(controller.begin(CaptureIntent::capture, CaptureMode::region)), CaptureStart::noPermission);
    EXPECT_EQ(session.target(), std::nullopt);
    EXPECT_FALSE(controller.busy());
    const QList<MethodCall> requests = host.callsOf(capture_method::requestPermission).mid(asked);
    ASSERT_EQ(requests.size(), 1);
    // The request tells the host that it is made on behalf of a capture.
    EXPECT_EQ(requests[0].arguments.value(QStringLiteral("capture")), ChannelValue(true));
    QCoreApplication::processEvents();
    const QList<MethodCall> shown = notifications.callsOf(QStringLiteral("show")).mid(before);
    ASSERT_EQ(shown.size(), 1);
    EXPECT_EQ(shown[0].arguments.value(QStringLiteral("title")), ChannelValue(l.captureFailedNotificationTitle()));
    EXPECT_EQ(shown[0].arguments.value(QStringLiteral("body")), ChannelValue(c.body));
    // The first two rows are plain refusals and leave the mark off; the last two, where no answer
    // came, turn it on. The body is the program's own note and not the host's "refused" or "none".
    EXPECT_EQ(PermissionStatus::unanswered().value(), c.unanswered);
  }
  // Asked again, and allowed: the mark goes.
  host.then(capture_method::hasPermission, Reply::of(false)).then(capture_method::requestPermission, Reply::of(true));
  // The mark is still on from the last row, so this start also shows that an allowed request
  // clears it.
  EXPECT_EQ(await(controller.begin(CaptureIntent::capture, CaptureMode::region)), CaptureStart::started);
  EXPECT_FALSE(PermissionStatus::unanswered().value());
  PermissionStatus::resetForTests();
}

TEST_F(ControllerTest, AFailedDialogWriteAsksAgain) {
  const QString dir = folderWith({});
  // Nothing can be created under /proc/nowhere, so the first answer fails to write and the second
  // is used when the dialog comes back.
  dialog->answers = {QStringLiteral("/proc/nowhere/a.png"), dir + QStringLiteral("/b.png")};
  openRegion();
  await(controller.save(QStringLiteral("Saved"), QStringLiteral("shot")));
  EXPECT_EQ(dialog->requests.size(), 2);
  EXPECT_TRUE(QFile::exists(dir + QStringLiteral("/b.png")));
  EXPECT_EQ(lines.filter(QStringLiteral("[save] failed: ")).size(), 1);
  // The user learns why the dialog came back, once.
  ASSERT_TRUE(QTest::qWaitFor([&] { return !notifications.callsOf(QStringLiteral("show")).isEmpty(); }, 5000));
  const QList<MethodCall> shown = notifications.callsOf(QStringLiteral("show"));
  ASSERT_EQ(shown.size(), 1);
  EXPECT_EQ(shown[0].arguments.value(QStringLiteral("title")), ChannelValue(AppLocalizations::of().saveFailedNotificationTitle()));
  EXPECT_EQ(shown[0].arguments.value(QStringLiteral("id")), ChannelValue(QStringLiteral("save_failed")));
  const std::optional<QString> body = shown[0].arguments.value(QStringLiteral("body")).asString();
  ASSERT_TRUE(body);
  // Only the start is compared, because the reason after the colon comes from the system.
  EXPECT_TRUE(body->startsWith(QStringLiteral("cannot write /proc/nowhere/a.png: "))) << body->toStdString();
}

TEST_F(ControllerTest, ARepeatedPressRunsTheActionOnce) {
  const QString dir = folderWith({});
  // Two answers are ready, so a second dialog would succeed and be counted rather than fail for
  // want of an answer.
  dialog->answers = {dir + QStringLiteral("/one.png"), dir + QStringLiteral("/two.png")};
  openRegion();
  // None of the three is awaited before the next is begun. The first holds the controller while it
  // runs, and the other two complete without doing anything, even the shelve, which is a different
  // action.
  auto first = controller.save(QStringLiteral("Saved"), QStringLiteral("shot"));
  auto second = controller.save(QStringLiteral("Saved"), QStringLiteral("shot"));
  auto third = controller.shelve();
  await(std::move(first));
  await(std::move(second));
  await(std::move(third));
  EXPECT_EQ(dialog->requests.size(), 1);
  EXPECT_TRUE(ShelfStore::instance().items().value().isEmpty());
}

// The overlay takes Ctrl+C as soon as the frozen screen is attached, while
// its mosaics are still being built: the copy waits for them, and one asked
// for in that gap of a capture that then ends copies nothing.
TEST_F(ControllerTest, ACopyWhileTheMosaicsAreBuiltWaitsForThem) {
  // A larger screen than the standing one gives the mosaics more work, so that the gap between the
  // image being attached and the mosaics being ready can be observed; the check for empty mosaics
  // below confirms the test is in that gap.
  host.always(capture_method::screenUnderCursor, Reply::of(testing::displayMap(1, 1600, 1000, 1.0)));
  host.always(capture_method::captureScreen,
              Reply::of(testing::captureReply(1600, 1000, [](int x, int) { return 0xFF000000u | quint32(x); }, 1, 1.0)));
  // The first round lets the waiting copy finish; the second cancels the capture while the copy
  // waits.
  for (const bool ended : {false, true}) {
    ASSERT_EQ(await(controller.begin(CaptureIntent::capture, CaptureMode::region)), CaptureStart::started);
    session.setSelection(Rect{10, 10, 60, 40});
    auto frozen = controller.freeze();
    while (!session.screen()) QCoreApplication::processEvents();
    ASSERT_TRUE(session.mosaics().empty());
    const int copies = count(capture_method::copyPng);
    // Begun but not awaited, so the cancel below can come in between.
    auto copied = controller.copy();
    if (ended) await(controller.cancel());
    await(std::move(copied));
    await(std::move(frozen));
    // One more copy in the first round and none in the second, measured from the count taken
    // before.
    EXPECT_EQ(count(capture_method::copyPng), copies + (ended ? 0 : 1)) << ended;
    EXPECT_EQ(session.screen(), nullptr) << "the copy ends the capture";
    EXPECT_FALSE(controller.busy());
  }
}

TEST_F(ControllerTest, ShelvingAndReopeningAnItem) {
  openRegion();
  // Annotations in the session use display coordinates. The shelf stores them relative to the
  // selection, so (20, 20) to (30, 30) with the selection's corner at (10, 10) comes back as (10,
  // 10) to (20, 20).
  session.addAnnotation(std::make_shared<RectAnnotation>(Rect{20, 20, 30, 30}, ToolStyle::defaultFor(Tool::rect)));
  await(controller.shelve());
  ASSERT_EQ(ShelfStore::instance().items().value().size(), 1);
  const ShelfItem item = ShelfStore::instance().items().value().first();
  EXPECT_EQ(item.size, (Size{50, 30}));
  ASSERT_EQ(item.annotations.size(), 1u);
  EXPECT_EQ(std::static_pointer_cast<const RectAnnotation>(item.annotations[0])->rect(), (Rect{10, 10, 20, 20}));

  // Reopened and closed: still on the shelf; set aside again: the same item.
  ASSERT_EQ(await(controller.reopen(item)), CaptureStart::started);
  // The session carries the id of the item it was opened from. That link lets shelving update the
  // same item instead of adding a second, and lets a copy take it off the shelf.
  EXPECT_EQ(session.shelfId(), item.shelfId);
  await(controller.cancel());
  ASSERT_EQ(await(controller.reopen(item)), CaptureStart::started);
  await(controller.shelve());
  ASSERT_EQ(ShelfStore::instance().items().value().size(), 1);
  EXPECT_EQ(ShelfStore::instance().items().value().first().shelfId, item.shelfId);

  // Copied: consumed.
  ASSERT_EQ(await(controller.reopen(ShelfStore::instance().items().value().first())), CaptureStart::started);
  await(controller.copy());
  EXPECT_EQ(count(capture_method::copyPng), 1);
  EXPECT_TRUE(ShelfStore::instance().items().value().isEmpty());
}

// An item's size, the area it should cover on a 1440x900 display, and the log line expected for
// it.
struct Placement {
  double w, h;
  Rect area;
  const char *line;
};

TEST_F(ControllerTest, ReopenPlacesTheItemOnTheDisplay) {
  host.always(capture_method::screenUnderCursor, Reply::of(testing::displayMap(1, 1440, 900, 1.0)));
  // The first item fits and is centred: (1440 - 1200) / 2 = 120 and (900 - 800) / 2 = 50. The
  // second is too wide, so its area is limited to 1440, while its height stays 500 and is centred
  // at (900 - 500) / 2 = 200.
  for (const Placement &p : {Placement{1200, 800, Rect{120, 50, 1320, 850}, "[shelf] reopen 1200x800 on 1440x900 @1.0x"},
                             Placement{2000, 500, Rect{0, 200, 1440, 700}, "[shelf] reopen 2000x500 on 1440x900 @1.0x"}}) {
    lines.clear();
    ASSERT_EQ(await(controller.reopen(shelfItem(p.w, p.h))), CaptureStart::started);
    EXPECT_EQ(session.selection(), p.area);
    EXPECT_TRUE(lines.contains(QString::fromLatin1(p.line))) << lines.join(QLatin1Char('\n')).toStdString();
    const QImage &screen = session.screen()->image();
    EXPECT_EQ(screen.size(), QSize(1440, 900));
    // A reopened item has no screen image behind it; the rest of the display is filled with this
    // plain colour.
    EXPECT_EQ(screen.pixel(0, 0), 0xFF26282Cu);  // both items leave the top-left corner free
    EXPECT_EQ(screen.pixel(int(p.area.left) + 5, int(p.area.top) + 5), 0xFFFF0000u);
    ASSERT_EQ(session.annotations().size(), 1u);
    // Marks move by the area's corner and are not scaled: for the first item, (1, 2) becomes (121,
    // 52).
    EXPECT_EQ(std::static_pointer_cast<const RectAnnotation>(session.annotations()[0])->rect(),
              (Rect{1 + p.area.left, 2 + p.area.top, 11 + p.area.left, 12 + p.area.top}));
    // Each reopen enters and freezes the overlay once; comparing the two counts keeps the check
    // valid in both rounds.
    EXPECT_EQ(count(capture_method::freezeOverlay), count(capture_method::enterOverlay));
    await(controller.cancel());
  }
}

TEST_F(ControllerTest, AFailedReopenLeavesTheOverlay) {
  // The overlay has been entered by the time freezing it fails, so the controller has to exit it
  // again before answering `failed`.
  host.then(capture_method::freezeOverlay, Reply::error(QStringLiteral("no_window")));
  EXPECT_EQ(await(controller.reopen(shelfItem(10, 10))), CaptureStart::failed);
  EXPECT_EQ(count(capture_method::exitOverlay), 1);
  EXPECT_FALSE(session.target().has_value());
  EXPECT_EQ(lines.filter(QStringLiteral("[shelf] reopen failed: ")).size(), 1);
  ShelfItem missing = shelfItem(10, 10);
  // An item whose picture cannot be read is also a failed reopen and must leave the controller
  // free.
  missing.imagePath = QStringLiteral("/nonexistent/crop.png");
  EXPECT_EQ(await(controller.reopen(missing)), CaptureStart::failed);
  EXPECT_FALSE(controller.busy());
}

TEST_F(ControllerTest, ShareConsumesAReopenedItemOnlyWhenShared) {
  // Sharing is checked against the shelf itself, so a real entry is needed; the hand-made item
  // takes over its id and supplies the picture.
  const ShelfItem stored = await(ShelfStore::instance().add({}, std::nullopt, QByteArray(), Size{20, 20}, 1.0));
  ShelfItem item = shelfItem(20, 20);
  item.shelfId = stored.shelfId;
  using Outcome = testing::FakeShareSheet::Outcome;
  using End = CaptureController::ShareEnd;
  // The successful share comes last because it takes the item off the shelf, and the earlier
  // rounds check that it is still there.
  const struct {
    Outcome outcome;
    End end;
  } cases[] = {{Outcome::fails, End::failed}, {Outcome::dismissed, End::kept}, {Outcome::shared, End::ended}};
  for (const auto &c : cases) {
    SCOPED_TRACE(int(c.outcome));
    shareSheet->outcome = c.outcome;
    ASSERT_EQ(await(controller.reopen(item)), CaptureStart::started);
    EXPECT_EQ(await(controller.share(QStringLiteral("shot"), Rect{1, 2, 3, 4})), c.end);
    // Only a share that reached an application ends the capture.
    EXPECT_EQ(session.target().has_value(), c.outcome != Outcome::shared);
    EXPECT_EQ(ShelfStore::instance().byId(item.shelfId).has_value(), c.outcome != Outcome::shared);
    // The file, in a folder of its own, stays only for the application.
    const QString folder = QFileInfo(shareSheet->requests.back().path).path();
    EXPECT_EQ(QFileInfo::exists(shareSheet->requests.back().path), c.outcome == Outcome::shared);
    EXPECT_EQ(QFileInfo::exists(folder), c.outcome == Outcome::shared);
    // A failed or dismissed share leaves the capture open, and the next round's reopen would
    // answer busy.
    if (session.target()) await(controller.cancel());
  }
  EXPECT_EQ(shareSheet->requests.size(), 3);
  EXPECT_EQ(count(capture_method::copyPng), 0);
}

// Nothing opens PNG files: the capture stays as it was, with the overlay
// back above everything, and the user can still copy it, marks and all,
// or try the share again.
TEST_F(ControllerTest, AFailedShareKeepsTheCaptureForAnotherEnding) {
  openRegion(CaptureIntent::share);
  session.addAnnotation(std::make_shared<RectAnnotation>(Rect{20, 20, 40, 30}, ToolStyle::defaultFor(Tool::rect)));
  // Holds the same shared pointers as the session, so the later comparison requires the very same
  // mark objects in the same order.
  const auto marks = session.annotations();
  shareSheet->outcome = testing::FakeShareSheet::Outcome::fails;
  // With the share intent, finish runs the share, using the given name for the file and the
  // rectangle as the sheet's anchor.
  EXPECT_EQ(await(controller.finish(QStringLiteral("shot"), Rect{1, 2, 3, 4})), CaptureController::ShareEnd::failed);
  ASSERT_EQ(shareSheet->requests.size(), 1);
  const auto &request = shareSheet->requests[0];
  EXPECT_TRUE(request.path.endsWith(QStringLiteral("/shot.png")));
  EXPECT_EQ(request.mimeType, QStringLiteral("image/png"));
  EXPECT_EQ(request.anchor, (Rect{1, 2, 3, 4}));
  // The mode was noted when the sheet was asked for, since the file is gone by now. It is readable
  // by its owner only.
  EXPECT_EQ(request.mode, 0600);
  EXPECT_FALSE(QFileInfo::exists(QFileInfo(request.path).path())) << "a failed share leaves its file behind";
  EXPECT_EQ(lines.filter(QStringLiteral("[share] failed: ")).size(), 1);
  // The overlay is lowered so the sheet can appear over it, and raised again once the share has
  // failed. The order matters: ending on `true` would leave the capture beneath other windows.
  const QList<MethodCall> levels = host.callsOf(capture_method::setOverlayBelowMenus);
  ASSERT_EQ(levels.size(), 2);
  EXPECT_EQ(levels[0].arguments.value(QStringLiteral("below")), ChannelValue(true));
  EXPECT_EQ(levels[1].arguments.value(QStringLiteral("below")), ChannelValue(false));
  EXPECT_EQ(count(capture_method::exitOverlay), 0);
  EXPECT_TRUE(session.target().has_value());
  EXPECT_EQ(session.selection(), (Rect{10, 10, 60, 40}));
  EXPECT_EQ(session.annotations(), marks);

  // The press is over: a second share runs, and copy takes the marked image.
  EXPECT_EQ(await(controller.share(QStringLiteral("shot"), Rect{1, 2, 3, 4})), CaptureController::ShareEnd::failed);
  EXPECT_EQ(shareSheet->requests.size(), 2);
  await(controller.copy());
  ASSERT_EQ(count(capture_method::copyPng), 1);
  const QList<MethodCall> copies = host.callsOf(capture_method::copyPng);
  const QByteArray *png = copies[0].arguments.value(QStringLiteral("png")).asBytes();
  ASSERT_NE(png, nullptr);
  const QImage copied = QImage::fromData(*png, "PNG");
  ASSERT_EQ(copied.size(), QSize(50, 30));
  // The copy begins at the selection's corner (10, 10), so its pixel (2, 2) is (12, 12) on the
  // screen, outside the mark at (20, 20) to (40, 30). Pixel (10, 15) is (20, 25), on the mark's
  // left edge.
  EXPECT_EQ(copied.pixel(2, 2), 0xFF336699u);  // the screen, away from the mark
  EXPECT_NE(copied.pixel(10, 15), 0xFF336699u);  // the rectangle's left edge
  EXPECT_FALSE(session.target().has_value());
}

// The folder takes nothing: the dialog opens as before, and as it does the
// user reads which folder failed and why. Nothing is left in the folder.
TEST_F(ControllerTest, AFolderThatTakesNothingSaysWhyAsTheDialogOpens) {
  const QString gone = QDir::temp().filePath(QStringLiteral("gone"));
  const QString full = folderWith({});
  // Handed to the host as it is; the standing error below is the host's answer when asked to open
  // the folder with it.
  const QString bookmark = QStringLiteral("Ym9va21hcms=");
  struct Case {
    const char *what;
    QString folder;
    std::optional<QString> bookmark;
    QString reason;
  } cases[] = {
      {"removed", gone, std::nullopt, AppLocalizations::of().saveFolderGone()},
      {"removed, with a bookmark", gone, bookmark, AppLocalizations::of().saveFolderGone()},
      {"a write that fails", full, std::nullopt, QString::fromLocal8Bit(std::strerror(EFBIG))},
  };
  host.always(capture_method::beginSaveFolderAccess,
              Reply::error(QStringLiteral("unresolved"), QStringLiteral("No such file or directory")));
  await(AppSettings::instance().setSaveMode(SaveMode::folder));
  int shown = 0;
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    await(AppSettings::instance().setSaveFolder(c.folder, c.bookmark));
    openRegion();
    // The user dismisses the dialog. That ends the capture here, or openRegion in the next round
    // would be answered busy.
    dialog->answers = {std::nullopt};
    // A file system that takes a few bytes and then fails, as a full one.
    struct rlimit before {};
    const bool limit = c.folder == full;
    // Past the limit of 16 bytes a write fails with EFBIG, the reason expected in the
    // notification. The signal must be ignored first, because SIGXFSZ by default ends the process
    // before the write can return its error.
    if (limit) {
      ::getrlimit(RLIMIT_FSIZE, &before);
      ::signal(SIGXFSZ, SIG_IGN);
      struct rlimit small = before;
      // Only the soft limit is lowered. The hard limit stays, so the old value can be put back
      // without special rights.
      small.rlim_cur = 16;
      ::setrlimit(RLIMIT_FSIZE, &small);
    }
    await(controller.save(QStringLiteral("Saved"), QStringLiteral("shot")));
    // Restored before the checks, since a failed ASSERT leaves the test at once and would
    // otherwise keep the limit for the tests that follow.
    if (limit) ::setrlimit(RLIMIT_FSIZE, &before);
    // `shown` counts the rounds: one dialog and one notification are expected for each.
    EXPECT_EQ(dialog->requests.size(), ++shown);
    ASSERT_TRUE(QTest::qWaitFor([&] { return notifications.callsOf(QStringLiteral("show")).size() == shown; }, 5000));
    const ChannelValue told = notifications.callsOf(QStringLiteral("show")).last().arguments;
    EXPECT_EQ(told.value(QStringLiteral("title")), ChannelValue(AppLocalizations::of().saveFailedNotificationTitle()));
    EXPECT_EQ(told.value(QStringLiteral("id")), ChannelValue(QStringLiteral("save_failed")));
    EXPECT_EQ(told.value(QStringLiteral("body")), ChannelValue(c.folder + QStringLiteral(": ") + c.reason))
        << told.debugString().toStdString();
  }
  // Even the write that broke off after a few bytes must leave nothing behind, hidden files
  // included. The missing folder must not have been created by the attempts to save into it.
  EXPECT_EQ(QDir(full).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), QStringList());
  EXPECT_FALSE(QFileInfo::exists(gone));
}

}  // namespace
}  // namespace frambo
