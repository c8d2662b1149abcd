// The portal's Request/Response protocol against a portal of the test's own
// on a private bus. The portal runs on a thread of its own, so that a
// client blocked in a call is answered too; each call carries a script of
// what the portal does, in order: "reply" (the method's reply, with the
// request's path), "answer N" (the Response with code N), "wait MS",
// "path P" (the reply names P instead, as portals before the handle token
// did, and the answer comes there), "error".
#include "host/platform/portal/portal_request.h"
#include "tests/support/await.h"
#include "tests/support/private_session_bus.h"
#include "tests/support/test_env.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusContext>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QElapsedTimer>
#include <QMutex>
#include <QRegularExpression>
#include <QThread>
#include <QTimer>
#include <functional>
#include <list>
#include <gtest/gtest.h>
#include <memory>

namespace frambo {
namespace {

using namespace std::chrono_literals;

// Has to equal the interface in FakePortal's Q_CLASSINFO, which needs a literal and so cannot use
// this constant.
const QString kAsk = QStringLiteral("org.frambo.test.Portal");

// Plays the script that comes with each call. Its slots and timers run on the portal's thread
// while the test reads closed() and tokens() from its own, so those two lists are guarded by the
// mutex and handed out as copies.
class FakePortal : public QObject, protected QDBusContext {
  Q_OBJECT
  Q_CLASSINFO("D-Bus Interface", "org.frambo.test.Portal")
 public:
  explicit FakePortal(QDBusConnection bus) : bus_(std::move(bus)) {}

  QStringList closed() const {
    QMutexLocker lock(&mutex_);
    return closed_;
  }
  QStringList tokens() const {
    QMutexLocker lock(&mutex_);
    return tokens_;
  }
  // On the portal's thread.
  void respond(const QString &path, uint code) {
    QDBusMessage signal = QDBusMessage::createSignal(path, QStringLiteral("org.freedesktop.portal.Request"),
                                                     QStringLiteral("Response"));
    signal << code << QVariantMap{{QStringLiteral("uri"), QStringLiteral("file:///shot-%1.png").arg(code)}};
    bus_.send(signal);
  }

 public Q_SLOTS:
  // Starts the script and leaves the reply to it. The request's path is built from the caller's
  // unique name and its token, just as the client does, so both sides arrive at the same path
  // without exchanging it.
  QDBusObjectPath Ask(const QString &script, const QVariantMap &options) {
    const QString token = options.value(QStringLiteral("handle_token")).toString();
    {
      // The token is noted before any step runs, so a test that sees it knows that the call has
      // reached the portal.
      QMutexLocker lock(&mutex_);
      tokens_ << token;
    }
    // Keeps Qt from sending the empty path returned below; the caller hears only what the script
    // sends, and nothing at all if it has no "reply" or "error".
    setDelayedReply(true);
    // Copied because message() is valid only during the slot, while steps after a "wait" run once
    // it has returned.
    auto call = std::make_shared<QDBusMessage>(message());
    // Shared so that a "path" step changes it for all later steps, including those that run from a
    // timer.
    auto path = std::make_shared<QString>(PortalRequest::requestPath(call->service(), token));
    bus_.registerObject(*path, closer_, QDBusConnection::ExportAllSlots);
    run(script.split(QLatin1Char(';'), Qt::SkipEmptyParts), 0, call, path);
    return {};
  }

 public:
  void setCloser(QObject *closer) { closer_ = closer; }
  void noteClosed(const QString &path) {
    QMutexLocker lock(&mutex_);
    closed_ << path;
  }

 private:
  // Runs steps in a row until a "wait", then returns and lets a timer go on with the next one. In
  // "reply; wait 50; answer 0" the reply goes out at once, step 1 sets the timer, and the answer
  // follows about 50 ms later from step 2. A word it does not know is skipped.
  void run(QStringList steps, int at, std::shared_ptr<QDBusMessage> call, std::shared_ptr<QString> path) {
    for (; at < steps.size(); ++at) {
      // Splitting at the semicolons leaves a space before each later step, which would otherwise
      // become an empty first word.
      const QStringList words = steps.at(at).trimmed().split(QLatin1Char(' '));
      if (words[0] == QLatin1String("reply")) {
        bus_.send(call->createReply(QVariant::fromValue(QDBusObjectPath(*path))));
      } else if (words[0] == QLatin1String("answer")) {
        respond(*path, words.value(1).toUInt());
      } else if (words[0] == QLatin1String("path")) {
        *path = words.value(1);
        // The new path needs its own Close too; the one built from the token stays registered
        // beside it.
        bus_.registerObject(*path, closer_, QDBusConnection::ExportAllSlots);
      } else if (words[0] == QLatin1String("error")) {
        bus_.send(call->createErrorReply(QStringLiteral("org.freedesktop.portal.Error.Failed"), QStringLiteral("no way")));
      } else if (words[0] == QLatin1String("wait")) {
        // With this as the context, the step runs on the portal's thread, and is dropped if the
        // portal is deleted first.
        QTimer::singleShot(words.value(1).toInt(), this, [=, this] { run(steps, at + 1, call, path); });
        return;
      }
    }
  }

  QDBusConnection bus_;
  QObject *closer_ = nullptr;  // org.freedesktop.portal.Request on each request's path
  mutable QMutex mutex_;
  QStringList closed_;
  QStringList tokens_;
};

// A request object's Close.
class RequestCloser : public QObject, protected QDBusContext {
  Q_OBJECT
  Q_CLASSINFO("D-Bus Interface", "org.freedesktop.portal.Request")
 public:
  explicit RequestCloser(FakePortal *portal) : portal_(portal) {}
 public Q_SLOTS:
  // One closer serves all the request paths, so the path of the incoming call tells which request
  // was closed.
  void Close() { portal_->noteClosed(message().path()); }

 private:
  FakePortal *portal_;
};

// The portal's process: its own connection, thread and bus name.
class PortalPeer {
 public:
  // Returns only when the portal is registered or has failed to get the name, which owns() then
  // tells. By default it does not queue for a name already taken; the test of a restart passes the
  // option that takes it over.
  explicit PortalPeer(const QString &address, QDBusConnectionInterface::ServiceQueueOptions replace =
                                                  QDBusConnectionInterface::DontQueueService) {
    // Numbered because connectToBus would return the old connection for a name in use, and two
    // peers must be alive together when one replaces the other.
    static int peers = 0;
    const QString name = QStringLiteral("portal-%1").arg(++peers);
    thread_.start();
    context_.moveToThread(&thread_);
    // The portal objects are created inside this call so that they belong to the portal's thread.
    // Because the call blocks, capturing locals by reference is sound; made from the portal's own
    // thread it would deadlock.
    QMetaObject::invokeMethod(&context_, [&] {
      bus_ = std::make_unique<QDBusConnection>(QDBusConnection::connectToBus(address, name));
      portal_ = new FakePortal(*bus_);
      closer_ = new RequestCloser(portal_);
      bus_->registerObject(PortalRequest::kDesktopPath, portal_, QDBusConnection::ExportAllSlots);
      portal_->setCloser(closer_);
      // AllowReplacement lets a later peer take the name from this one. owns_ records only this
      // first outcome and is not updated when the name is lost.
      owns_ = bus_->interface()->registerService(PortalRequest::kService, replace, QDBusConnectionInterface::AllowReplacement)
                  .value() == QDBusConnectionInterface::ServiceRegistered;
    }, Qt::BlockingQueuedConnection);
  }
  ~PortalPeer() {
    // The objects and the connection are taken down on the thread they live on. The connection's
    // name is copied first, since it is needed after the handle is gone.
    QMetaObject::invokeMethod(&context_, [this] {
      delete closer_;
      delete portal_;
      const QString name = bus_->name();
      bus_.reset();
      QDBusConnection::disconnectFromBus(name);
    }, Qt::BlockingQueuedConnection);
    thread_.quit();
    // A QThread must not be destroyed while it runs, so its end is awaited before the members go.
    thread_.wait();
  }

  bool owns() const { return owns_; }
  FakePortal &portal() { return *portal_; }
  // Sends an answer outside any script, for a request that the client has already given up.
  void respond(const QString &path, uint code) {
    QMetaObject::invokeMethod(&context_, [=, this] { portal_->respond(path, code); }, Qt::BlockingQueuedConnection);
  }
  // Gives up the name but keeps the connection and the thread, so the name is left without an
  // owner while the peer itself lives on.
  void leave() {
    QMetaObject::invokeMethod(&context_, [this] { bus_->interface()->unregisterService(PortalRequest::kService); },
                              Qt::BlockingQueuedConnection);
  }

 private:
  QThread thread_;
  QObject context_;
  std::unique_ptr<QDBusConnection> bus_;
  FakePortal *portal_ = nullptr;
  RequestCloser *closer_ = nullptr;
  bool owns_ = false;
};

// Runs the client's event loop while it waits. With a condition that is never true it serves as a
// fixed pause, to catch an answer that should not come.
bool waitUntil(const std::function<bool()> &done, int ms = 5000) {
  QElapsedTimer t;
  t.start();
  while (!done() && t.elapsed() < ms) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  return done();
}

class PortalRequestTest : public ::testing::Test {
 protected:
  void SetUp() override {
    bus_ = std::make_unique<testing::PrivateSessionBus>(testing::currentTestRoot);
    ASSERT_FALSE(bus_->address().isEmpty()) << "dbus-daemon is needed";
    client_ = std::make_unique<QDBusConnection>(QDBusConnection::connectToBus(bus_->address(), QStringLiteral("client")));
    ASSERT_TRUE(client_->isConnected());
    peer_ = std::make_unique<PortalPeer>(bus_->address());
    ASSERT_TRUE(peer_->owns());
    requests_ = std::make_unique<PortalRequest>(*client_);
  }
  void TearDown() override {
    // The requests go first, because destroying them may still answer pending ones over the
    // client's connection.
    requests_.reset();
    peer_.reset();
    client_.reset();
    // Without this the next test would get this connection back under the name "client", still
    // tied to the bus of the finished test.
    QDBusConnection::disconnectFromBus(QStringLiteral("client"));
  }

  // Starts a request; returns where its answers are collected, which
  // outlives the requests (a failed test leaves some pending).
  std::vector<PortalResponse> &ask(const QString &script, std::chrono::milliseconds timeout = 5000ms) {
    std::vector<PortalResponse> &answers = answers_.emplace_back();
    requests_->start(kAsk, QStringLiteral("Ask"), {script}, {}, timeout,
                     [&answers](PortalResponse r) { answers.push_back(std::move(r)); });
    return answers;
  }
  // Valid only once the portal has noted the token of that request, counted from 0 in the order in
  // which the calls arrived.
  QString expectedPath(int request) const {
    return PortalRequest::requestPath(client_->baseService(), peer_->portal().tokens().value(request));
  }

  // A list because each callback keeps a reference to its own element, and later additions to a
  // list do not move the earlier ones. Declared first, so it is destroyed after the requests.
  std::list<std::vector<PortalResponse>> answers_;
  std::unique_ptr<testing::PrivateSessionBus> bus_;
  std::unique_ptr<QDBusConnection> client_;
  std::unique_ptr<PortalPeer> peer_;
  std::unique_ptr<PortalRequest> requests_;
};

TEST(PortalRequestPath, IsTheSendersNameAndTheToken) {
  // The colon is dropped and the dot becomes an underscore, so ":1.42" gives "1_42", which an
  // object path may contain.
  EXPECT_EQ(PortalRequest::requestPath(QStringLiteral(":1.42"), QStringLiteral("t7")),
            QStringLiteral("/org/freedesktop/portal/desktop/request/1_42/t7"));
  const QString a = PortalRequest::newToken(), b = PortalRequest::newToken();
  EXPECT_NE(a, b);
  // A token is one element of an object path.
  EXPECT_TRUE(QRegularExpression(QStringLiteral("^[A-Za-z0-9_]+$")).match(a).hasMatch()) << a.toStdString();
}

// Each code, the answer before the reply and after it, and from an old
// portal's own path.
TEST_F(PortalRequestTest, AnswersTheResponseWhicheverComesFirst) {
  struct Case {
    const char *script;
    uint code;
  } cases[] = {
      {"answer 0; reply", 0},           {"reply; wait 50; answer 0", 0},
      {"answer 1; reply", 1},           {"reply; wait 50; answer 1", 1},
      {"answer 2; reply", 2},           {"reply; wait 50; answer 2", 2},
      {"path /org/freedesktop/portal/desktop/request/old/1; reply; wait 50; answer 0", 0},
  };
  for (const Case &c : cases) {
    // In the scripts that start with "answer" the signal goes out before the method's reply, so
    // the client has to be listening on the expected path before it calls.
    auto &answers = ask(QString::fromLatin1(c.script));
    ASSERT_TRUE(waitUntil([&] { return !answers.empty(); })) << c.script;
    // Leaves time for a second answer to the same request, which the size check below would then
    // catch.
    waitUntil([] { return false; }, 100);
    ASSERT_EQ(answers.size(), 1u) << c.script;
    EXPECT_EQ(answers[0].code, c.code) << c.script << ": " << answers[0].describe().toStdString();
    EXPECT_EQ(answers[0].results.value(QStringLiteral("uri")).toString(), QStringLiteral("file:///shot-%1.png").arg(c.code));
    EXPECT_EQ(requests_->pendingCount(), 0);
  }
}

TEST_F(PortalRequestTest, ACallThatFailsEndsTheRequest) {
  auto &answers = ask(QStringLiteral("error"));
  ASSERT_TRUE(waitUntil([&] { return !answers.empty(); }));
  EXPECT_FALSE(answers[0].code);
  EXPECT_TRUE(answers[0].error.contains(QStringLiteral("no way"))) << answers[0].error.toStdString();
  // Nobody on the bus owns the name any more: at once, an error.
  peer_.reset();
  auto &unowned = ask(QStringLiteral("reply; answer 0"));
  // Shorter than the request's own limit of 5000 ms, so a request that merely timed out would fail
  // here.
  ASSERT_TRUE(waitUntil([&] { return !unowned.empty(); }, 2000));
  EXPECT_FALSE(unowned[0].code);
}

TEST_F(PortalRequestTest, TwoRequestsAtOnceGetTheirOwnAnswers) {
  // Asked first but answered last, so handing out answers in the order of the requests would swap
  // the two codes.
  auto &slow = ask(QStringLiteral("reply; wait 300; answer 1"));
  auto &fast = ask(QStringLiteral("reply; wait 20; answer 0"));
  ASSERT_TRUE(waitUntil([&] { return !slow.empty() && !fast.empty(); }));
  EXPECT_EQ(fast[0].code, 0u);
  EXPECT_EQ(slow[0].code, 1u);
  const QStringList tokens = peer_->portal().tokens();
  ASSERT_EQ(tokens.size(), 2);
  EXPECT_NE(tokens[0], tokens[1]);
}

TEST_F(PortalRequestTest, ATimeoutClosesTheRequestAndALateAnswerIsDropped) {
  // The portal accepts the request but sends no Response, so only the client's own limit can end
  // it.
  auto &answers = ask(QStringLiteral("reply"), 300ms);
  ASSERT_TRUE(waitUntil([&] { return !answers.empty(); }));
  EXPECT_FALSE(answers[0].code);
  EXPECT_TRUE(answers[0].error.contains(QStringLiteral("300 ms"))) << answers[0].error.toStdString();
  // Close reaches the portal on another thread, so it may come after the callback and has to be
  // waited for.
  ASSERT_TRUE(waitUntil([&] { return !peer_->portal().closed().isEmpty(); }));
  EXPECT_EQ(peer_->portal().closed(), QStringList{expectedPath(0)});
  // The answer comes after all: nobody hears it.
  peer_->respond(expectedPath(0), 0);
  waitUntil([] { return false; }, 200);
  EXPECT_EQ(answers.size(), 1u);
  EXPECT_EQ(requests_->pendingCount(), 0);
}

// The portal goes while a request waits (it crashed, or was replaced by a
// new one): the request fails at once, and the next one reaches the portal
// that owns the name now.
TEST_F(PortalRequestTest, APortalThatGoesFailsItsRequestsAtOnce) {
  for (const bool replaced : {false, true}) {
    // Counted relative to what the peer has already seen: the first round starts at 0, while the
    // second starts at 1, because its peer answered the last request of the first.
    const qsizetype asked = peer_->portal().tokens().size();
    // Far above the 2000 ms allowed below, so the failure cannot be the request's own timeout.
    auto &answers = ask(QStringLiteral("reply"), 20000ms);
    // The portal must have the request before it goes; otherwise the test would be about a call
    // that fails to arrive.
    ASSERT_TRUE(waitUntil([&] { return peer_->portal().tokens().size() == asked + 1; }));
    QElapsedTimer clock;
    clock.start();
    std::unique_ptr<PortalPeer> next;
    if (replaced) {
      // The name passes straight from the old peer to the new one, while the old one is still
      // connected. In the other round it has no owner for a moment, and the two cases give
      // different error texts.
      next = std::make_unique<PortalPeer>(bus_->address(), QDBusConnectionInterface::ReplaceExistingService);
      ASSERT_TRUE(next->owns());
    } else {
      peer_->leave();
      next = std::make_unique<PortalPeer>(bus_->address());
    }
    ASSERT_TRUE(waitUntil([&] { return !answers.empty(); }, 2000)) << "replaced " << replaced;
    EXPECT_LT(clock.elapsed(), 2000);
    EXPECT_FALSE(answers[0].code);
    EXPECT_EQ(answers[0].error, replaced ? QStringLiteral("the desktop portal restarted")
                                         : QStringLiteral("the desktop portal left the session bus"));
    auto &after = ask(QStringLiteral("reply; wait 20; answer 0"));
    ASSERT_TRUE(waitUntil([&] { return !after.empty(); })) << "replaced " << replaced;
    EXPECT_EQ(after[0].code, 0u) << after[0].describe().toStdString();
    // Destroys the old peer, whose thread ends here, and leaves the owner of the name in place for
    // the next round.
    peer_ = std::move(next);
  }
}

TEST_F(PortalRequestTest, TheTaskFormAwaitsTheAnswer) {
  // The same exchange through the form that returns a task, which testing::await runs to its end.
  const PortalResponse r = testing::await(
      requests_->call(kAsk, QStringLiteral("Ask"), {QStringLiteral("reply; wait 20; answer 1")}, {}, 5000ms));
  EXPECT_EQ(r.code, 1u);
}

TEST_F(PortalRequestTest, DestroyedWithARequestPendingItAnswersIt) {
  auto &answers = ask(QStringLiteral("reply"));
  ASSERT_TRUE(waitUntil([&] { return peer_->portal().tokens().size() == 1; }));
  // The pending request is answered from within the destructor, so the next line checks without
  // running the event loop.
  requests_.reset();
  ASSERT_EQ(answers.size(), 1u);
  EXPECT_FALSE(answers[0].code);
}

// The caller's thread runs no event loop while it waits.
TEST_F(PortalRequestTest, TheBlockingFormNeedsNoEventLoopOfTheCaller) {
  const QString address = bus_->address();
  // The connection has a name of its own, apart from the fixture's "client". The address is
  // captured by value, so the callback does not depend on the local variable.
  BlockingPortalRequest blocking([address] { return QDBusConnection::connectToBus(address, QStringLiteral("blocking")); });
  ASSERT_TRUE(blocking.connected());
  // This thread processes no events until the call returns; the answer can still come because the
  // portal runs on its own thread.
  const PortalResponse r = blocking.call(kAsk, QStringLiteral("Ask"), {QStringLiteral("reply; wait 50; answer 2")}, {}, 5000ms);
  EXPECT_EQ(r.code, 2u) << r.describe().toStdString();
  // With no "answer" in the script, the call has to come back by its limit of 200 ms rather than
  // block for good.
  const PortalResponse late = blocking.call(kAsk, QStringLiteral("Ask"), {QStringLiteral("reply")}, {}, 200ms);
  EXPECT_FALSE(late.code);
}

}  // namespace
}  // namespace frambo

#include "portal_request_test.moc"
