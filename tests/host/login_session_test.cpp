// Whether the session starts login items: from the desktop's name and the
// user manager's autostart target, asked over a real bus of the test's own.
#include "host/login_session.h"

#include "tests/support/private_session_bus.h"
#include "tests/support/test_env.h"

#include <QDBusConnection>
#include <QProcess>
#include <gtest/gtest.h>

namespace frambo {
namespace {

using Target = AutostartTarget;

TEST(LoginSession, LoginItemsRunWhereADesktopOrTheUserManagerStartsThem) {
  struct Case {
    const char *desktop;
    bool wayland;
    Target target;
    bool runs;
  };
  const Case cases[] = {
      {"GNOME", true, Target::unknown, true},         {"ubuntu:GNOME", true, Target::notStarted, true},
      {"KDE", true, Target::unknown, true},           {"XFCE", false, Target::unknown, true},
      {"X-Cinnamon", false, Target::unknown, true},   {"MATE", false, Target::notStarted, true},
      {"LXQt", true, Target::unknown, true},          {"Budgie:GNOME", false, Target::unknown, true},
      {"sway", true, Target::unknown, false},         {"sway", true, Target::notStarted, false},
      {"Hyprland", true, Target::unknown, false},     {"labwc:wlroots", true, Target::unknown, false},
      {"i3", false, Target::unknown, false},          {"", true, Target::unknown, false},
      // The session's manager started the autostart target: its units run
      // the entries, whatever the compositor.
      {"sway", true, Target::started, true},          {"", true, Target::started, true},
      // Nothing named on X11: it cannot be told, and keeps the entry.
      {"", false, Target::unknown, true},             {"", false, Target::notStarted, true},
  };
  for (const Case &c : cases) {
    const LoginItemSupport support = loginItemSupportOf(QString::fromLatin1(c.desktop), c.wayland, c.target);
    EXPECT_EQ(support.runs, c.runs) << c.desktop << " wayland " << c.wayland << " target " << int(c.target);
    EXPECT_EQ(support.whyNot.isEmpty(), c.runs) << c.desktop;
  }
  const QString why = loginItemSupportOf(QStringLiteral("sway"), true, Target::notStarted).whyNot;
  EXPECT_TRUE(why.contains(u"sway") && why.contains(u"xdg-desktop-autostart.target")) << why.toStdString();
}

class FakeEntry : public LoginItem {
 public:
  bool enabled = true;
  QList<bool> calls;
  bool isEnabled() override { return enabled; }
  std::optional<QString> setEnabled(bool on) override {
    calls.append(on);
    enabled = on;
    return std::nullopt;
  }
};

TEST(LoginSession, WhereNoneRunTheItemIsOffAndRefusesToSwitchOn) {
  FakeEntry entry;
  SessionLoginItem none(entry, {.runs = false, .whyNot = QStringLiteral("starts none")});
  // An entry left from another desktop does not make it on here.
  EXPECT_FALSE(none.isEnabled());
  EXPECT_EQ(none.setEnabled(true), std::optional<QString>(QStringLiteral("starts none")));
  EXPECT_TRUE(entry.calls.isEmpty()) << "nothing written";
  // Off still takes that entry away.
  EXPECT_EQ(none.setEnabled(false), std::nullopt);
  EXPECT_EQ(entry.calls, QList<bool>{false});

  SessionLoginItem runs(entry, {});
  EXPECT_EQ(runs.setEnabled(true), std::nullopt);
  EXPECT_TRUE(runs.isEnabled());
}

// The real probe against a stand-in for the user manager.
TEST(LoginSession, TheUserManagerIsAskedForItsAutostartTarget) {
  testing::PrivateSessionBus bus(testing::currentTestRoot);
  ASSERT_FALSE(bus.address().isEmpty()) << "dbus-daemon is needed";
  const QString name = QStringLiteral("login-session-test");
  {
    const QDBusConnection connection = QDBusConnection::connectToBus(bus.address(), name);
    ASSERT_TRUE(connection.isConnected());
    // Nobody owns the manager's name: no answer, and nothing started.
    EXPECT_EQ(autostartTargetOf(connection), Target::unknown);
    const std::pair<const char *, Target> cases[] = {
        {"active", Target::started},     {"activating", Target::started}, {"inactive", Target::notStarted},
        {"failed", Target::notStarted},  {"absent", Target::notStarted},
    };
    for (const auto &[state, want] : cases) {
      QProcess manager;
      QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
      env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), bus.address());
      manager.setProcessEnvironment(env);
      manager.setProcessChannelMode(QProcess::ForwardedErrorChannel);
      manager.start(QStringLiteral("/usr/bin/python3"), {QStringLiteral(FRAMBO_SYSTEMD_STAND_IN), QString::fromLatin1(state)});
      QByteArray said;
      while (!said.contains("ready") && manager.waitForReadyRead(30000)) said += manager.readAll();
      ASSERT_TRUE(said.contains("ready")) << "the stand-in did not start";
      EXPECT_EQ(autostartTargetOf(connection, 10000), want) << state;
      manager.kill();
      manager.waitForFinished();
    }
  }
  QDBusConnection::disconnectFromBus(name);
}

}  // namespace
}  // namespace frambo
