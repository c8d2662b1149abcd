/*
 * Drives the notifications plug-in directly, with no bus and no channel: a fake center records
 * what is posted and a fake reveal records which paths are to be shown. A test sends "show"
 * through the plug-in's handle and checks the request and the reply, then plays the user's click
 * by calling the response handler that the plug-in gave to the center. The click ends either in
 * the fake reveal or in the click sender, which stands for the application. Everything runs
 * synchronously, so results can be checked on the next line.
 */
#include "host/notifications_plugin.h"

#include <gtest/gtest.h>

namespace frambo {
namespace {

// Answers each post before post returns, which is what lets call() below expect its reply without
// an event loop.
class FakeCenter : public NotificationCenter {
 public:
  std::vector<NotificationRequest> posted;
  // Passed to every done callback as it is; empty means the post succeeded.
  QString failure;
  // The plug-in's own handler, kept so that a test can report a click by tag.
  ResponseHandler respond;
  void post(const NotificationRequest &request, PostDone done) override {
    posted.push_back(request);
    done(failure);
  }
  void setResponseHandler(ResponseHandler handler) override { respond = std::move(handler); }
};

class FakeReveal : public FileReveal {
 public:
  QStringList revealed;
  void reveal(const QString &path) override { revealed << path; }
};

class NotificationsTest : public ::testing::Test {
 protected:
  FakeCenter center;
  FakeReveal reveal;
  // Declared after the two fakes because it holds pointers to them: it is built after they exist
  // and destroyed before they go.
  NotificationsPlugin plugin{&center, &reveal};
  std::vector<ChannelValue::Map> clicks;

  void SetUp() override {
    plugin.setClickSender([this](const ChannelValue::Map &args) { clicks.push_back(args); });
  }
  // Runs one method and returns its reply, checking that there is exactly one, given before handle
  // returns. The ASSERT inside the callback leaves only the callback, so on a second answer the
  // first is the one returned.
  HostReply call(const QString &method, const ChannelValue &args = {}) {
    std::optional<HostReply> answer;
    plugin.handle(method, args, [&](const HostReply &r) {
      ASSERT_FALSE(answer) << "answered twice";
      answer = r;
    });
    EXPECT_TRUE(answer) << "not answered";
    // A missing answer becomes an error reply, so the test fails with a message instead of reading
    // an empty optional.
    return answer.value_or(HostReply::error(QStringLiteral("none")));
  }
};

TEST_F(NotificationsTest, ShowReadsArgumentsWithTheirDefaults) {
  struct Case {
    const char *name;
    ChannelValue args;
    QString tag, title, body;
    bool sound;
  };
  const ChannelValue::Map typed{{"title", "Saved"}, {"body", "/tmp/x.png"}, {"id", "saved"}, {"sound", false}};
  // The string "false" is not a boolean, so sound falls back to true; the list given as id falls
  // back to "update".
  const ChannelValue::Map wrongKinds{{"title", 3}, {"body", true}, {"id", ChannelValue::List{}}, {"sound", "false"}};
  const Case cases[] = {
      {"no arguments", {}, "frambo.update", "", "", true},
      {"a list is an empty map", ChannelValue::List{"x"}, "frambo.update", "", "", true},
      {"typed", typed, "frambo.saved", "Saved", "/tmp/x.png", false},
      {"wrong kinds fall back", wrongKinds, "frambo.update", "", "", true},
  };
  for (const Case &c : cases) {
    center.posted.clear();
    const HostReply reply = call(QStringLiteral("show"), c.args);
    ASSERT_EQ(center.posted.size(), 1u) << c.name;
    const NotificationRequest &r = center.posted.front();
    EXPECT_EQ(r.tag, c.tag) << c.name;
    EXPECT_EQ(r.title, c.title) << c.name;
    EXPECT_EQ(r.body, c.body) << c.name;
    EXPECT_EQ(r.sound, c.sound) << c.name;
    EXPECT_EQ(reply.kind, HostReply::Kind::Value) << c.name;
    EXPECT_EQ(reply.value, ChannelValue(true)) << c.name;
  }
}

TEST_F(NotificationsTest, FailedPostAnswersFalseAndOtherMethodsAreNotImplemented) {
  center.failure = QStringLiteral("no server");
  // A failed post is still an ordinary reply holding false, not an error.
  EXPECT_EQ(call(QStringLiteral("show")).value, ChannelValue(false));
  // Method names are matched exactly, so a capital letter is enough to miss. "clicked" is a call
  // the host makes to the application, not one it accepts.
  for (const char *name : {"Show", "clicked", ""}) {
    center.posted.clear();
    EXPECT_EQ(call(QString::fromUtf8(name)).kind, HostReply::Kind::NotImplemented) << name;
    EXPECT_TRUE(center.posted.empty()) << name;
  }
}

TEST_F(NotificationsTest, SavedClickWithPayloadRevealsTheFileAndSendsNothing) {
  call(QStringLiteral("show"), ChannelValue::Map{{"id", "saved"}, {"payload", "/tmp/a b.png"}});
  // The tag is the id from "show" with "frambo." in front.
  center.respond(QStringLiteral("frambo.saved"), true);
  EXPECT_EQ(reveal.revealed, QStringList{QStringLiteral("/tmp/a b.png")});
  EXPECT_TRUE(clicks.empty());
}

TEST_F(NotificationsTest, OtherClicksGoBackToTheApplication) {
  // A payload that is not a string is dropped, so this "saved" has no file to reveal and its click
  // goes to the application with the id alone.
  call(QStringLiteral("show"), ChannelValue::Map{{"id", "saved"}, {"payload", 7}});
  call(QStringLiteral("show"), ChannelValue::Map{{"id", "update"}, {"payload", "1.2.0"}});
  center.respond(QStringLiteral("frambo.saved"), true);
  center.respond(QStringLiteral("frambo.update"), true);
  center.respond(QStringLiteral("frambo.unknown"), true);
  ASSERT_EQ(clicks.size(), 3u);
  EXPECT_EQ(clicks[0], (ChannelValue::Map{{"id", "saved"}}));
  EXPECT_EQ(clicks[1], (ChannelValue::Map{{"id", "update"}, {"payload", "1.2.0"}}));
  // A tag with no known id is reported as "update", without a payload.
  EXPECT_EQ(clicks[2], (ChannelValue::Map{{"id", "update"}}));
  EXPECT_TRUE(reveal.revealed.empty());
}

TEST_F(NotificationsTest, ALaterShowOfTheSameIdReplacesItsPayload) {
  call(QStringLiteral("show"), ChannelValue::Map{{"id", "update"}, {"payload", "1.0"}});
  // A show without a payload clears the old one, so "1.0" does not turn up in the click.
  call(QStringLiteral("show"), ChannelValue::Map{{"id", "update"}});
  center.respond(QStringLiteral("frambo.update"), true);
  ASSERT_EQ(clicks.size(), 1u);
  EXPECT_EQ(clicks[0], (ChannelValue::Map{{"id", "update"}}));
}

TEST_F(NotificationsTest, EveryResponseSetsLastResponseAtButOnlyTheDefaultActionActs) {
  // Before the first response the time must lie far in the past. A null QDateTime passes as well,
  // since the year of its invalid date is 0.
  EXPECT_LT(plugin.lastResponseAt().date().year(), 2000);
  call(QStringLiteral("show"), ChannelValue::Map{{"id", "saved"}, {"payload", "/tmp/x.png"}});
  const QDateTime before = QDateTime::currentDateTimeUtc();
  center.respond(QStringLiteral("frambo.saved"), false);
  // Not strictly greater, because both times may fall in the same millisecond.
  EXPECT_GE(plugin.lastResponseAt(), before);
  EXPECT_TRUE(reveal.revealed.empty());
  EXPECT_TRUE(clicks.empty());
}

TEST(NotificationsWithoutChannel, ClicksAreHandledButNothingIsSent) {
  FakeCenter center;
  FakeReveal reveal;
  // No click sender is set here, so the click on "update" below has nowhere to go and must simply
  // pass without effect.
  NotificationsPlugin plugin(&center, &reveal);
  plugin.handle(QStringLiteral("show"), ChannelValue::Map{{"id", "saved"}, {"payload", "/p"}}, [](const HostReply &) {});
  center.respond(QStringLiteral("frambo.saved"), true);
  center.respond(QStringLiteral("frambo.update"), true);
  EXPECT_EQ(reveal.revealed, QStringList{QStringLiteral("/p")});
}

}  // namespace
}  // namespace frambo
