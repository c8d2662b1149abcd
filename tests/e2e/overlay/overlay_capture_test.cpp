// A region capture on the real host, driven by real X input: the pointer
// drags out the area, draws a rectangle and presses copy, and another
// program reads the PNG back from the clipboard. overlay_test.sh runs this
// with FRAMBO_TEST_XVFB on an Xvfb display of 1200x800 filled with #336699,
// at QT_SCALE_FACTOR 1 and 2; it skips elsewhere.
#include "app/annotations/box_annotations.h"
#include "app/capture/capture_controller.h"
#include "app/capture/overlay/annotation_text_field.h"
#include "app/capture/overlay/capture_overlay.h"
#include "app/capture/overlay/close_sheet.h"
#include "app/capture/overlay/capture_overlay_toolbar.h"
#include "app/capture/overlay/panel_popover.h"
#include "app/capture/overlay/panel_widgets.h"
#include "app/capture/capture_session_factory.h"
#include "app/annotations/text_annotation.h"
#include "app/l10n/app_localizations.h"
#include "app/services/shelf_store.h"
#include "app/settings/app_settings.h"
#include "host/host_platform.h"
#include "host/main_window.h"
#include "host/plugin_registration.h"
#include "tests/e2e/overlay/overlay_page.h"
#include "tests/support/await.h"
#include "toolkit/core/debug_print.h"
#include "toolkit/core/errors.h"
#include "toolkit/prefs/memory_preferences.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QGraphicsEffect>
#include <QImage>
#include <QKeyEvent>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QWindow>
#include <cmath>
#include <gtest/gtest.h>
#include <ostream>

namespace frambo {

// GoogleTest finds this through argument-dependent lookup, so it has to stand in frambo itself;
// inside the unnamed namespace below it would not be found. A failed comparison then prints edges
// such as (100,80)-(400,300).
void PrintTo(const Rect &r, std::ostream *os) {
  *os << "(" << r.left << "," << r.top << ")-(" << r.right << "," << r.bottom << ")";
}

namespace {

// Opaque ARGB, as QImage::pixel returns it. It has to match the fill of the display, since the
// tests tell ink from background by it.
constexpr QRgb backdropColor = 0xFF336699;

// One capture of the scenario, in logical pixels of the display.
struct Scenario {
  // Both rectangles are in the overlay's coordinates; captureAndCopy shifts drawn by the crop's
  // corner when it reads the PNG. Drawn needs a margin inside crop, because one probe lies halfway
  // between their top left corners.
  Rect crop;
  Rect drawn;  // from the press to the release
};

// Rounds to a whole pixel before formatting, so 300.5 becomes "301" and xdotool gets no fraction.
QString number(double value) { return QString::number(qRound(value)); }

// The fixture keeps one window for the whole suite but builds session, controller and page anew
// for each test. The tests follow one pattern: a helper program sends the input, then waitFor runs
// the event loop until the session or the widgets show its effect. A finished xdotool means that
// the input was sent, not that it was handled, so a check straight after it would race.
class OverlayCapture : public ::testing::Test {
 protected:
  // This runs before any SetUp can skip, so it needs its own look at the variable. Without it the
  // window stays null, and SetUp skips before a test can touch it.
  static void SetUpTestSuite() {
    if (qEnvironmentVariableIsEmpty("FRAMBO_TEST_XVFB")) return;
    // As the host's main() sets up, without the single-copy rule.
    QApplication::setQuitOnLastWindowClosed(false);
    installQtMessageHandler();
    HostPlatform &platform = HostPlatform::shared();
    // The window outlives each test's session and page. That is why the tests count built overlays
    // rather than look for a new window.
    window = new MainWindow(&platform.displays, platform.backends.grabber.get(), platform.backends.windowState.get());
    registerPlatformPlugins(window);
    FramboPlugin::registerWith(window);
  }

  // The hooks go in first, so that errors raised while settings load and the session is built are
  // recorded too.
  void SetUp() override {
    if (qEnvironmentVariableIsEmpty("FRAMBO_TEST_XVFB")) GTEST_SKIP() << "needs FRAMBO_TEST_XVFB";
    ASSERT_EQ(QGuiApplication::platformName(), QStringLiteral("xcb"));
    // The setters hand back the hook they replace, and TearDown puts it back. These lambdas hold
    // this fixture's address, so they must not stay installed after the test.
    previousPrint_ = setDebugPrintHook([this](const QString &line) { log_ << line; });
    previousUncaught_ = ToolkitErrors::setOnUncaught([this](const QString &error) {
      errors_ << error;
      return true;
    });
    previousError_ = ToolkitErrors::setOnError([this](const ToolkitErrorDetails &details) {
      errors_ << details.context + QStringLiteral(": ") + details.message;
    });

    AppSettings::resetForTests();
    ShelfStore::resetForTests();
    // Settings live in a fresh in-memory store, so a value one test stores, such as
    // EscAction::discard, does not reach the next.
    testing::await(AppSettings::instance().load(std::make_shared<MemoryPreferences>()));
    // The order matters: the controller takes the session, and the page takes both along with the
    // shared window. TearDown undoes this from the other end.
    session_ = createCaptureSession(AppSettings::instance());
    controller_ = std::make_unique<CaptureController>(*session_);
    page_ = std::make_unique<OverlayPage>(*session_, *controller_, window);
  }

  // GoogleTest calls this even when SetUp skipped or failed, hence the repeated look at the
  // variable and the null checks on the session.
  void TearDown() override {
    if (qEnvironmentVariableIsEmpty("FRAMBO_TEST_XVFB")) return;
    // A test that stopped at a failed ASSERT, or that ends with its capture open, still has a
    // target. Cancelling here, while the controller and page exist, frees the shared window for
    // the next test.
    if (session_ && session_->target()) testing::await(controller_->cancel());
    page_.reset();
    controller_.reset();
    if (session_) session_->dispose();
    session_.reset();
    // Objects handed to deleteLater are destroyed now, while the error hooks still listen, instead
    // of during a later test.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // Checked after everything is torn down but before the hooks go back, so an error raised by
    // the tear-down itself also fails the test.
    EXPECT_TRUE(errors_.isEmpty()) << "uncaught errors:\n" << errors_.join(QLatin1Char('\n')).toStdString();
    ToolkitErrors::setOnError(previousError_);
    ToolkitErrors::setOnUncaught(previousUncaught_);
    setDebugPrintHook(previousPrint_);
    ShelfStore::resetForTests();
    AppSettings::resetForTests();
  }

  // Keeps the event loop running until `ready` holds: X events, channel
  // replies and the clipboard are all served by it.
  template <typename F>
  ::testing::AssertionResult waitFor(F ready, const char *step, int timeoutMs = 5000) {
    // The predicate is called again and again while events are processed. Several callers use that
    // to refresh a widget pointer on each call, so the pointer they go on with comes from the call
    // that succeeded.
    if (QTest::qWaitFor(ready, timeoutMs)) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "timed out after " << timeoutMs << " ms waiting for: " << step << "\nlog:\n"
                                         << log_.join(QLatin1Char('\n')).toStdString();
  }

  // Runs a helper program without blocking the loop; xclip asks the X
  // server, which asks this process for the clipboard's contents.
  ::testing::AssertionResult run(const QString &program, const QStringList &args, const char *step,
                                 QByteArray *output = nullptr) {
    // Starting may block for up to five seconds, but the wait for the end goes through waitFor, so
    // this process keeps answering X requests meanwhile. The program has to finish within
    // waitFor's default of 5000 ms.
    QProcess process;
    process.start(program, args);
    if (!process.waitForStarted(5000)) {
      return ::testing::AssertionFailure() << step << ": " << program.toStdString() << " did not start";
    }
    auto finished = waitFor([&] { return process.state() == QProcess::NotRunning; }, step);
    if (!finished) {
      // The timed-out program is killed and given a second to end before the QProcess goes out of
      // scope; the caller gets waitFor's message with the log.
      process.kill();
      process.waitForFinished(1000);
      return finished;
    }
    // The exit code means something only after a normal exit, so a crash is tested for first.
    // Output is handed over on success alone; after a failure the caller's array is untouched.
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
      return ::testing::AssertionFailure()
             << step << ": " << program.toStdString() << " " << args.join(' ').toStdString()
             << " failed: " << process.readAllStandardError().toStdString();
    }
    if (output != nullptr) *output = process.readAllStandardOutput();
    return ::testing::AssertionSuccess();
  }

  // A point of the overlay in the X server's pixels, as xdotool takes it.
  QStringList devicePoint(Offset logical) const {
    // Qt's global coordinates are logical, the X server's are not. With the overlay at the
    // screen's origin and a scale of 2, the point 150,150 becomes "300" "300". The overlay must
    // exist when this is called.
    const QPointF global = page_->overlay()->mapToGlobal(QPointF(logical.dx, logical.dy));
    const double scale = window->devicePixelRatioF();
    return {number(global.x() * scale), number(global.y() * scale)};
  }

  ::testing::AssertionResult drag(Offset from, Offset to, const char *step) {
    // The whole gesture is one xdotool command line, so no second process has to start between
    // press and release. The pointer passes the quarter points: from 100,80 to 400,300 it visits
    // 175,135, then 250,190, then 325,245, and reaches the end before the button goes up.
    QStringList args = QStringList{QStringLiteral("mousemove")} + devicePoint(from);
    args << QStringLiteral("mousedown") << QStringLiteral("1");
    for (double t : {0.25, 0.5, 0.75, 1.0}) {
      const Offset p{from.dx + (to.dx - from.dx) * t, from.dy + (to.dy - from.dy) * t};
      args << QStringLiteral("mousemove") << devicePoint(p);
    }
    args << QStringLiteral("mouseup") << QStringLiteral("1");
    return run(QStringLiteral("xdotool"), args, step);
  }

  ::testing::AssertionResult keys(const QStringList &args, const char *step) {
    // The arguments are xdotool commands as they stand, so one call can chain a mousemove, a key
    // and a click in a fixed order.
    return run(QStringLiteral("xdotool"), args, step);
  }

  // Starts a region capture and drags out `crop`, which freezes it.
  void beginWithCrop(const Rect &crop) {
    // Read before begin, so the wait below can tell this capture's overlay from one left by an
    // earlier capture. The ASSERTs here leave this helper only; callers have to test
    // HasFatalFailure before they go on.
    const int builtBefore = page_->built();
    ASSERT_EQ(testing::await(controller_->begin(CaptureIntent::capture, CaptureMode::region)), CaptureStart::started);
    ASSERT_TRUE(waitFor(
        [&] {
          return page_->built() == builtBefore + 1 && window->overlayActive() && page_->overlay()->isVisible() &&
                 window->windowHandle() != nullptr && window->windowHandle()->isExposed();
        },
        "a fresh overlay in the exposed window"));
    ASSERT_TRUE(drag(crop.topLeft(), crop.bottomRight(), "dragging out the area"));
    // The session has no screen image until the first area is dragged out. Input sent before this
    // point could still count towards choosing the area instead of drawing.
    ASSERT_TRUE(waitFor([&] { return session_->screen() != nullptr && window->overlayFrozen(); }, "the freeze"));
  }

  // Null covers both no overlay and no visible field, so callers can poll it to see a text open
  // and, later, to see it gone.
  AnnotationTextField *textField() const {
    if (page_->overlay() == nullptr) return nullptr;
    for (auto *f : page_->overlay()->findChildren<AnnotationTextField *>()) {
      if (f->isVisible()) return f;
    }
    return nullptr;
  }

  // The button is known by its icon name, which does not depend on the interface language. Hidden
  // ones are passed over, since a click needs a place on the screen.
  IconButton *copyButton() const {
    if (page_->overlay() == nullptr) return nullptr;
    for (IconButton *button : page_->overlay()->findChildren<IconButton *>()) {
      if (button->icon() == QStringLiteral("content_copy") && button->isVisible()) return button;
    }
    return nullptr;
  }

  // A real click on the centre of `w`.
  ::testing::AssertionResult clickOn(QWidget *w, const char *step) {
    // The centre is mapped to the overlay first because devicePoint expects overlay coordinates.
    // The widget must be a descendant of the overlay for mapTo to work.
    const QStringList at = devicePoint(Offset::fromQt(w->mapTo(page_->overlay(), QPointF(w->rect().center()))));
    return run(QStringLiteral("xdotool"),
               QStringList{QStringLiteral("mousemove")} + at + QStringList{QStringLiteral("click"), QStringLiteral("1")},
               step);
  }

  // A route that reports itself closed is skipped even if its widget is still visible, so null
  // means that no popover is open for use.
  PanelPopoverRoute *openPopover() const {
    if (page_->overlay() == nullptr) return nullptr;
    for (auto *route : page_->overlay()->findChildren<PanelPopoverRoute *>()) {
      if (!route->isClosed() && route->isVisible()) return route;
    }
    return nullptr;
  }

  // The search starts at the window, not at the overlay, and takes a visible CloseSheetKeys widget
  // as the sign that the sheet is up.
  bool closeSheetShown() const {
    for (auto *k : window->findChildren<CloseSheetKeys *>()) {
      if (k->isVisible()) return true;
    }
    return false;
  }

  // Draws a rectangle with the rect tool and leaves it unselected.
  void drawRect(const Rect &r) {
    session_->setTool(Tool::rect);
    // Counting from the present size lets this work when marks exist already. The mark counts as
    // finished once it is in the list and the draft is gone.
    const std::size_t before = session_->annotations().size();
    ASSERT_TRUE(drag(r.topLeft(), r.bottomRight(), "drawing a rectangle"));
    ASSERT_TRUE(waitFor([&] { return session_->annotations().size() == before + 1 && session_->draft() == nullptr; },
                        "the rectangle"));
    // A new mark comes out selected, and the first Esc would then merely deselect it. With the
    // selection cleared, a following Esc goes straight to closing the capture.
    session_->select(std::nullopt);
  }

  // One capture from begin to the PNG on the clipboard.  // One capture from begin to the PNG on the clipboard.
  void captureAndCopy(const Scenario &s) {
    session_->setTool(Tool::rect);
    // The expected colour is taken from the session's own style, so the test holds whatever the
    // rect tool's default colour is.
    const QRgb stroke = session_->styleOf(Tool::rect).color();
    const int builtBefore = page_->built();

    ASSERT_EQ(testing::await(controller_->begin(CaptureIntent::capture, CaptureMode::region)), CaptureStart::started);
    ASSERT_TRUE(session_->target().has_value());
    EXPECT_EQ(session_->tool(), Tool::rect);
    // Copied now because copying ends the capture and empties target(), while the PNG's size and
    // pixels are worked out from the scale afterwards.
    const double scale = session_->target()->scale;
    ASSERT_TRUE(waitFor(
        [&] {
          // Input reaches the overlay only once the X server has exposed the window. The geometry
          // test makes sure that the overlay covers the window, so the points computed from it
          // land where the scenario means them to.
          return page_->built() == builtBefore + 1 && window->overlayActive() && window->isVisible() &&
                 page_->overlay()->isVisible() && page_->overlay()->geometry() == window->rect() &&
                 window->windowHandle() != nullptr && window->windowHandle()->isExposed();
        },
        "a fresh overlay filling the exposed full-screen window"));
    EXPECT_EQ(window->devicePixelRatioF(), scale);
    // The window is measured in logical pixels and the frozen image further down in device pixels:
    // at scale 2 a display of 1200x800 gives a window of 600x400 and an image of 1200x800.
    EXPECT_EQ(window->size(), QSize(qRound(session_->target()->size.width), qRound(session_->target()->size.height)));

    ASSERT_TRUE(drag(s.crop.topLeft(), s.crop.bottomRight(), "dragging out the area"));
    ASSERT_TRUE(waitFor([&] { return session_->screen() != nullptr && window->overlayFrozen(); },
                        "the first area to freeze the capture"));
    // Exact equality works because whole logical coordinates times a scale of 1 or 2 are whole
    // device pixels, so rounding in devicePoint loses nothing.
    EXPECT_EQ(session_->selection(), s.crop);
    EXPECT_EQ(session_->screen()->image().size(),
              QSize(qRound(session_->target()->size.width * scale), qRound(session_->target()->size.height * scale)));

    ASSERT_TRUE(drag(s.drawn.topLeft(), s.drawn.bottomRight(), "drawing the rectangle"));
    ASSERT_TRUE(waitFor([&] { return session_->annotations().size() == 1 && session_->draft() == nullptr; },
                        "the rectangle to be committed"));
    // The cast gives null for another kind of annotation. The rectangle is compared in overlay
    // coordinates, as it is stored without regard to the crop's corner.
    const auto *drawn = dynamic_cast<const RectAnnotation *>(session_->annotations().front().get());
    ASSERT_NE(drawn, nullptr) << "the committed annotation is not a rectangle";
    EXPECT_EQ(drawn->rect(), s.drawn);

    IconButton *copy = nullptr;
    ASSERT_TRUE(waitFor([&] { return (copy = copyButton()) != nullptr; }, "the action panel's copy button"));
    const QStringList at = devicePoint(Offset::fromQt(copy->mapTo(page_->overlay(), QPointF(copy->rect().center()))));
    ASSERT_TRUE(
        run(QStringLiteral("xdotool"),
            QStringList{QStringLiteral("mousemove")} + at + QStringList{QStringLiteral("click"), QStringLiteral("1")},
            "clicking copy"));
    // Waits for the session, the overlay mode and the window alike, so that the second capture
    // starts from a fully closed first one.
    ASSERT_TRUE(waitFor([&] { return !session_->target() && !window->overlayActive() && !window->isVisible(); },
                        "copy to end the capture and close the overlay"));

    QByteArray bytes;
    ASSERT_TRUE(run(QStringLiteral("xclip"),
                    {QStringLiteral("-selection"), QStringLiteral("clipboard"), QStringLiteral("-t"),
                     QStringLiteral("image/png"), QStringLiteral("-o")},
                    "reading the clipboard's PNG", &bytes));
    const QImage png = QImage::fromData(bytes, "PNG");
    ASSERT_FALSE(png.isNull()) << "the clipboard's image/png (" << bytes.size() << " bytes) does not decode";
    // The copy has device resolution: the crop 100,80 to 400,300 gives 300x220 at scale 1 and
    // 600x440 at scale 2. This is an ASSERT because the probes below read pixels inside that size.
    ASSERT_EQ(png.size(), QSize(qRound(s.crop.width() * scale), qRound(s.crop.height() * scale)));

    // Crop-relative logical points, read at device resolution.
    const Rect r = s.drawn.shift(-s.crop.topLeft());
    // For the first scenario r is 60,50 to 220,170. Its top edge probe is the logical point
    // 140,50, which at scale 2 reads pixel 280,100.
    const auto pixelAt = [&](Offset p) {
      return png.pixel(int(std::floor(p.dx * scale)), int(std::floor(p.dy * scale)));
    };
    // Each colour channel may be off by two, so 0x33 matches 0x31 to 0x35, but alpha must be
    // equal: a transparent pixel does not pass for the backdrop.
    const auto near = [](QRgb a, QRgb b) {
      return std::abs(qRed(a) - qRed(b)) <= 2 && std::abs(qGreen(a) - qGreen(b)) <= 2 &&
             std::abs(qBlue(a) - qBlue(b)) <= 2 && qAlpha(a) == qAlpha(b);
    };
    // The edge points are the middles of the sides, away from the corners. The two backdrop points
    // show that the rectangle is not filled and that nothing spills outside it; in the first
    // scenario the outer one is 30,25.
    const struct {
      const char *where;
      Offset point;
      QRgb expected;
    } probes[] = {
        {"top edge", {r.center().dx, r.top}, stroke},
        {"bottom edge", {r.center().dx, r.bottom}, stroke},
        {"left edge", {r.left, r.center().dy}, stroke},
        {"right edge", {r.right, r.center().dy}, stroke},
        {"inside the rectangle", r.center(), backdropColor},
        {"between the rectangle and the crop's corner", {r.left / 2, r.top / 2}, backdropColor},
    };
    for (const auto &probe : probes) {
      const QRgb got = pixelAt(probe.point);
      EXPECT_TRUE(near(got, probe.expected)) << probe.where << " at " << probe.point.dx << "," << probe.point.dy
                                             << ": #" << std::hex << got << ", expected #" << probe.expected;
    }
  }

  static inline MainWindow *window = nullptr;
  // Members are destroyed in reverse order, so page, controller and session go in the same order
  // as in TearDown even if it did not reset them.
  std::unique_ptr<CaptureSession> session_;
  std::unique_ptr<CaptureController> controller_;
  std::unique_ptr<OverlayPage> page_;
  // Shown when a wait times out, to tell what the program was doing. Unlike errors_, lines here do
  // not fail a test.
  QStringList log_;
  QStringList errors_;
  // The hooks that were in place before SetUp, kept so TearDown can restore them.
  DebugPrintHook previousPrint_;
  ToolkitErrors::UncaughtHook previousUncaught_;
  ToolkitErrors::ErrorHook previousError_;
};

// Two captures in a row: the second runs on an overlay built afresh, in a
// window that came back from the first one's overlay mode.
TEST_F(OverlayCapture, DraggedAreaWithARectangleIsCopiedAsPng) {
  captureAndCopy({.crop = Rect{100, 80, 400, 300}, .drawn = Rect{160, 130, 320, 250}});
  // A failed ASSERT inside the helper returns from the helper alone. Without this line the second
  // capture would start on top of a broken first one. The second crop also differs in size,
  // 220x160 against 300x220, so a PNG left over from the first capture would fail.
  if (HasFatalFailure()) return;
  captureAndCopy({.crop = Rect{40, 40, 260, 200}, .drawn = Rect{80, 70, 200, 170}});
}

// The T key opens a text at the pointer; typed with real key events and
// committed with Enter, it is saved with its ink where the field stood.
TEST_F(OverlayCapture, TypedTextIsSavedWithItsInkInsideTheField) {
  // A new, empty folder, so the one file found later can only be this capture's. It is removed
  // when the test ends.
  QTemporaryDir folder;
  ASSERT_TRUE(folder.isValid());
  AppSettings &settings = AppSettings::instance();
  testing::await(settings.setSaveMode(SaveMode::folder));
  testing::await(settings.setSaveFolder(folder.path(), std::nullopt));
  const Rect crop{100, 80, 500, 380};
  beginWithCrop(crop);
  if (HasFatalFailure()) return;
  // Kept because the save ends the capture, and the target with it, before the image is measured.
  const double scale = session_->target()->scale;
  const Offset at{150, 150};
  // Move and key press go in one command, so the pointer is already in place when T arrives; the
  // text opens where the pointer is.
  ASSERT_TRUE(keys(QStringList{QStringLiteral("mousemove")} + devicePoint(at) + QStringList{QStringLiteral("key"), QStringLiteral("t")},
                   "pressing T over the area"));
  AnnotationTextField *field = nullptr;
  // The window's focus, which takes its keys (without a window manager the
  // application never counts as active).
  ASSERT_TRUE(waitFor([&] { return (field = textField()) != nullptr && window->focusWidget() == field; },
                      "the text field with the window's focus"));
  EXPECT_EQ(session_->tool(), Tool::text);
  EXPECT_EQ(field->textRect().topLeft(), at);
  ASSERT_TRUE(keys({QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("20"), QStringLiteral("Hello Wave")},
                   "typing the text"));
  ASSERT_TRUE(waitFor([&] { return textField() && textField()->toPlainText() == QStringLiteral("Hello Wave"); },
                      "the typed text in the field"));
  // The typed words hold an o and a v, letters that pick the ellipse and the select tool when no
  // text is open.
  EXPECT_EQ(session_->tool(), Tool::text) << "letters typed into the text switched the tool";
  // Read before Enter, because the field is gone once the text is committed.
  const Rect typed = textField()->textRect();
  ASSERT_TRUE(keys({QStringLiteral("key"), QStringLiteral("Return")}, "committing with Enter"));
  ASSERT_TRUE(waitFor([&] { return session_->annotations().size() == 1 && textField() == nullptr; }, "the commit"));
  ASSERT_TRUE(keys({QStringLiteral("key"), QStringLiteral("ctrl+s")}, "saving with Ctrl+S"));
  ASSERT_TRUE(waitFor([&] { return !session_->target() && !QDir(folder.path()).entryList(QDir::Files).isEmpty(); },
                      "the saved file and the end of the capture"));

  const QStringList files = QDir(folder.path()).entryList(QDir::Files);
  ASSERT_EQ(files.size(), 1);
  EXPECT_TRUE(files.front().startsWith(QStringLiteral("Frambo "))) << files.front().toStdString();
  const QImage png(QDir(folder.path()).filePath(files.front()));
  ASSERT_EQ(png.size(), QSize(qRound(crop.width() * scale), qRound(crop.height() * scale)));
  // Ink is what differs from the backdrop; the text's shadow reaches a few
  // pixels past its glyphs.
  const Rect allowed = typed.shift(-crop.topLeft()).inflate(5).scale(scale);
  const Rect glyphs = typed.shift(-crop.topLeft()).scale(scale);
  // Pixels in the strip between the two rectangles count as neither, which leaves room for the
  // shadow there without taking it for glyphs.
  int inside = 0, outside = 0;
  for (int y = 0; y < png.height(); ++y) {
    for (int x = 0; x < png.width(); ++x) {
      const QRgb p = png.pixel(x, y);
      // The differences of the three channels are added up: 20 in each makes 60 and is still
      // backdrop, 21 in each is ink.
      const bool ink = std::abs(qRed(p) - qRed(backdropColor)) + std::abs(qGreen(p) - qGreen(backdropColor)) +
                           std::abs(qBlue(p) - qBlue(backdropColor)) > 60;
      if (!ink) continue;
      // The pixel's centre, so a pixel on the border belongs to the side that holds its middle.
      const Offset c{x + 0.5, y + 0.5};
      if (glyphs.contains(c)) ++inside;
      if (!allowed.contains(c)) ++outside;
    }
  }
  // Area grows with the square of the scale: more than 40 ink pixels are needed at scale 1, more
  // than 160 at scale 2.
  EXPECT_GT(inside, 40 * scale * scale) << "no text ink inside the field's rectangle";
  EXPECT_EQ(outside, 0) << "ink outside the field's rectangle";
}

// Esc with one mark asks through the close sheet; Enter there sets the
// capture aside, and the shelf folder holds it.
TEST_F(OverlayCapture, EscWithAMarkAsksAndEnterSetsTheCaptureAside) {
  session_->setTool(Tool::rect);
  const Rect crop{100, 80, 400, 300};
  beginWithCrop(crop);
  if (HasFatalFailure()) return;
  // Drawn with drag, not drawRect, because this test needs the mark to stay selected.
  ASSERT_TRUE(drag({150, 120}, {250, 200}, "drawing a rectangle"));
  ASSERT_TRUE(waitFor([&] { return session_->annotations().size() == 1 && session_->draft() == nullptr; },
                      "the rectangle"));
  // The new mark is selected: the first Esc deselects it, the second asks.
  ASSERT_TRUE(session_->hasSelectedAnnotations());
  ASSERT_TRUE(keys({QStringLiteral("key"), QStringLiteral("Escape")}, "pressing Esc"));
  ASSERT_TRUE(waitFor([&] { return !session_->hasSelectedAnnotations(); }, "the mark deselected"));
  // Neither the Esc that deselects nor the one that opens the sheet may end the capture by itself.
  EXPECT_TRUE(session_->target().has_value());
  ASSERT_TRUE(keys({QStringLiteral("key"), QStringLiteral("Escape")}, "pressing Esc again"));
  const auto sheetShown = [&] {
    for (auto *k : window->findChildren<CloseSheetKeys *>()) {
      if (k->isVisible()) return true;
    }
    return false;
  };
  ASSERT_TRUE(waitFor(sheetShown, "the close sheet"));
  EXPECT_TRUE(session_->target().has_value());
  ASSERT_TRUE(keys({QStringLiteral("key"), QStringLiteral("Return")}, "pressing Enter in the sheet"));
  ASSERT_TRUE(waitFor([&] { return !session_->target() && !window->overlayActive(); }, "the capture set aside"));
  // An ASSERT, since first() on an empty list is undefined.
  ASSERT_EQ(ShelfStore::instance().items().value().size(), 1);
  const ShelfItem item = ShelfStore::instance().items().value().first();
  EXPECT_TRUE(QFile::exists(item.imagePath)) << item.imagePath.toStdString();
  // The item's files lie together in a folder named after its shelfId, under "shelf" in the
  // application's data location, with item.json beside the image.
  const QDir itemFolder = QFileInfo(item.imagePath).dir();
  EXPECT_EQ(itemFolder.dirName(), item.shelfId);
  EXPECT_TRUE(itemFolder.exists(QStringLiteral("item.json")));
  EXPECT_EQ(itemFolder.absolutePath(),
            QDir(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation))
                .absoluteFilePath(QStringLiteral("shelf/") + item.shelfId));
  // The mark comes back as an annotation of the item, apart from the image file.
  ASSERT_EQ(item.annotations.size(), 1u);
}

// O picks the ellipse; restyled green through the palette with real clicks,
// the copied PNG shows the ellipse's stroke in that green.
TEST_F(OverlayCapture, EllipseRecolouredFromThePaletteIsCopiedInThatColour) {
  const Rect crop{100, 80, 500, 380};
  const Rect drawn{180, 140, 380, 300};
  beginWithCrop(crop);
  if (HasFatalFailure()) return;
  const double scale = session_->target()->scale;
  const auto clickAt = [&](QWidget *w, const char *step) {
    const QStringList at = devicePoint(Offset::fromQt(w->mapTo(page_->overlay(), QPointF(w->rect().center()))));
    return run(QStringLiteral("xdotool"),
               QStringList{QStringLiteral("mousemove")} + at + QStringList{QStringLiteral("click"), QStringLiteral("1")},
               step);
  };
  ASSERT_TRUE(keys({QStringLiteral("key"), QStringLiteral("o")}, "pressing O"));
  // The drag has to wait for the tool: sent too early it would draw with whatever tool was set
  // before.
  ASSERT_TRUE(waitFor([&] { return session_->tool() == Tool::ellipse; }, "the ellipse tool"));
  ASSERT_TRUE(drag(drawn.topLeft(), drawn.bottomRight(), "drawing the ellipse"));
  ASSERT_TRUE(waitFor([&] { return session_->annotations().size() == 1 && session_->draft() == nullptr; },
                      "the ellipse to be committed"));
  // Select it by its left edge with the select tool.
  ASSERT_TRUE(keys(QStringList{QStringLiteral("key"), QStringLiteral("v"), QStringLiteral("mousemove")} +
                       devicePoint({drawn.left, drawn.center().dy}) + QStringList{QStringLiteral("click"), QStringLiteral("1")},
                   "selecting the ellipse"));
  QWidget *colorButton = nullptr;
  ASSERT_TRUE(waitFor(
      [&] {
        // The button is ready once a panel is in and no graphics effect is left anywhere in its
        // window. While an effect is attached the panel counts as still moving in, and a click
        // could miss.
        colorButton = page_->overlay()->findChild<QWidget *>(QStringLiteral("style-color"));
        return colorButton && colorButton->isVisible() && page_->overlay()->panelsIn() >= 1 &&
               !colorButton->window()->findChild<QGraphicsEffect *>();
      },
      "the style panel's colour button, settled"));
  ASSERT_TRUE(clickAt(colorButton, "opening the palette"));
  QWidget *green = nullptr;
  ASSERT_TRUE(waitFor(
      [&] {
        // The swatch's object name carries its colour in hex, the same 43A047 that the style and
        // the pixels are checked for below.
        green = page_->overlay()->findChild<QWidget *>(QStringLiteral("palette-43A047"));
        return green && green->isVisible();
      },
      "the palette's green swatch"));
  ASSERT_TRUE(clickAt(green, "choosing green"));
  ASSERT_TRUE(waitFor([&] { return session_->annotations().front()->style().color() == 0xFF43A047; },
                      "the ellipse turning green"));
  IconButton *copy = nullptr;
  ASSERT_TRUE(waitFor([&] { return (copy = copyButton()) != nullptr; }, "the copy button"));
  ASSERT_TRUE(clickAt(copy, "clicking copy"));
  ASSERT_TRUE(waitFor([&] { return !session_->target(); }, "copy to end the capture"));
  QByteArray bytes;
  ASSERT_TRUE(run(QStringLiteral("xclip"),
                  {QStringLiteral("-selection"), QStringLiteral("clipboard"), QStringLiteral("-t"),
                   QStringLiteral("image/png"), QStringLiteral("-o")},
                  "reading the clipboard's PNG", &bytes));
  const QImage png = QImage::fromData(bytes, "PNG");
  ASSERT_FALSE(png.isNull());
  // Relative to the crop this is 80,60 to 280,220. An ellipse touches its bounding box at the
  // middles of the sides, so the probes at 80,140 and 180,60 and 280,140 lie on the stroke.
  const Rect r = drawn.shift(-crop.topLeft());
  const struct {
    const char *where;
    Offset point;
  } probes[] = {{"left", {r.left, r.center().dy}}, {"top", {r.center().dx, r.top}}, {"right", {r.right, r.center().dy}}};
  for (const auto &probe : probes) {
    const QRgb got = png.pixel(int(std::floor(probe.point.dx * scale)), int(std::floor(probe.point.dy * scale)));
    // Here the limit is on the sum of the three differences, not on each channel as in
    // captureAndCopy. Alpha is not compared.
    EXPECT_LE(std::abs(qRed(got) - 0x43) + std::abs(qGreen(got) - 0xA0) + std::abs(qBlue(got) - 0x47), 6)
        << probe.where << ": #" << std::hex << got;
  }
}

// With a text open, a click on Undo commits the text first and takes back
// that text, not the rectangle drawn before it; Redo brings the text back.
TEST_F(OverlayCapture, UndoWithATextOpenTakesBackTheTextNotTheMarkBeforeIt) {
  beginWithCrop(Rect{60, 40, 560, 380});
  if (HasFatalFailure()) return;
  drawRect(Rect{80, 200, 200, 300});
  if (HasFatalFailure()) return;
  ASSERT_TRUE(keys(QStringList{QStringLiteral("mousemove")} + devicePoint({300, 100}) +
                       QStringList{QStringLiteral("key"), QStringLiteral("t")},
                   "pressing T over the area"));
  ASSERT_TRUE(waitFor([&] { return textField() != nullptr && window->focusWidget() == textField(); },
                      "the text field with the focus"));
  ASSERT_TRUE(keys({QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("20"), QStringLiteral("Hi")},
                   "typing"));
  ASSERT_TRUE(waitFor([&] { return textField() && textField()->toPlainText() == QStringLiteral("Hi"); }, "the text"));
  ASSERT_TRUE(clickOn(page_->overlay()->toolbar()->undoButton(), "clicking Undo"));
  // No field means that the text was committed or dropped; canRedo adds that something was taken
  // back. The next checks tell which mark it was.
  ASSERT_TRUE(waitFor([&] { return textField() == nullptr && session_->canRedo(); }, "the text committed and undone"));
  ASSERT_EQ(session_->annotations().size(), 1u);
  EXPECT_EQ(session_->annotations().front()->tool(), Tool::rect) << "Undo took the rectangle";
  // The button gets its action after the session has changed, so a click sent at once could fall
  // on a disabled button.
  ASSERT_TRUE(waitFor([&] { return page_->overlay()->toolbar()->redoButton()->hasAction(); }, "Redo enabled"));
  ASSERT_TRUE(clickOn(page_->overlay()->toolbar()->redoButton(), "clicking Redo"));
  ASSERT_TRUE(waitFor([&] { return session_->annotations().size() == 2; }, "the text back"));
  // Redo puts the text back at the end of the list, after the rectangle.
  const auto *text = dynamic_cast<const TextAnnotation *>(session_->annotations().back().get());
  ASSERT_NE(text, nullptr);
  EXPECT_EQ(text->text(), QStringLiteral("Hi"));
}

// With "discard" stored, Esc while the more-tools menu is open closes the
// menu only; letters typed meanwhile pick no tool. Once it is gone the keys
// are the editor's again.
TEST_F(OverlayCapture, EscWithTheMoreToolsMenuOpenClosesOnlyTheMenu) {
  // With this setting an Esc that slips past the menu ends the capture at once, so the mistake
  // would show as a missing target.
  testing::await(AppSettings::instance().setEscAction(EscAction::discard));
  beginWithCrop(Rect{40, 40, 580, 380});
  if (HasFatalFailure()) return;
  drawRect(Rect{80, 200, 200, 300});
  if (HasFatalFailure()) return;
  // With no tool chosen, an R that reached the editor would show as a change to the rect tool.
  session_->setTool(Tool::none);
  IconButton *more = nullptr;
  ASSERT_TRUE(waitFor(
      [&] {
        CaptureToolbar *bar = page_->overlay()->toolbar();
        more = bar ? bar->moreButton() : nullptr;
        return more && more->isVisible() && page_->overlay()->panelsIn() >= 1;
      },
      "the more-tools button"));
  ASSERT_TRUE(clickOn(more, "opening the more-tools menu"));
  // The menu must hold the focus before keys are sent; otherwise they would rightly go to the
  // editor.
  ASSERT_TRUE(waitFor([&] { return openPopover() != nullptr && window->focusWidget() == openPopover(); },
                      "the menu with the focus"));
  ASSERT_TRUE(keys({QStringLiteral("key"), QStringLiteral("r"), QStringLiteral("Return")}, "R and Enter behind the menu"));
  // There is no event to wait for when nothing should happen, so the loop runs for a moment to let
  // a stray key take effect before the checks.
  QTest::qWait(100);
  EXPECT_EQ(session_->tool(), Tool::none) << "a tool letter reached the editor";
  ASSERT_TRUE(session_->target().has_value()) << "Enter reached the editor";
  ASSERT_NE(openPopover(), nullptr);
  ASSERT_TRUE(keys({QStringLiteral("key"), QStringLiteral("Escape")}, "pressing Esc"));
  ASSERT_TRUE(waitFor([&] { return openPopover() == nullptr; }, "the menu closed"));
  QTest::qWait(200);
  ASSERT_TRUE(session_->target().has_value()) << "Esc for the menu discarded the capture";
  EXPECT_EQ(session_->annotations().size(), 1u);
  // The same letter that did nothing behind the menu must work now, which shows that the focus
  // went back to the editor.
  ASSERT_TRUE(keys({QStringLiteral("key"), QStringLiteral("r")}, "pressing R"));
  EXPECT_TRUE(waitFor([&] { return session_->tool() == Tool::rect; }, "R picking the rectangle tool"));
}

// Holding Esc opens the close sheet with its first press; the repeats that
// follow leave it up.
TEST_F(OverlayCapture, HoldingEscOpensTheCloseSheetAndLeavesItUp) {
  beginWithCrop(Rect{60, 60, 500, 360});
  if (HasFatalFailure()) return;
  drawRect(Rect{100, 100, 200, 200});
  if (HasFatalFailure()) return;
  // Counts the repeats the X server sends, so the hold is known to repeat.
  struct RepeatCounter : QObject {
    int repeats = 0;
    // Returning false lets the events through. An application-wide filter sees a key once for each
    // object it is delivered to, so the count may exceed the real repeats; the test asks only that
    // it is above zero.
    bool eventFilter(QObject *, QEvent *e) override {
      if (e->type() == QEvent::KeyPress) {
        auto *k = static_cast<QKeyEvent *>(e);
        if (k->key() == Qt::Key_Escape && k->isAutoRepeat()) ++repeats;
      }
      return false;
    }
  } counter;
  qApp->installEventFilter(&counter);
  // The sleep is one of xdotool's own commands, so the key stays down for 1.5 seconds within one
  // process, well inside the limit that run sets.
  ASSERT_TRUE(keys({QStringLiteral("keydown"), QStringLiteral("Escape"), QStringLiteral("sleep"), QStringLiteral("1.5"),
                    QStringLiteral("keyup"), QStringLiteral("Escape")},
                   "holding Esc"));
  // A loaded machine may show the sheet late; once up, it must stay up.
  EXPECT_TRUE(waitFor([&] { return closeSheetShown(); }, "the close sheet", 2000));
  // Gives repeats still in the queue time to arrive, so the check below covers the whole hold.
  QTest::qWait(300);
  qApp->removeEventFilter(&counter);
  // Without repeats the sheet would stay up anyway and the test would prove nothing.
  ASSERT_GT(counter.repeats, 0) << "the display sent no auto-repeats";
  EXPECT_TRUE(closeSheetShown()) << "a repeat dismissed the sheet";
  ASSERT_TRUE(session_->target().has_value());
  // A new press, unlike a repeat, does dismiss the sheet, and the capture goes on.
  ASSERT_TRUE(keys({QStringLiteral("key"), QStringLiteral("Escape")}, "pressing Esc in the sheet"));
  ASSERT_TRUE(waitFor([&] { return !closeSheetShown(); }, "the sheet dismissed"));
  EXPECT_TRUE(session_->target().has_value());
}

// A capture ended from elsewhere while its close sheet is up takes the
// sheet with it: the next capture is not left under it.
TEST_F(OverlayCapture, ACaptureEndedElsewhereTakesItsCloseSheet) {
  beginWithCrop(Rect{60, 60, 500, 360});
  if (HasFatalFailure()) return;
  drawRect(Rect{100, 100, 200, 200});
  if (HasFatalFailure()) return;
  ASSERT_TRUE(keys({QStringLiteral("key"), QStringLiteral("Escape")}, "pressing Esc"));
  ASSERT_TRUE(waitFor([&] { return closeSheetShown(); }, "the close sheet"));
  // Goes straight to the controller, past the sheet, as an end from elsewhere would.
  testing::await(controller_->cancel());
  // Gone, not merely hidden with the overlay.
  ASSERT_TRUE(waitFor([&] { return window->findChildren<CloseSheetKeys *>().isEmpty(); },
                      "the sheet gone with its capture"));
  beginWithCrop(Rect{80, 80, 400, 300});
  if (HasFatalFailure()) return;
  EXPECT_FALSE(closeSheetShown());
  EXPECT_TRUE(session_->annotations().empty());
}

// Super held switches the cursor to the pick cursor at its own press, and
// back at its release. (Every scenario here fits the 600 x 400 logical
// display of scale 2.)
TEST_F(OverlayCapture, SuperSwitchesThePickCursorAtOnce) {
  beginWithCrop(Rect{60, 60, 500, 360});
  if (HasFatalFailure()) return;
  drawRect(Rect{100, 100, 200, 200});
  if (HasFatalFailure()) return;
  // The point lies inside the area but clear of the rectangle, and the pointer stays there, so
  // later cursor changes can come only from the key.
  ASSERT_TRUE(keys(QStringList{QStringLiteral("mousemove")} + devicePoint({350, 300}), "hovering over nothing"));
  const auto shape = [&] { return page_->overlay()->cursor().shape(); };
  ASSERT_TRUE(waitFor([&] { return shape() == Qt::CrossCursor; }, "the drawing cursor"));
  ASSERT_TRUE(keys({QStringLiteral("keydown"), QStringLiteral("super")}, "pressing Super"));
  EXPECT_TRUE(waitFor([&] { return shape() == Qt::ArrowCursor; }, "the pick cursor at the press", 2000));
  // The release is also needed for what follows: the X server would otherwise keep Super down for
  // the next test.
  ASSERT_TRUE(keys({QStringLiteral("keyup"), QStringLiteral("super")}, "releasing Super"));
  EXPECT_TRUE(waitFor([&] { return shape() == Qt::CrossCursor; }, "the drawing cursor at the release", 2000));
}

// The palette's custom cell shows "Custom color" after a rest of the
// pointer, drawn inside the overlay's window; the caption popover's ink
// swatches likewise show their label. No popup window opens.
TEST_F(OverlayCapture, PopoverCellsShowTheirTooltipsInTheWindow) {
  beginWithCrop(Rect{40, 40, 580, 380});
  if (HasFatalFailure()) return;
  const auto visibleTooltip = [&]() -> PanelTooltip * {
    // No meta-object of its own: findChildren cannot tell it.
    for (auto *w : window->findChildren<QWidget *>()) {
      if (auto *tip = dynamic_cast<PanelTooltip *>(w); tip && tip->isVisible()) return tip;
    }
    return nullptr;
  };
  const auto popupWindows = [] {
    int n = 0;
    // Adds one for each visible top-level widget of tooltip type; a tooltip drawn inside the
    // window is not top-level and is not counted.
    for (QWidget *w : QApplication::topLevelWidgets()) n += w->isVisible() && w->windowType() == Qt::ToolTip;
    return n;
  };
  // A null control means that the button has no name to look for here and is found by its tooltip
  // text instead.
  const struct {
    const char *name;
    Tool tool;
    const char *control;
    const char *cell;
    QString text;
  } cases[] = {
      {"custom colour", Tool::rect, "style-color", "palette-custom", AppLocalizations::of().colorPickerTitle()},
      {"ink", Tool::mask, nullptr, "ink-blue", AppLocalizations::of().styleInk()},
  };
  // The marks must not overlap, or the second drag could catch the first mark. They span 120 to
  // 180 and 260 to 320, both within the crop's 40 to 380.
  double y = 120;
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    session_->setTool(c.tool);
    ASSERT_TRUE(drag({200, y}, {350, y + 60}, "drawing"));
    ASSERT_TRUE(waitFor([&] { return session_->hasSelectedAnnotations() && page_->overlay()->stylePanel(); },
                        "the new mark selected with its style panel"));
    QWidget *control = nullptr;
    ASSERT_TRUE(waitFor(
        [&] {
          // Fetched again on each poll, because the panel may be replaced while the loop runs.
          auto *panel = page_->overlay()->stylePanel();
          if (c.control) {
            control = panel->findChild<QWidget *>(QString::fromLatin1(c.control));
          } else {
            for (auto *b : panel->findChildren<IconButton *>())
              if (b->tooltip() == AppLocalizations::of().styleCaption()) control = b;
          }
          return control && control->isVisible() && page_->overlay()->panelsIn() >= 1 &&
                 !panel->graphicsEffect();
        },
        "the control, settled"));
    ASSERT_TRUE(clickOn(control, "opening the popover"));
    QWidget *cell = nullptr;
    ASSERT_TRUE(waitFor(
        [&] {
          // The popover is looked up anew each time and may not be there yet; the cell then stays
          // null and the wait goes on.
          cell = openPopover() ? openPopover()->findChild<QWidget *>(QString::fromLatin1(c.cell)) : nullptr;
          return cell && cell->isVisible() && !openPopover()->body()->graphicsEffect();
        },
        "the cell"));
    // Moves the pointer without a click, which would choose the cell instead of showing its
    // tooltip.
    ASSERT_TRUE(keys(QStringList{QStringLiteral("mousemove")} +
                         devicePoint(Offset::fromQt(cell->mapTo(page_->overlay(), QPointF(cell->rect().center())))),
                     "resting on the cell"));
    ASSERT_TRUE(waitFor([&] { return visibleTooltip() != nullptr; }, "the tooltip", 3000));
    EXPECT_EQ(visibleTooltip()->text(), c.text);
    EXPECT_FALSE(visibleTooltip()->isWindow());
    EXPECT_EQ(popupWindows(), 0);
    // Optional: if the variable names a folder, the window is saved there under the cell's name,
    // for example palette-custom.png. The outcome of the test does not depend on it.
    if (!qEnvironmentVariableIsEmpty("FRAMBO_E2E_SHOTS")) {
      window->grab().save(qEnvironmentVariable("FRAMBO_E2E_SHOTS") + QLatin1Char('/') + QLatin1String(c.cell) +
                          QStringLiteral(".png"));
    }
    // The popover has to be gone before the next round, which would otherwise find this one
    // through openPopover.
    ASSERT_TRUE(keys({QStringLiteral("key"), QStringLiteral("Escape")}, "closing the popover"));
    ASSERT_TRUE(waitFor([&] { return openPopover() == nullptr; }, "the popover closed"));
    y += 140;
  }
}

}  // namespace
}  // namespace frambo
