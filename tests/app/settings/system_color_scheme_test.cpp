// Theme mode "system" follows the desktop while the program runs: a settings
// portal of the test's own on a private bus answers and then switches, and
// without a portal the palette is looked at again when it changes.
#include "app/settings/system_color_scheme.h"
#include "tests/support/private_session_bus.h"
#include "tests/support/test_env.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QPalette>
#include <functional>
#include <gtest/gtest.h>
#include <memory>

namespace frambo {
namespace {

// The object path and interface have to match what SystemColorScheme listens to, and the interface
// name also has to equal the Q_CLASSINFO string of the portals below.
const QString kPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString kInterface = QStringLiteral("org.freedesktop.portal.Settings");
const QString kAppearance = QStringLiteral("org.freedesktop.appearance");

// Stands in for a portal that knows ReadOne, with the value in a single variant. In these tests 1
// means dark, 2 light and 0 no preference.
class FakePortal : public QObject {
  Q_OBJECT
  Q_CLASSINFO("D-Bus Interface", "org.freedesktop.portal.Settings")
 public:
  uint scheme = 0;
  int reads = 0;

 public Q_SLOTS:
  QDBusVariant ReadOne(const QString &ns, const QString &key) {
    ++reads;
    // Other settings are answered with a string, which cannot pass for a colour scheme number.
    if (ns != kAppearance || key != QStringLiteral("color-scheme")) return QDBusVariant(QString());
    return QDBusVariant(scheme);
  }
};

// A portal before version 2: Read only, with the value in a second variant.
class OldPortal : public QObject {
  Q_OBJECT
  Q_CLASSINFO("D-Bus Interface", "org.freedesktop.portal.Settings")
 public:
  uint scheme = 0;

 public Q_SLOTS:
  QDBusVariant Read(const QString &, const QString &) {
    // The inner variant is wrapped in a QVariant first. Passed directly to the QDBusVariant
    // constructor it would merely be copied, and the second layer would be lost.
    return QDBusVariant(QVariant::fromValue(QDBusVariant(scheme)));
  }
};

// Runs the event loop in turns of up to 20 ms, which is what lets D-Bus replies, signals and
// palette events arrive. The condition is asked once more at the end, so one met in the last turn
// still counts.
bool waitUntil(const std::function<bool()> &done, int ms = 3000) {
  QElapsedTimer t;
  t.start();
  while (!done() && t.elapsed() < ms) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  return done();
}

// The condition is never met, so events run for the full time. Used before checking that something
// did not happen.
void settle(int ms = 200) { waitUntil([] { return false; }, ms); }

QPalette windowPalette(QColor window) {
  QPalette p = QGuiApplication::palette();
  p.setColor(QPalette::Window, window);
  return p;
}

// Portal and client get separate connections to one private bus, so calls and signals travel
// between them as between two programs.
class SystemColorSchemeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    bus_ = std::make_unique<testing::PrivateSessionBus>(testing::currentTestRoot);
    ASSERT_FALSE(bus_->address().isEmpty()) << "dbus-daemon is needed";
    portalBus_ = std::make_unique<QDBusConnection>(QDBusConnection::connectToBus(bus_->address(), QStringLiteral("portal")));
    clientBus_ = std::make_unique<QDBusConnection>(QDBusConnection::connectToBus(bus_->address(), QStringLiteral("client")));
    ASSERT_TRUE(portalBus_->isConnected());
    ASSERT_TRUE(clientBus_->isConnected());
    // Whatever the machine has installed (a desktop portal answers within
    // the settle time on a fast machine), only the test's own portal may.
    EXPECT_EQ(clientBus_->interface()->activatableServiceNames().value(), QStringList{QStringLiteral("org.freedesktop.DBus")});
    // The palette belongs to the whole process, so it is kept here and put back in TearDown.
    palette_ = QGuiApplication::palette();
  }
  void TearDown() override {
    QGuiApplication::setPalette(palette_);
    // The handles go before the names are disconnected, since a QDBusConnection still held keeps
    // its connection open. The bus goes last, once nobody is connected to it.
    portalBus_.reset();
    clientBus_.reset();
    QDBusConnection::disconnectFromBus(QStringLiteral("portal"));
    QDBusConnection::disconnectFromBus(QStringLiteral("client"));
    bus_.reset();
  }

  void servePortal(QObject *portal) {
    // The object is in place before the name is taken, so whoever finds the name owned also finds
    // something to call. ExportAllSlots makes the Q_SLOTS callable over the bus.
    ASSERT_TRUE(portalBus_->registerObject(kPath, portal, QDBusConnection::ExportAllSlots));
    ASSERT_TRUE(portalBus_->registerService(QStringLiteral("org.freedesktop.portal.Desktop")));
  }
  // Builds the signal by hand and leaves the portal's own scheme as it was. A watcher that read
  // the portal again instead of using the value in the signal would get the old answer.
  void emitChange(const QString &ns, const QString &key, uint scheme) {
    QDBusMessage signal = QDBusMessage::createSignal(kPath, kInterface, QStringLiteral("SettingChanged"));
    signal << ns << key << QVariant::fromValue(QDBusVariant(scheme));
    ASSERT_TRUE(portalBus_->send(signal));
  }

  std::unique_ptr<testing::PrivateSessionBus> bus_;
  std::unique_ptr<QDBusConnection> portalBus_, clientBus_;
  QPalette palette_;
};

TEST_F(SystemColorSchemeTest, FollowsThePortalLive) {
  FakePortal portal;
  portal.scheme = 1;
  servePortal(&portal);
  // With a light palette, the dark value below can come from nowhere but the portal.
  QGuiApplication::setPalette(windowPalette(Qt::white));
  SystemColorScheme scheme(*clientBus_);
  int changes = 0;
  QObject::connect(&scheme.dark(), &ChangeNotifier::changed, [&] { ++changes; });
  // The answer arrives through the event loop, so the listener attached after construction still
  // sees light turn to dark as change 1.
  ASSERT_TRUE(waitUntil([&] { return scheme.portalScheme() == 1u; }));
  EXPECT_TRUE(scheme.dark().value()) << "the portal's preference beats the light palette";
  EXPECT_EQ(changes, 1);

  emitChange(kAppearance, QStringLiteral("color-scheme"), 2);
  ASSERT_TRUE(waitUntil([&] { return !scheme.dark().value(); }));
  EXPECT_EQ(changes, 2);

  // Other settings, and other namespaces' color-scheme, are not ours.
  emitChange(kAppearance, QStringLiteral("accent-color"), 1);
  // Both foreign signals carry 1, which would turn the scheme dark if it were taken for ours.
  emitChange(QStringLiteral("org.gnome.desktop.interface"), QStringLiteral("color-scheme"), 1);
  settle();
  EXPECT_FALSE(scheme.dark().value());

  emitChange(kAppearance, QStringLiteral("color-scheme"), 1);
  ASSERT_TRUE(waitUntil([&] { return scheme.dark().value(); }));
  // Three changes: the first answer, the switch to 2 and the switch back to 1. The foreign signals
  // added none.
  EXPECT_EQ(changes, 3);
  // "No preference": the palette decides again, and it is light.
  emitChange(kAppearance, QStringLiteral("color-scheme"), 0);
  ASSERT_TRUE(waitUntil([&] { return !scheme.dark().value(); }));
}

// This portal has no ReadOne, so the value has to be fetched through Read and taken out of two
// variants.
TEST_F(SystemColorSchemeTest, ReadsAPortalThatHasOnlyRead) {
  OldPortal portal;
  portal.scheme = 1;
  servePortal(&portal);
  QGuiApplication::setPalette(windowPalette(Qt::white));
  SystemColorScheme scheme(*clientBus_);
  ASSERT_TRUE(waitUntil([&] { return scheme.portalScheme() == 1u; }));
  EXPECT_TRUE(scheme.dark().value());
}

TEST_F(SystemColorSchemeTest, WithoutAPortalFollowsThePalette) {
  QGuiApplication::setPalette(windowPalette(QColor(0x20, 0x20, 0x24)));
  SystemColorScheme scheme(*clientBus_);
  // No events have run yet, so this value comes from the palette as seen in the constructor.
  EXPECT_TRUE(scheme.dark().value());
  settle();  // the portal call fails: nobody owns the name
  EXPECT_FALSE(scheme.portalScheme().has_value());

  int changes = 0;
  QObject::connect(&scheme.dark(), &ChangeNotifier::changed, [&] { ++changes; });
  // Each palette change is waited for before the next is made; set back to back, dark to light to
  // dark could pass without a visible change.
  QGuiApplication::setPalette(windowPalette(QColor(0xF4, 0xF4, 0xF4)));
  ASSERT_TRUE(waitUntil([&] { return !scheme.dark().value(); }));
  QGuiApplication::setPalette(windowPalette(QColor(0x10, 0x10, 0x10)));
  ASSERT_TRUE(waitUntil([&] { return scheme.dark().value(); }));
  EXPECT_EQ(changes, 2);
}

}  // namespace
}  // namespace frambo

#include "system_color_scheme_test.moc"
