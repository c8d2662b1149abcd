// Captures through the desktop portal: the display's part of a picture of
// the whole desktop, the picture read from the portal's answer (and its
// file removed), and the permission as the portal's store keeps it, against
// a store and a portal of the test's own on a private bus.
#include "host/platform/portal/portal_screen_access.h"
#include "host/platform/portal/portal_screenshot.h"
#include "tests/support/private_session_bus.h"
#include "tests/support/test_env.h"
#include "toolkit/core/debug_print.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusContext>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QMutex>
#include <QPainter>
#include <QThread>
#include <QTimer>
#include <QUrl>
#include <gtest/gtest.h>
#include <memory>

namespace frambo {
namespace {

// 16x16 cells, each of its own colour, as the end-to-end tests' backend
// paints them.
QColor cellColour(int c, int r) { return QColor(c * 37 % 256, r * 53 % 256, (c + r) * 17 % 256); }
QImage pattern(QSize size, QImage::Format format = QImage::Format_RGB32) {
  QImage image(size, format);
  QPainter p(&image);
  for (int r = 0; r * 16 < size.height(); ++r) {
    for (int c = 0; c * 16 < size.width(); ++c) p.fillRect(c * 16, r * 16, 16, 16, cellColour(c, r));
  }
  return image;
}
QColor pixel(const GrabbedImage &image, int x, int y) {
  const auto *p = reinterpret_cast<const uchar *>(image.bytes.constData()) + (qsizetype(y) * image.width + x) * 4;
  return QColor(p[2], p[1], p[0], p[3]);  // BGRA in memory
}
HostDisplay display(QRect geometry, double scale) {
  HostDisplay d;
  d.name = QStringLiteral("D");
  d.geometry = geometry;
  d.scale = scale;
  d.pixelRect = QRect(geometry.topLeft() * scale, geometry.size() * scale);
  return d;
}

// Each case: a picture of `desktop` (points) at `pictureScale`, and the
// display's part, whose pixel (x, y) shows the picture's cell (c, r).
TEST(PortalDisplayPart, IsTheDisplaysRectangleAtItsPixelSize) {
  struct Probe {
    int x, y, c, r;
  };
  struct Case {
    const char *what;
    QRect desktop;
    double pictureScale;
    HostDisplay display;
    std::vector<Probe> probes;
  } cases[] = {
      {"one display, a picture of its pixels", {0, 0, 320, 160}, 1.0, display({0, 0, 320, 160}, 1.0),
       {{0, 0, 0, 0}, {319, 159, 19, 9}, {40, 20, 2, 1}}},
      // A layout at scale 2 beside one at 1: the picture has the pixels of
      // the larger scale, so the scale-1 display is half of its part.
      {"a scale-1 display of a picture at scale 2", {0, 0, 480, 160}, 2.0, display({0, 0, 320, 160}, 1.0),
       {{0, 0, 0, 0}, {8, 0, 1, 0}, {319, 159, 39, 19}}},
      {"a scale-2 display of a picture at scale 2", {0, 0, 480, 160}, 2.0, display({320, 0, 160, 80}, 2.0),
       {{0, 0, 40, 0}, {16, 16, 41, 1}, {319, 159, 59, 9}}},
      // The desktop starts left of the primary display.
      {"a display right of one at negative x", {-320, 0, 640, 160}, 1.0, display({0, 0, 320, 160}, 1.0),
       {{0, 0, 20, 0}, {319, 0, 39, 0}}},
  };
  for (const Case &c : cases) {
    const QImage picture = pattern((c.desktop.size() * c.pictureScale));
    QString why;
    const std::optional<GrabbedImage> part = displayPart(picture, c.desktop, c.display, &why);
    ASSERT_TRUE(part) << c.what << ": " << why.toStdString();
    EXPECT_EQ(QSize(part->width, part->height), c.display.pixelRect.size()) << c.what;
    EXPECT_EQ(part->bytes.size(), qsizetype(part->width) * part->height * 4) << c.what;
    for (const Probe &p : c.probes) {
      EXPECT_EQ(pixel(*part, p.x, p.y), cellColour(p.c, p.r)) << c.what << " at " << p.x << "," << p.y;
    }
  }
}

TEST(PortalDisplayPart, IsOpaqueAndBlackWhereThePictureEnds) {
  QImage picture = pattern({320, 160}, QImage::Format_ARGB32);
  picture.setPixelColor(5, 5, QColor(200, 100, 50, 0));  // a file whose alpha says "clear"
  QString why;
  // The picture is 8 points short of the display on the right.
  const std::optional<GrabbedImage> part = displayPart(picture, {0, 0, 320, 160}, display({0, 0, 328, 160}, 1.0), &why);
  ASSERT_TRUE(part) << why.toStdString();
  EXPECT_EQ(pixel(*part, 5, 5).alpha(), 255);
  EXPECT_EQ(pixel(*part, 325, 80), QColor(Qt::black));
  // Of the same size, the rows are copied: the alpha goes all the same.
  const std::optional<GrabbedImage> whole = displayPart(picture, {0, 0, 320, 160}, display({0, 0, 320, 160}, 1.0), &why);
  ASSERT_TRUE(whole) << why.toStdString();
  EXPECT_EQ(pixel(*whole, 5, 5).alpha(), 255);
  EXPECT_EQ(pixel(*whole, 300, 150), cellColour(18, 9));
  EXPECT_FALSE(displayPart(picture, {0, 0, 320, 160}, display({400, 0, 100, 100}, 1.0), &why));
  EXPECT_TRUE(why.contains(QStringLiteral("does not show"))) << why.toStdString();
}

PortalResponse answered(uint code, const QString &uri = {}) {
  QVariantMap results;
  if (!uri.isEmpty()) results.insert(QStringLiteral("uri"), uri);
  return {code, results, {}};
}

// From the file: the same part as through Qt's reader, decoded into the
// kept frame where it is not shared, and a fresh one where it is.
TEST(PortalDisplayPart, FromTheFileIsWhatQtsReaderGives) {
  const QImage picture = pattern({160, 64});
  QByteArray file;
  QBuffer buffer(&file);
  buffer.open(QIODevice::WriteOnly);
  ASSERT_TRUE(picture.save(&buffer, "PNG"));
  const QRect desktop(0, 0, 80, 32);
  ByteBuffer kept;
  // At scale 2 the picture's pixels are the display's; at 1 they are halved.
  for (const HostDisplay &d : {display(QRect(40, 0, 40, 32), 2.0), display(QRect(0, 0, 40, 32), 1.0)}) {
    QString why;
    const std::optional<GrabbedImage> want = displayPart(QImage::fromData(file, "PNG"), desktop, d, &why);
    const std::optional<GrabbedImage> got = displayPartOf(file, desktop, d, &kept, &why);
    ASSERT_TRUE(want && got) << why.toStdString();
    ASSERT_EQ(QSize(got->width, got->height), QSize(want->width, want->height));
    EXPECT_EQ(got->bytes, want->bytes) << "scale " << d.scale;
    const char *frame = kept.constData();
    const std::optional<GrabbedImage> again = displayPartOf(file, desktop, d, &kept, &why);
    ASSERT_TRUE(again);
    EXPECT_NE(kept.constData(), frame) << "decoded into a frame still held";
  }
  QString why;
  EXPECT_FALSE(displayPartOf(QByteArray("no picture"), desktop, display(QRect(0, 0, 40, 32), 1.0), &kept, &why));
  EXPECT_FALSE(why.isEmpty());
}

TEST(PortalScreenshotTake, ReadsTheFileAndRemovesIt) {
  const QString path = testing::currentTestRoot + QStringLiteral("/Screenshot.png");
  ASSERT_TRUE(pattern({64, 32}).save(path));
  QString why;
  const std::optional<QImage> image = PortalScreenshot::take(answered(0, QUrl::fromLocalFile(path).toString()), &why);
  ASSERT_TRUE(image) << why.toStdString();
  EXPECT_EQ(image->size(), QSize(64, 32));
  EXPECT_EQ(image->pixelColor(20, 20), cellColour(1, 1));
  EXPECT_FALSE(QFile::exists(path));
}

TEST(PortalScreenshotTake, SaysWhyThereIsNoImage) {
  const QString junk = testing::currentTestRoot + QStringLiteral("/junk.png");
  QFile file(junk);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write("not a picture");
  file.close();
  struct Case {
    PortalResponse response;
    const char *why;
  } cases[] = {
      {answered(1), "cancelled"},
      {answered(2), "refused"},
      {{std::nullopt, {}, QStringLiteral("no answer within 10000 ms")}, "no answer within 10000 ms"},
      {answered(0, QStringLiteral("https://example.org/shot.png")), "no local file"},
      {answered(0), "no local file"},
      {answered(0, QUrl::fromLocalFile(junk).toString()), "could not be read"},
  };
  for (const Case &c : cases) {
    QString why;
    EXPECT_FALSE(PortalScreenshot::take(c.response, &why)) << c.why;
    EXPECT_TRUE(why.contains(QLatin1String(c.why))) << why.toStdString();
  }
  EXPECT_FALSE(QFile::exists(junk)) << "a file that is no picture stays behind";
}

// --- The permission, against a store and a portal of the test's own. ---

using Permissions = QMap<QString, QStringList>;

class FakeStore : public QObject, protected QDBusContext {
  Q_OBJECT
  Q_CLASSINFO("D-Bus Interface", "org.freedesktop.impl.portal.PermissionStore")
 public:
  // The screenshot entry; none: the table has none (NotFound).
  std::optional<Permissions> entry;
  QMutex mutex;

 public Q_SLOTS:
  // The reply is made by hand: a slot's out-arguments of our own map type
  // are not exported.
  void Lookup(const QString &table, const QString &id) {
    QMutexLocker lock(&mutex);
    if (table != QLatin1String("screenshot") || id != QLatin1String("screenshot") || !entry) {
      sendErrorReply(QStringLiteral("org.freedesktop.portal.Error.NotFound"), QStringLiteral("No entry for screenshot"));
      return;
    }
    setDelayedReply(true);
    connection().send(message().createReply(
        QVariantList{QVariant::fromValue(*entry), QVariant::fromValue(QDBusVariant(QVariant::fromValue(uchar(0))))}));
  }
  void DeletePermission(const QString &table, const QString &id, const QString &app) {
    QMutexLocker lock(&mutex);
    if (table == QLatin1String("screenshot") && id == QLatin1String("screenshot") && entry) entry->remove(app);
  }
};

// The portal's Screenshot: answers `code` a moment after its reply, with a
// file for a success; a success may also write the store's entry, as a
// portal that asked the user does.
class FakeScreenshotPortal : public QObject, protected QDBusContext {
  Q_OBJECT
  Q_CLASSINFO("D-Bus Interface", "org.freedesktop.portal.Screenshot")
 public:
  FakeScreenshotPortal(QDBusConnection bus, FakeStore *store, QString folder)
      : bus_(std::move(bus)), store_(store), folder_(std::move(folder)) {}
  uint code = 0;
  bool remembers = true;
  QString lastFile;
  int asked = 0;

 public Q_SLOTS:
  QDBusObjectPath Screenshot(const QString &, const QVariantMap &options) {
    ++asked;
    const QString path =
        PortalRequest::requestPath(message().service(), options.value(QStringLiteral("handle_token")).toString());
    QVariantMap results;
    if (code == 0) {
      lastFile = folder_ + QStringLiteral("/answer.png");
      pattern({32, 32}).save(lastFile);
      results.insert(QStringLiteral("uri"), QUrl::fromLocalFile(lastFile).toString());
      if (remembers) {
        QMutexLocker lock(&store_->mutex);
        store_->entry = Permissions{{QString(), {QStringLiteral("yes")}}};
      }
    }
    QTimer::singleShot(20, this, [this, path, results] {
      QDBusMessage response = QDBusMessage::createSignal(path, QStringLiteral("org.freedesktop.portal.Request"),
                                                         QStringLiteral("Response"));
      response << code << results;
      bus_.send(response);
    });
    return QDBusObjectPath(path);
  }

 private:
  QDBusConnection bus_;
  FakeStore *store_;
  QString folder_;
};

class PortalScreenAccessTest : public ::testing::Test {
 protected:
  void SetUp() override {
    qDBusRegisterMetaType<Permissions>();
    bus_ = std::make_unique<testing::PrivateSessionBus>(testing::currentTestRoot);
    ASSERT_FALSE(bus_->address().isEmpty()) << "dbus-daemon is needed";
    // The desktop's side answers on a thread of its own: the store is read
    // with a blocking call on this one.
    desktop_.start();
    context_.moveToThread(&desktop_);
    const QString address = bus_->address(), folder = testing::currentTestRoot;
    onDesktop([&] {
      desktopBus_ = std::make_unique<QDBusConnection>(QDBusConnection::connectToBus(address, QStringLiteral("desktop")));
      store_ = new FakeStore;
      portal_ = new FakeScreenshotPortal(*desktopBus_, store_, folder);
      desktopBus_->registerObject(QStringLiteral("/org/freedesktop/impl/portal/PermissionStore"), store_,
                                  QDBusConnection::ExportAllSlots);
      desktopBus_->registerObject(PortalRequest::kDesktopPath, portal_, QDBusConnection::ExportAllSlots);
      desktopBus_->interface()->registerService(QStringLiteral("org.freedesktop.impl.portal.PermissionStore"));
      desktopBus_->interface()->registerService(PortalRequest::kService);
    });
    client_ = std::make_unique<QDBusConnection>(QDBusConnection::connectToBus(address, QStringLiteral("client")));
    ASSERT_TRUE(client_->isConnected());
    access_ = std::make_unique<PortalScreenAccess>(*client_);
    previousPrint_ = setDebugPrintHook([this](const QString &line) { printed_ << line; });
  }
  void TearDown() override {
    setDebugPrintHook(previousPrint_);
    access_.reset();
    client_.reset();
    QDBusConnection::disconnectFromBus(QStringLiteral("client"));
    onDesktop([this] {
      delete portal_;
      delete store_;
      desktopBus_.reset();
      QDBusConnection::disconnectFromBus(QStringLiteral("desktop"));
    });
    desktop_.quit();
    desktop_.wait();
  }
  void onDesktop(const std::function<void()> &f) { QMetaObject::invokeMethod(&context_, f, Qt::BlockingQueuedConnection); }
  void setEntry(std::optional<Permissions> entry) {
    QMutexLocker lock(&store_->mutex);
    store_->entry = std::move(entry);
  }
  std::optional<bool> request() {
    std::optional<bool> granted;
    access_->request([&](bool g) { granted = g; });
    QElapsedTimer t;
    t.start();
    while (!granted && t.elapsed() < 5000) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    return granted;
  }

  std::unique_ptr<testing::PrivateSessionBus> bus_;
  QThread desktop_;
  QObject context_;
  std::unique_ptr<QDBusConnection> desktopBus_;
  FakeStore *store_ = nullptr;
  FakeScreenshotPortal *portal_ = nullptr;
  std::unique_ptr<QDBusConnection> client_;
  std::unique_ptr<PortalScreenAccess> access_;
  QStringList printed_;
  DebugPrintHook previousPrint_;
};

TEST_F(PortalScreenAccessTest, ThePreflightIsTheStoresAnswerForAProgramOutsideASandbox) {
  const QString host = PortalScreenAccess::kHostAppId;
  struct Case {
    const char *what;
    std::optional<Permissions> entry;
    bool granted;
  } cases[] = {
      {"yes", Permissions{{host, {QStringLiteral("yes")}}}, true},
      {"no", Permissions{{host, {QStringLiteral("no")}}}, false},
      {"ask every time", Permissions{{host, {QStringLiteral("ask")}}}, false},
      {"no table yet", std::nullopt, false},
      {"only a sandboxed app's answer", Permissions{{QStringLiteral("org.example.App"), {QStringLiteral("yes")}}}, false},
  };
  for (const Case &c : cases) {
    setEntry(c.entry);
    EXPECT_EQ(access_->preflight(), c.granted) << c.what;
  }
  EXPECT_EQ(access_->windowNamesVisible(), std::nullopt);
  EXPECT_FALSE(access_->isPromptVisible());
}

TEST_F(PortalScreenAccessTest, AStoreThatCannotBeReachedCannotTell) {
  onDesktop([this] { desktopBus_->interface()->unregisterService(QStringLiteral("org.freedesktop.impl.portal.PermissionStore")); });
  EXPECT_EQ(access_->stored(), PortalScreenAccess::Stored::unknown);
  EXPECT_TRUE(access_->preflight());
  EXPECT_EQ(printed_.filter(QStringLiteral("permission store cannot tell")).size(), 1) << printed_.join('\n').toStdString();
}

TEST_F(PortalScreenAccessTest, ARequestIsAScreenshotWhoseAnswerCounts) {
  setEntry(std::nullopt);
  ASSERT_FALSE(access_->preflight());
  // The portal asked the user, who allowed it: remembered in the store.
  EXPECT_EQ(request(), true);
  EXPECT_FALSE(QFile::exists(portal_->lastFile)) << "the request's picture stays behind";
  EXPECT_TRUE(access_->preflight());
  // Refused: the store's "no" and the answer agree.
  setEntry(Permissions{{QString(), {QStringLiteral("no")}}});
  onDesktop([this] { portal_->code = 2; });
  EXPECT_EQ(request(), false);
  EXPECT_FALSE(access_->preflight());
  onDesktop([this] { portal_->code = 1; });
  EXPECT_EQ(request(), false);
}

// A portal whose backend never consults the store (before version 2)
// lets screenshots through without an entry: the permission is there.
TEST_F(PortalScreenAccessTest, AScreenshotLetThroughWithoutTheStoreGrants) {
  setEntry(std::nullopt);
  onDesktop([this] { portal_->remembers = false; });
  ASSERT_FALSE(access_->preflight());
  EXPECT_EQ(request(), true);
  EXPECT_TRUE(access_->preflight());
}

// The user came to change a remembered "no": only this program's answer is
// forgotten, and the portal asked again.
TEST_F(PortalScreenAccessTest, OpenSettingsOnARememberedNoForgetsItAndAsksAgain) {
  const QString sandboxed = QStringLiteral("org.example.App");
  setEntry(Permissions{{PortalScreenAccess::kHostAppId, {QStringLiteral("no")}}, {sandboxed, {QStringLiteral("no")}}});
  onDesktop([this] { portal_->remembers = false; });
  access_->openSettings();
  const auto answered = [this] { return !printed_.filter(QStringLiteral("the desktop's answer to a screenshot")).isEmpty(); };
  QElapsedTimer t;
  t.start();
  while (!answered() && t.elapsed() < 5000) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  EXPECT_TRUE(answered()) << "the portal was not asked: " << printed_.join('\n').toStdString();
  {
    QMutexLocker lock(&store_->mutex);
    EXPECT_EQ(store_->entry, (Permissions{{sandboxed, {QStringLiteral("no")}}}));
  }
  EXPECT_TRUE(printed_.filter(QStringLiteral("no settings page")).isEmpty());
}

TEST_F(PortalScreenAccessTest, OpenSettingsSaysOnceThatThereIsNoPage) {
  access_->openSettings();
  access_->openSettings();
  const auto told = [this] { return printed_.filter(QStringLiteral("[permission] this desktop has no settings page")).size(); };
  QElapsedTimer t;
  t.start();
  while (told() == 0 && t.elapsed() < 5000) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  QCoreApplication::processEvents();
  EXPECT_EQ(told(), 1) << printed_.join('\n').toStdString();
}

// What a screenshot's answer says of the permission, with what the store
// holds once it came; the preflight read without waiting agrees.
TEST_F(PortalScreenAccessTest, AnAnswerIsAGrantARefusalOrNoAnswerByTheStore) {
  struct Case {
    const char *what;
    uint code;
    std::optional<Permissions> entry;  // after the answer
    PermissionAnswer answer;
  } cases[] = {
      {"allowed", 0, Permissions{{QString(), {QStringLiteral("yes")}}}, PermissionAnswer::granted},
      {"denied, remembered", 2, Permissions{{QString(), {QStringLiteral("no")}}}, PermissionAnswer::refused},
      {"the dialog timed out: nothing stored", 2, std::nullopt, PermissionAnswer::unanswered},
      {"allowed before, the screenshot failed", 2, Permissions{{QString(), {QStringLiteral("yes")}}},
       PermissionAnswer::granted},
      {"cancelled", 1, std::nullopt, PermissionAnswer::refused},
  };
  for (const Case &c : cases) {
    setEntry(c.entry);
    onDesktop([&] {
      portal_->code = c.code;
      portal_->remembers = false;
    });
    std::optional<PermissionAnswer> got;
    access_->ask([&](PermissionAnswer a) { got = a; });
    QElapsedTimer t;
    t.start();
    while (!got && t.elapsed() < 5000) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    EXPECT_EQ(got, c.answer) << c.what;
    std::optional<bool> preflight;
    access_->preflightLater([&](bool g) { preflight = g; });
    while (!preflight && t.elapsed() < 5000) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    EXPECT_EQ(preflight, access_->preflight()) << c.what;
  }
}

// A capture's request: with nothing stored its own screenshot asks, so
// none is made now; a remembered no is refused without the portal.
TEST_F(PortalScreenAccessTest, ACapturesRequestLeavesTheQuestionToItsScreenshot) {
  const auto askForCapture = [this] {
    std::optional<PermissionAnswer> got;
    access_->askForCapture([&](PermissionAnswer a) { got = a; });
    QElapsedTimer t;
    t.start();
    while (!got && t.elapsed() < 5000) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    return got;
  };
  setEntry(std::nullopt);
  EXPECT_EQ(askForCapture(), PermissionAnswer::granted);
  setEntry(Permissions{{QString(), {QStringLiteral("no")}}});
  EXPECT_EQ(askForCapture(), PermissionAnswer::refused);
  int asked = -1;
  onDesktop([&] { asked = portal_->asked; });
  EXPECT_EQ(asked, 0);
}

}  // namespace
}  // namespace frambo

#include "portal_screenshot_test.moc"
