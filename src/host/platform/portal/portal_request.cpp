/*
 * Sends portal method calls over D-Bus and matches each later Response signal to the request that
 * caused it. start() files a Pending under a fresh id, subscribes, calls and arms a timer; the
 * reply, the Response, the timeout, a change of the portal's bus owner and the destructor can each
 * end the request, and they meet in finish(), where the first to arrive wins. The coroutine call()
 * and the blocking wrapper are both built on start(). The map of pending requests has no lock, so
 * the wrapper queues its work onto the thread where its PortalRequest lives.
 */
#include "host/platform/portal/portal_request.h"

#include <QDBusArgument>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QRandomGenerator>
#include <QThread>
#include <QTimer>
#include <atomic>
#include <future>

namespace frambo {

const QString PortalRequest::kService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString PortalRequest::kDesktopPath = QStringLiteral("/org/freedesktop/portal/desktop");

namespace {

const QString kRequestInterface = QStringLiteral("org.freedesktop.portal.Request");
const QString kResponse = QStringLiteral("Response");

// Leaves the code empty, which is how succeeded() and describe() tell a request without an answer
// from one the desktop ended.
PortalResponse failure(QString why) { return {std::nullopt, {}, std::move(why)}; }

// A map read off the bus is still marshalled as a QDBusArgument, for which toMap() alone would
// give an empty map.
QVariantMap asMap(const QVariant &value) {
  if (value.canConvert<QDBusArgument>()) return qdbus_cast<QVariantMap>(value.value<QDBusArgument>());
  return value.toMap();
}

}  // namespace

QString PortalResponse::describe() const {
  if (!code) return QStringLiteral("no answer: ") + error;
  switch (*code) {
    case kSuccess:
      return QStringLiteral("success");
    case kCancelled:
      return QStringLiteral("cancelled");
    default:
      return QStringLiteral("ended (%1)").arg(*code);
  }
}

// State of one request in flight, owned by pending_ until finish() takes it out. Callbacks hold
// the id and look it up again, since the entry may be gone by the time they run.
struct PortalRequest::Pending {
  Done done;
  // Holds a second path when the portal's reply names another one than the one worked out
  // beforehand.
  QStringList paths;  // subscribed to their Response
  QString handle;     // the Request object, closed on timeout
  // Children of the PortalRequest; either may be what finishes it, so
  // they go once their signal has returned.
  QTimer *timer = nullptr;
  // Like the timer, stays null when the bus was not connected, so finish() checks both.
  QDBusPendingCallWatcher *call = nullptr;
};

PortalRequest::PortalRequest(QDBusConnection bus, QObject *parent)
    : QObject(parent), bus_(std::move(bus)), watcher_(kService, bus_, QDBusServiceWatcher::WatchForOwnerChange) {
  connect(&watcher_, &QDBusServiceWatcher::serviceOwnerChanged, this, &PortalRequest::onOwnerChanged);
}

PortalRequest::~PortalRequest() {
  while (!pending_.empty()) finish(pending_.begin()->first, failure(QStringLiteral("the portal requests were closed")));
}

// The first token might read frambo_1_00c0ffee: a count, then eight zero-padded hex digits.
// Letters, digits and underscores are all that an object path element may hold. The counter is
// atomic because PortalRequests may live on different threads.
QString PortalRequest::newToken() {
  static std::atomic<quint64> counter{0};
  // The random part keeps tokens of two runs (or two connections of one
  // run that an old portal might confuse) apart; the counter, those of one.
  return QStringLiteral("frambo_%1_%2").arg(++counter).arg(QRandomGenerator::global()->generate(), 8, 16, QLatin1Char('0'));
}

// For ":1.42" the colon goes first, leaving "1.42", and the dot becomes an underscore, giving
// "1_42"; neither character is allowed in an object path.
QString PortalRequest::requestPath(const QString &uniqueName, const QString &token) {
  QString sender = uniqueName.startsWith(QLatin1Char(':')) ? uniqueName.mid(1) : uniqueName;
  sender.replace(QLatin1Char('.'), QLatin1Char('_'));
  return QStringLiteral("/org/freedesktop/portal/desktop/request/") + sender + QLatin1Char('/') + token;
}

void PortalRequest::subscribe(Pending &pending, const QString &path) {
  if (pending.paths.contains(path)) return;
  // Only a path that was really connected is recorded, since onResponse() matches by this list and
  // finish() disconnects by it.
  if (bus_.connect(kService, path, kRequestInterface, kResponse, this, SLOT(onResponse(QDBusMessage)))) {
    pending.paths.append(path);
  }
}

void PortalRequest::start(const QString &interface, const QString &method, const QVariantList &arguments,
                          QVariantMap options, std::chrono::milliseconds timeout, Done done) {
  Q_ASSERT(QThread::currentThread() == thread());
  const quint64 id = nextId_++;
  Pending &pending = *pending_.emplace(id, std::make_unique<Pending>()).first->second;
  pending.done = std::move(done);
  if (!bus_.isConnected()) {
    const QString why = QStringLiteral("not connected to the session bus: ") + bus_.lastError().message();
    // Deferred to the event loop because `done` must not run inside start(): call() would
    // otherwise resume a coroutine that is still suspending.
    QTimer::singleShot(0, this, [this, id, why] { finish(id, failure(why)); });
    return;
  }
  const QString token = newToken();
  // Replaces a handle_token the caller may have put in, as the path subscribed below is derived
  // from this one.
  options.insert(QStringLiteral("handle_token"), token);
  pending.handle = requestPath(bus_.baseService(), token);
  // Before the call: the portal may answer before its reply reaches us.
  subscribe(pending, pending.handle);

  QDBusMessage message = QDBusMessage::createMethodCall(kService, kDesktopPath, interface, method);
  QVariantList all = arguments;
  all.append(QVariant(options));
  message.setArguments(all);
  pending.call = new QDBusPendingCallWatcher(bus_.asyncCall(message, int(timeout.count())), this);
  connect(pending.call, &QDBusPendingCallWatcher::finished, this, [this, id](QDBusPendingCallWatcher *call) { onReply(id, call); });

  // The timeout given to asyncCall covers only the method's reply; this timer also bounds the wait
  // for the Response, which may come much later.
  pending.timer = new QTimer(this);
  pending.timer->setSingleShot(true);
  pending.timer->setInterval(timeout);
  connect(pending.timer, &QTimer::timeout, this, [this, id] { onTimeout(id); });
  pending.timer->start();
}

// A good reply does not end the request, it only confirms where the Response will come from. An
// error does, since no Response follows it.
void PortalRequest::onReply(quint64 id, QDBusPendingCallWatcher *call) {
  const auto it = pending_.find(id);
  // The Response may have come before the reply and ended the request already.
  if (it == pending_.end()) return;
  const QDBusPendingReply<QDBusObjectPath> reply = *call;
  if (reply.isError()) {
    finish(id, failure(reply.error().name() + QStringLiteral(": ") + reply.error().message()));
    return;
  }
  // Portals before 0.9 ignore the token and make a path of their own,
  // whose Response can only be caught from now on.
  const QString handle = reply.value().path();
  if (!handle.isEmpty() && handle != it->second->handle) {
    it->second->handle = handle;
    subscribe(*it->second, handle);
  }
}

// One slot serves every request, so the signal's object path tells whose answer it is.
void PortalRequest::onResponse(const QDBusMessage &message) {
  for (const auto &[id, pending] : pending_) {
    if (!pending->paths.contains(message.path())) continue;
    const QVariantList args = message.arguments();
    // Checked before the arguments are read: a Response carries a code (u) and its results
    // (a{sv}).
    if (args.size() < 2 || !message.signature().startsWith(QLatin1String("ua{sv}"))) {
      finish(id, failure(QStringLiteral("a Response of signature ") + message.signature()));
    } else {
      finish(id, {args.at(0).toUInt(), asMap(args.at(1)), {}});
    }
    // finish() has erased the entry the loop stands on, so the loop must not go on.
    return;
  }
  // An answer after the timeout, or to a request that ended otherwise.
}

void PortalRequest::onTimeout(quint64 id) {
  const auto it = pending_.find(id);
  if (it == pending_.end()) return;
  // The desktop may still show a dialog for it: closing the request
  // takes it away.
  bus_.send(QDBusMessage::createMethodCall(kService, it->second->handle, kRequestInterface, QStringLiteral("Close")));
  // The text is built before finish() runs, while the timer can still be read; a timeout of 27 s
  // reads "no answer within 27000 ms".
  finish(id, failure(QStringLiteral("no answer within %1 ms").arg(it->second->timer->interval())));
}

void PortalRequest::onOwnerChanged(const QString &, const QString &oldOwner, const QString &newOwner) {
  // A portal that appears (started by our call) answers what was sent to
  // it; one that goes, or is replaced, never answers what it was asked.
  if (oldOwner.isEmpty()) return;
  const QString why = newOwner.isEmpty() ? QStringLiteral("the desktop portal left the session bus")
                                         : QStringLiteral("the desktop portal restarted");
  // The ids are copied first because finish() erases from the map and a `done` may start new
  // requests. Those are not in the copy, so they are not failed with the old ones.
  std::vector<quint64> ids;
  for (const auto &entry : pending_) ids.push_back(entry.first);
  for (quint64 id : ids) finish(id, failure(why));
}

// The one way out for a request. The entry leaves the map before `done` runs, so a second ending
// finds nothing and `done` runs at most once.
void PortalRequest::finish(quint64 id, PortalResponse response) {
  const auto it = pending_.find(id);
  if (it == pending_.end()) return;
  std::unique_ptr<Pending> pending = std::move(it->second);
  pending_.erase(it);
  for (const QString &path : pending->paths) {
    bus_.disconnect(kService, path, kRequestInterface, kResponse, this, SLOT(onResponse(QDBusMessage)));
  }
  if (pending->timer != nullptr) {
    pending->timer->stop();
    pending->timer->deleteLater();
  }
  if (pending->call != nullptr) pending->call->deleteLater();
  // Comes last, with subscriptions and timer already gone, as the callback may start another
  // request or resume a coroutine.
  if (pending->done) pending->done(std::move(response));
}

// The parameters are taken by value so that they live in the coroutine's frame; Answer only refers
// to them, and they must outlast the suspension.
QCoro::Task<PortalResponse> PortalRequest::call(QString interface, QString method, QVariantList arguments,
                                                QVariantMap options, std::chrono::milliseconds timeout) {
  struct Answer {
    PortalRequest *portal;
    const QString &interface, &method;
    const QVariantList &arguments;
    const QVariantMap &options;
    std::chrono::milliseconds timeout;
    PortalResponse response;

    bool await_ready() const noexcept { return false; }
    // start() never answers before it returns, so the resume always comes
    // after this suspension is complete.
    void await_suspend(std::coroutine_handle<> waiting) {
      // Capturing `this` holds because the awaiter stays in the suspended frame until resume() is
      // called. The coroutine goes on inside `done`, on the portal object's thread.
      portal->start(interface, method, arguments, options, timeout, [this, waiting](PortalResponse r) {
        response = std::move(r);
        waiting.resume();
      });
    }
    PortalResponse await_resume() { return std::move(response); }
  };
  co_return co_await Answer{this, interface, method, arguments, options, timeout, {}};
}

BlockingPortalRequest::BlockingPortalRequest(std::function<QDBusConnection()> connect) : thread_(std::make_unique<QThread>()) {
  static std::atomic<int> connections{0};
  thread_->setObjectName(QStringLiteral("portal requests"));
  context_ = new QObject;
  context_->moveToThread(thread_.get());
  thread_->start();
  // Qt looks connections up by name, so a number per object keeps two of them from sharing one.
  const QString own = QStringLiteral("frambo-portal-%1").arg(++connections);
  // Blocks until the lambda has run, so the members it sets are ready when the constructor returns
  // and its captures by reference stay valid.
  QMetaObject::invokeMethod(context_, [&] {
    // Made on this thread, so its answers are read here too.
    const QDBusConnection bus = connect ? connect() : QDBusConnection::connectToBus(QDBusConnection::SessionBus, own);
    connectionName_ = bus.name();
    connected_ = bus.isConnected();
    portal_ = new PortalRequest(bus, context_);
  }, Qt::BlockingQueuedConnection);
}

// The order matters: the portal object goes on its own thread, answering what is pending, then its
// connection; only then does the loop stop, and the context is deleted once its thread has ended.
// Must not run on that thread, where the blocking call would wait for itself.
BlockingPortalRequest::~BlockingPortalRequest() {
  QMetaObject::invokeMethod(context_, [this] {
    delete portal_;
    QDBusConnection::disconnectFromBus(connectionName_);
  }, Qt::BlockingQueuedConnection);
  thread_->quit();
  thread_->wait();
  delete context_;
}

void BlockingPortalRequest::start(const QString &interface, const QString &method, const QVariantList &arguments,
                                  const QVariantMap &options, std::chrono::milliseconds timeout,
                                  PortalRequest::Done done) {
  // The arguments are copied into the lambda, as it may run after the caller's own are gone.
  QMetaObject::invokeMethod(context_, [portal = portal_, interface, method, arguments, options, timeout,
                                       done = std::move(done)]() mutable {
    portal->start(interface, method, arguments, options, timeout, std::move(done));
  });
}

PortalResponse BlockingPortalRequest::call(const QString &interface, const QString &method, const QVariantList &arguments,
                                           const QVariantMap &options, std::chrono::milliseconds timeout) {
  // Waiting here on the portal thread would stop the event loop that has to deliver the answer.
  Q_ASSERT(QThread::currentThread() != thread_.get());
  // Shared with the callback, so an answer that comes after this call gave up still has a promise
  // to go to.
  auto promise = std::make_shared<std::promise<PortalResponse>>();
  std::future<PortalResponse> answer = promise->get_future();
  QMetaObject::invokeMethod(context_, [portal = portal_, interface, method, arguments, options, timeout, promise] {
    portal->start(interface, method, arguments, options, timeout,
                  [promise](PortalResponse r) { promise->set_value(std::move(r)); });
  });
  // The request ends by its own timeout; this only guards against a thread
  // that never ran it.
  if (answer.wait_for(timeout + std::chrono::seconds(5)) != std::future_status::ready) {
    return failure(QStringLiteral("the portal thread did not run the request"));
  }
  return answer.get();
}

}  // namespace frambo
