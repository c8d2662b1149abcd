/*
 * Drives the updater plugin through its channel methods, with a fake controller in place of a real
 * updater. A plugin gets its controller from a factory passed to the constructor, and start()
 * decides whether the channel is available. The tests cover no factory, a controller that starts
 * and one that fails, and compare both the replies and the log lines.
 */
#include "host/updater_plugin.h"
#include "toolkit/core/debug_print.h"

#include <gtest/gtest.h>

namespace frambo {
namespace {

// A controller whose answers the test sets. An empty startError means that starting succeeded, and
// `checks` counts the update checks that got through.
struct FakeController : UpdaterController {
  QString startError;
  bool canCheck = true;
  int checks = 0;
  std::optional<QString> feed;
  QString startUpdater() override { return startError; }
  bool canCheckForUpdates() const override { return canCheck; }
  std::optional<QString> feedUrl() const override { return feed; }
  void checkForUpdates() override { ++checks; }
};

class UpdaterTest : public ::testing::Test {
 protected:
  QStringList lines;
  DebugPrintHook previous;
  void SetUp() override {
    // Collects the log lines of the test. The replaced hook is kept and put back in TearDown,
    // because this one captures the fixture and must not outlive it.
    previous = setDebugPrintHook([this](const QString &line) { lines << line; });
  }
  void TearDown() override { setDebugPrintHook(previous); }

  // Sends one method call and returns its reply. The callback writes to a local, so the plugin has
  // to answer before handle() returns; a missing answer fails the test and gives a placeholder
  // value.
  static HostReply call(UpdaterPlugin &plugin, const char *method, const ChannelValue &args = {}) {
    std::optional<HostReply> answer;
    plugin.handle(QString::fromLatin1(method), args, [&](const HostReply &r) { answer = r; });
    EXPECT_TRUE(answer) << method;
    return answer.value_or(HostReply::of(QStringLiteral("unanswered")));
  }
};

TEST_F(UpdaterTest, WithoutTheFrameworkTheChannelAnswersUnavailable) {
  UpdaterPlugin plugin;
  plugin.start();
  EXPECT_EQ(lines, QStringList{QStringLiteral("[Installer] framework not bundled (App Store build) - in-app update off")});
  EXPECT_EQ(call(plugin, "isAvailable").value, ChannelValue(false));
  const HostReply check = call(plugin, "checkForUpdates");
  EXPECT_EQ(check.kind, HostReply::Kind::Error);
  EXPECT_EQ(check.code, QStringLiteral("unavailable"));
  EXPECT_EQ(check.message, QStringLiteral("Installer updater is not available"));
  // Accepted with a null value even without an updater, unlike checkForUpdates, which returns an
  // error.
  const HostReply beta = call(plugin, "setBetaChannel", true);
  EXPECT_EQ(beta.kind, HostReply::Kind::Value);
  EXPECT_TRUE(beta.value.isNull());
  EXPECT_EQ(plugin.channelDelegate(), nullptr);
  // Method names are case-sensitive.
  EXPECT_EQ(call(plugin, "IsAvailable").kind, HostReply::Kind::NotImplemented);
}

TEST_F(UpdaterTest, RegisteringTheRealChannelLogsThatNothingIsAvailable) {
  registerUpdaterChannel();
  // The second registration adds no log lines: the two expected below come from the first.
  registerUpdaterChannel();
  EXPECT_EQ(lines, (QStringList{QStringLiteral("[Installer] framework not bundled (App Store build) - in-app update off"),
                                QStringLiteral("[Installer] channel registered, available=0")}));
}

TEST_F(UpdaterTest, AStartedUpdaterChecksAfterActivatingAndOnlyWhenItCan) {
  // Borrowed pointer: the plugin is handed the controller by the factory, so this is used only
  // while `plugin` lives.
  FakeController *controller = nullptr;
  std::vector<std::string> order;
  UpdaterPlugin plugin(
      [&](UpdaterChannelDelegate *) {
        auto c = std::make_unique<FakeController>();
        c->feed = QStringLiteral("https://example.invalid/feed.xml");
        controller = c.get();
        return c;
      },
      [&] { order.push_back("activate"); });
  plugin.start();
  EXPECT_EQ(lines.value(0), QStringLiteral("[Installer] updater started, feed=https://example.invalid/feed.xml"));
  EXPECT_EQ(call(plugin, "isAvailable").value, ChannelValue(true));
  EXPECT_TRUE(call(plugin, "checkForUpdates").value.isNull());
  EXPECT_EQ(controller->checks, 1);
  EXPECT_EQ(order, std::vector<std::string>{"activate"});
  // Availability is asked again on each check. The call is now refused with "unavailable", and the
  // count stays at 1.
  controller->canCheck = false;  // busy with a check of its own
  EXPECT_EQ(call(plugin, "checkForUpdates").code, QStringLiteral("unavailable"));
  EXPECT_EQ(controller->checks, 1);
}

TEST_F(UpdaterTest, BetaChannelFollowsOnlyABareBoolean) {
  UpdaterPlugin plugin([](UpdaterChannelDelegate *) { return std::make_unique<FakeController>(); });
  plugin.start();
  ASSERT_NE(plugin.channelDelegate(), nullptr);
  // A true comes before each of the other values, so an empty channel set proves that the value
  // switched beta off, not that it was never on. The string "true" and a map holding true both
  // count as off.
  const struct {
    ChannelValue arg;
    bool beta;
  } cases[] = {{true, true}, {"true", false}, {true, true}, {ChannelValue::Map{{"enabled", true}}, false},
               {true, true}, {ChannelValue(), false}};
  for (const auto &c : cases) {
    call(plugin, "setBetaChannel", c.arg);
    EXPECT_EQ(plugin.channelDelegate()->allowedChannels(),
              c.beta ? QSet<QString>{QStringLiteral("beta")} : QSet<QString>{})
        << c.arg.debugString().toStdString();
  }
}

TEST_F(UpdaterTest, AnUpdaterThatFailsToStartLeavesTheChannelUnavailable) {
  UpdaterPlugin plugin([](UpdaterChannelDelegate *) {
    auto c = std::make_unique<FakeController>();
    c->startError = QStringLiteral("no feed");
    return c;
  });
  plugin.start();
  EXPECT_EQ(lines, QStringList{QStringLiteral("[Installer] updater.start failed: no feed - in-app update off")});
  EXPECT_EQ(call(plugin, "isAvailable").value, ChannelValue(false));
  // A failed start also drops the delegate, leaving the same state as a plugin without a factory.
  EXPECT_EQ(plugin.channelDelegate(), nullptr);
}

}  // namespace
}  // namespace frambo
