// The notifications plug-in against a notification service of the test's
// own on a private session bus (run by tests/e2e/notifications_test.sh with
// FRAMBO_TEST_DBUS=1). The service, the file manager and a stranger that
// forges signals each have their own connection, so each has its own
// unique name.
#include "host/file_reveal.h"
#include "host/notifications_plugin.h"
#include "host/platform/dbus_notifications.h"
#include "tests/support/await.h"
#include "toolkit/channel/method_channel.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusContext>
#include <QDBusMessage>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTest>
#include <gtest/gtest.h>

namespace frambo {
namespace {

// One Notify call as it arrived. Notify fills it by position, so the fields must stay in the order
// of the method's arguments; only the last argument, the int, is left out.
struct Posted {
  QString appName;
  uint replacesId;
  QString appIcon;
  QString summary, body;
  QStringList actions;
  QVariantMap hints;
};

// Qt exports the public slots under the interface named in Q_CLASSINFO, so their names and
// argument types are the wire contract: a Notify with another signature would not reach this slot.
// QDBusContext gives a slot access to the call it is answering.
class FakeNotificationServer : public QObject, protected QDBusContext {
  Q_OBJECT
  Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")
 public:
  std::vector<Posted> posted;
  // Raised before use, so the first new notification gets 42 and the second 43. The tests emit
  // signals with these literal ids, so changing the start value breaks them.
  uint nextId = 41;
  // None: GetCapabilities answers with an error, as a service without it.
  std::optional<QStringList> capabilities = QStringList{QStringLiteral("actions"), QStringLiteral("body")};

 public Q_SLOTS:
  QStringList GetCapabilities() {
    // sendErrorReply marks the call as already answered, so the empty list returned below is not
    // sent as a second reply.
    if (!capabilities) sendErrorReply(QDBusError::UnknownMethod, QStringLiteral("no such method"));
    return capabilities.value_or(QStringList());
  }
  uint Notify(const QString &appName, uint replacesId, const QString &appIcon, const QString &summary,
              const QString &body, const QStringList &actions, const QVariantMap &hints, int) {
    posted.push_back({appName, replacesId, appIcon, summary, body, actions, hints});
    // A replacement keeps the id it names and leaves nextId alone: post, post, replace 42 gives
    // 42, 43, 42.
    return replacesId ? replacesId : ++nextId;
  }
};

class FakeFileManager : public QObject {
  Q_OBJECT
  Q_CLASSINFO("D-Bus Interface", "org.freedesktop.FileManager1")
 public:
  QStringList shown;

 public Q_SLOTS:
  // Appends one entry for each URI, so the size of shown grows with every request and a repeated
  // request for the same file is still visible.
  void ShowItems(const QStringList &uris, const QString &) { shown << uris; }
};

// Runs the event loop instead of sleeping, because the fake services live on this same thread and
// could not answer while it is blocked. The condition is tested once more after the deadline, so
// the result is its state at the end.
bool waitUntil(const std::function<bool()> &done, int ms = 3000) {
  QElapsedTimer t;
  t.start();
  while (!done() && t.elapsed() < ms) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  return done();
}

// Always runs for the full time. It is for checks that something did not happen, where there is no
// condition to wait for.
void settle(int ms = 200) {
  QElapsedTimer t;
  t.start();
  while (t.elapsed() < ms) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
}

// Puts both fake services on the bus for each test. The notification service and the file manager
// share server_, so signals from it come from the real owner of the name, while stranger_ owns no
// name at all.
class LiveDBus : public ::testing::Test {
 protected:
  void SetUp() override {
    // Skipping here keeps the test body from running, but TearDown still runs, so it has to cope
    // with names and objects that were never registered.
    if (qEnvironmentVariable("FRAMBO_TEST_DBUS") != QLatin1String("1")) GTEST_SKIP() << "needs a private bus";
    // Each object is registered before its name, so a client that sees the name owned also finds
    // the object behind it.
    ASSERT_TRUE(server_.registerObject(QStringLiteral("/org/freedesktop/Notifications"), &notifications,
                                       QDBusConnection::ExportAllSlots));
    ASSERT_TRUE(server_.registerService(QStringLiteral("org.freedesktop.Notifications")));
    ASSERT_TRUE(server_.registerObject(QStringLiteral("/org/freedesktop/FileManager1"), &files,
                                       QDBusConnection::ExportAllSlots));
    ASSERT_TRUE(server_.registerService(QStringLiteral("org.freedesktop.FileManager1")));
  }
  void TearDown() override {
    // The named connections outlive the fixture, so the names would stay taken if they were not
    // given back here. One test also calls this by hand to remove the services, after which it
    // runs a second time and finds nothing to remove.
    server_.unregisterService(QStringLiteral("org.freedesktop.Notifications"));
    server_.unregisterService(QStringLiteral("org.freedesktop.FileManager1"));
    server_.unregisterObject(QStringLiteral("/org/freedesktop/Notifications"));
    server_.unregisterObject(QStringLiteral("/org/freedesktop/FileManager1"));
  }

  // Sends a signal whose second argument takes its D-Bus type from the value inside the variant: a
  // string for ActionInvoked, an unsigned integer for NotificationClosed. The bus itself stamps
  // the sender's unique name, so the connection passed in decides whether the signal is genuine or
  // forged.
  static void emitFrom(QDBusConnection &bus, const char *name, uint id, const QVariant &second) {
    QDBusMessage signal = QDBusMessage::createSignal(QStringLiteral("/org/freedesktop/Notifications"),
                                                     QStringLiteral("org.freedesktop.Notifications"),
                                                     QString::fromLatin1(name));
    signal << id << second;
    bus.send(signal);
  }

  FakeNotificationServer notifications;
  FakeFileManager files;
  // The two connection names must differ: connectToBus hands back the existing connection for a
  // name already in use, and then the stranger would have the server's unique name.
  QDBusConnection server_ = QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("server"));
  QDBusConnection stranger_ = QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("stranger"));
};

TEST_F(LiveDBus, NotifyCarriesTextsSoundHintsAndTheDefaultActionAndReplacesById) {
  DBusNotificationCenter center;
  QStringList errors;
  // The values are tag, title, body and sound, in that order; a fifth, the label of the button, is
  // left out here.
  center.post({QStringLiteral("frambo.update"), QStringLiteral("New"), QStringLiteral("1.2"), true},
              [&](const QString &e) { errors << e; });
  center.post({QStringLiteral("frambo.saved"), QStringLiteral("Saved"), QStringLiteral("/x"), false},
              [&](const QString &e) { errors << e; });
  // Both replies must be in before the tag is posted again, since the id to replace is known only
  // from the first reply.
  ASSERT_TRUE(waitUntil([&] { return errors.size() == 2; }));
  center.post({QStringLiteral("frambo.update"), QStringLiteral("Newer"), QString(), true},
              [&](const QString &e) { errors << e; });
  ASSERT_TRUE(waitUntil([&] { return errors.size() == 3; }));
  // An empty error string means the post succeeded, so three empty strings are three successes.
  EXPECT_EQ(errors, (QStringList{QString(), QString(), QString()}));
  ASSERT_EQ(notifications.posted.size(), 3u);
  const Posted &loud = notifications.posted[0], &quiet = notifications.posted[1], &again = notifications.posted[2];
  EXPECT_EQ(loud.summary, QStringLiteral("New"));
  EXPECT_EQ(loud.body, QStringLiteral("1.2"));
  EXPECT_EQ(loud.replacesId, 0u);
  EXPECT_EQ(loud.actions.value(0), QStringLiteral("default"));
  EXPECT_TRUE(loud.hints.contains(QStringLiteral("sound-name")));
  EXPECT_FALSE(loud.hints.contains(QStringLiteral("suppress-sound")));
  // Compared as a variant, so the hint has to carry the boolean true, not merely be present.
  EXPECT_EQ(quiet.hints.value(QStringLiteral("suppress-sound")), QVariant(true));
  EXPECT_FALSE(quiet.hints.contains(QStringLiteral("sound-name")));
  EXPECT_EQ(again.replacesId, 42u) << "the same tag replaces the notification the service gave id 42";
  for (const Posted &p : notifications.posted) {
    EXPECT_EQ(p.appName, QStringLiteral("Frambo"));
    EXPECT_EQ(p.appIcon, QStringLiteral("app.frambo.Frambo")) << "the icon the desktop entry names";
    EXPECT_EQ(p.hints.value(QStringLiteral("desktop-entry")), QVariant(QStringLiteral("app.frambo.Frambo")));
  }
}

// A labelled button beside "default" where the service shows actions (some
// show only labelled ones, as buttons); none where it shows no actions or
// the notification has no label.
TEST_F(LiveDBus, TheLabelledButtonGoesBesideTheDefaultActionWhereTheServiceShowsActions) {
  const QString label = QStringLiteral("Show in folder");
  // Actions travel as a flat list of key and label pairs. This is one pair, "default" with an
  // empty label; adding "open" and its label makes a list of four.
  const QStringList plain{QStringLiteral("default"), QString()};
  const struct {
    const char *name;
    std::optional<QStringList> capabilities;
    QString action;
    QStringList actions;
  } cases[] = {
      {"actions shown", QStringList{QStringLiteral("actions")}, label, plain + QStringList{QStringLiteral("open"), label}},
      {"no actions", QStringList{QStringLiteral("body")}, label, plain},
      {"no capabilities", std::nullopt, label, plain},
      {"no label", QStringList{QStringLiteral("actions")}, QString(), plain},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    notifications.capabilities = c.capabilities;
    notifications.posted.clear();
    // A new center for each case, so nothing learned from the previous capabilities or ids carries
    // over.
    DBusNotificationCenter center;
    bool done = false;
    center.post({QStringLiteral("frambo.saved"), QStringLiteral("Saved"), QStringLiteral("/x"), false, c.action},
                [&](const QString &) { done = true; });
    ASSERT_TRUE(waitUntil([&] { return done; }));
    ASSERT_EQ(notifications.posted.size(), 1u);
    EXPECT_EQ(notifications.posted[0].actions, c.actions);
  }
}

// A version from the manifest or a file's path may hold markup; a service
// that renders markup gets it as entities, one that does not gets it as is.
TEST_F(LiveDBus, TheBodyIsEscapedExactlyWhereTheServiceRendersMarkup) {
  const QString body = QStringLiteral("<a href=\"https://x.example\">2.0</a> & /tmp/<b>.png");
  // Only the angle brackets and the ampersand change; the quotation marks stay. So "&
  // /tmp/<b>.png" becomes "&amp; /tmp/&lt;b&gt;.png".
  const QString escaped =
      QStringLiteral("&lt;a href=\"https://x.example\"&gt;2.0&lt;/a&gt; &amp; /tmp/&lt;b&gt;.png");
  const struct {
    const char *what;
    std::optional<QStringList> capabilities;
    QString shown;
  } cases[] = {
      {"renders markup", QStringList{QStringLiteral("body"), QStringLiteral("body-markup")}, escaped},
      {"plain text only", QStringList{QStringLiteral("body"), QStringLiteral("actions")}, body},
      {"does not say", std::nullopt, escaped},
  };
  // One center serves all three cases, so the second passes only if the capabilities are not kept
  // from the first. A service that does not answer is treated as one that renders markup, whereas
  // for buttons the same silence counts as not showing them.
  DBusNotificationCenter center;
  for (const auto &c : cases) {
    notifications.capabilities = c.capabilities;
    notifications.posted.clear();
    // Success is reported as an empty string, so the start value has to be something else to tell
    // an answer from no answer yet.
    QString error = QStringLiteral("unanswered");
    center.post({QStringLiteral("frambo.saved"), QStringLiteral("<i>Saved</i>"), body, false},
                [&](const QString &e) { error = e; });
    ASSERT_TRUE(waitUntil([&] { return error != QLatin1String("unanswered"); })) << c.what;
    EXPECT_EQ(error, QString()) << c.what;
    ASSERT_EQ(notifications.posted.size(), 1u) << c.what;
    EXPECT_EQ(notifications.posted[0].body, c.shown) << c.what;
    EXPECT_EQ(notifications.posted[0].summary, QStringLiteral("<i>Saved</i>")) << "the summary is never markup";
  }
}

TEST_F(LiveDBus, OnlyTheOwnerSignalsForOurIdsArePassedOn) {
  DBusNotificationCenter center;
  QStringList responses;
  // The handler receives the tag, not the service's id, and whether the action key was "default".
  // The suffix records both facts in one string, so the final comparison checks order as well.
  center.setResponseHandler([&](const QString &tag, bool isDefault) {
    responses << tag + (isDefault ? QStringLiteral(":default") : QStringLiteral(":other"));
  });
  bool posted = false;
  center.post({QStringLiteral("frambo.update"), {}, {}, true}, [&](const QString &) { posted = true; });
  // The id 42 comes with the reply to Notify, so signals sent earlier could not be matched to the
  // tag.
  ASSERT_TRUE(waitUntil([&] { return posted; }));
  // The id and the action are right here; only the sender's unique name sets this signal apart
  // from a genuine one.
  emitFrom(stranger_, "ActionInvoked", 42, QStringLiteral("default"));  // forged
  // The reverse case: the sender is the owner, but id 7 was never given to this center.
  emitFrom(server_, "ActionInvoked", 7, QStringLiteral("default"));     // not ours
  emitFrom(server_, "ActionInvoked", 42, QStringLiteral("other"));
  emitFrom(server_, "ActionInvoked", 42, QStringLiteral("default"));
  // Closing drops the id, which is why the same click sent right after it yields no response. The
  // signals from server_ arrive in the order they were sent.
  emitFrom(server_, "NotificationClosed", 42, 2u);
  emitFrom(server_, "ActionInvoked", 42, QStringLiteral("default"));  // closed: forgotten
  // Three of the signals must have no effect, so the test waits out the whole time before it
  // compares.
  settle(500);
  EXPECT_EQ(responses, (QStringList{QStringLiteral("frambo.update:other"), QStringLiteral("frambo.update:default")}));
}

TEST_F(LiveDBus, NoServiceMeansShowAnswersFalse) {
  // Takes both names off the bus, so the post finds no owner to call.
  TearDown();
  DBusNotificationCenter center;
  QString error;
  bool done = false;
  center.post({QStringLiteral("frambo.update"), {}, {}, true}, [&](const QString &e) {
    error = e;
    done = true;
  });
  // Longer than the usual 25 second default timeout of a D-Bus call, so a call that ends only by
  // timing out is still seen to answer.
  ASSERT_TRUE(waitUntil([&] { return done; }, 30000));
  EXPECT_FALSE(error.isEmpty());
}

// The whole path: the application side calls "show" over the channel, the
// service reports a click, the file manager is asked to show the file.
TEST_F(LiveDBus, SavedClickRevealsThroughTheFileManagerAndOtherClicksReachTheApplication) {
  // Sets up the host's end of the channel, which has to exist before the application side calls
  // "show".
  registerNotificationsChannel();
  const MethodChannel app(QStringLiteral("frambo/notifications"), ChannelSide::App);
  std::vector<ChannelValue> clicked;
  app.setMethodCallHandler([&](const MethodCall &call, const MethodResult &result) {
    if (call.method == QLatin1String("clicked")) clicked.push_back(call.arguments);
    // Every call is answered, whatever its method, so the host's side is not left waiting for a
    // reply.
    result.success();
  });
  const ChannelValue saved = ChannelValue::Map{
      {"id", "saved"}, {"payload", "/tmp/a b.png"}, {"sound", false}, {"action", "Show in folder"}};
  // Awaiting each show before the next fixes the ids: "saved" becomes 42 and "update" becomes 43,
  // which the signals below rely on.
  EXPECT_EQ(testing::await(app.invokeMethod(QStringLiteral("show"), saved)), ChannelValue(true));
  const ChannelValue update = ChannelValue::Map{{"id", "update"}, {"payload", "2.0"}};
  EXPECT_EQ(testing::await(app.invokeMethod(QStringLiteral("show"), update)), ChannelValue(true));
  ASSERT_EQ(notifications.posted.size(), 2u);

  emitFrom(server_, "ActionInvoked", 42, QStringLiteral("default"));
  ASSERT_TRUE(waitUntil([&] { return !files.shown.isEmpty(); }));
  // The plain path comes out as a file URI with the space encoded as %20.
  EXPECT_EQ(files.shown, QStringList{QStringLiteral("file:///tmp/a%20b.png")});
  // The labelled button does what the click does.
  emitFrom(server_, "ActionInvoked", 42, QStringLiteral("open"));
  // The same URI is appended a second time, so a size of 2 shows that the "open" key had its own
  // effect.
  ASSERT_TRUE(waitUntil([&] { return files.shown.size() == 2; }));
  emitFrom(server_, "ActionInvoked", 43, QStringLiteral("default"));
  ASSERT_TRUE(waitUntil([&] { return !clicked.empty(); }));
  // Leaves time for a stray "clicked" call from the two clicks on "saved"; with none, the one
  // entry must be that of "update".
  settle();
  ASSERT_EQ(clicked.size(), 1u);
  EXPECT_EQ(clicked[0], ChannelValue(ChannelValue::Map{{"id", "update"}, {"payload", "2.0"}}));
  // The handler refers to clicked, which is destroyed before app because it was declared later, so
  // the handler is removed first.
  app.setMethodCallHandler({});
}

}  // namespace
}  // namespace frambo

#include "notifications_dbus_test.moc"
