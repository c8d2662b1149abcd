#pragma once

#include <QCoro/QCoroTask>
#include <QDBusConnection>
#include <QDBusServiceWatcher>
#include <QObject>
#include <QString>
#include <QVariantList>
#include <QVariantMap>
#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <optional>

class QDBusMessage;
class QDBusPendingCallWatcher;
class QThread;
class QTimer;

namespace frambo {

// How one portal request ended.
struct PortalResponse {
  static constexpr uint kSuccess = 0;
  static constexpr uint kCancelled = 1;  // the user dismissed it
  static constexpr uint kEnded = 2;      // refused or failed, by the desktop

  // The Response's code; none when no answer came, and `error` says why
  // (a D-Bus error, the timeout, the portal gone from the bus).
  std::optional<uint> code;
  QVariantMap results;
  QString error;

  bool succeeded() const { return code == kSuccess; }
  // "success", "cancelled", "ended (2)", "no answer: <error>": for logs.
  QString describe() const;
};

// The desktop portal's Request/Response protocol over one connection: a
// portal method answers at once with the path of a Request object, and the
// outcome comes later as that object's Response signal. The path is known
// beforehand (from our unique name and a handle token we choose), so the
// signal is subscribed before the call goes out and an answer that beats
// the call's reply is not lost. Lives on one thread, whose event loop
// delivers every answer; requests are independent of each other.
class PortalRequest : public QObject {
  Q_OBJECT
 public:
  static const QString kService;      // org.freedesktop.portal.Desktop
  static const QString kDesktopPath;  // /org/freedesktop/portal/desktop

  using Done = std::function<void(PortalResponse)>;

  explicit PortalRequest(QDBusConnection bus, QObject *parent = nullptr);
  // Answers what is still pending with an error, before the object goes.
  ~PortalRequest() override;

  // Calls `interface`.`method` on the portal's desktop object with
  // `arguments` and then `options` (its a{sv}, given a fresh
  // "handle_token"). `done` gets the answer exactly once, on this object's
  // thread and never before start() returns: the Response, or an error
  // when the call fails, `timeout` passes (the request is then closed, and
  // a late answer is dropped) or the portal leaves the bus.
  void start(const QString &interface, const QString &method, const QVariantList &arguments, QVariantMap options,
             std::chrono::milliseconds timeout, Done done);
  QCoro::Task<PortalResponse> call(QString interface, QString method, QVariantList arguments, QVariantMap options,
                                   std::chrono::milliseconds timeout);

  qsizetype pendingCount() const { return qsizetype(pending_.size()); }

  // A token that no other request of this process uses.
  static QString newToken();
  // Where the portal puts the Request of `token` for the connection
  // `uniqueName` (":1.42" → .../request/1_42/<token>).
  static QString requestPath(const QString &uniqueName, const QString &token);

 private Q_SLOTS:
  void onResponse(const QDBusMessage &message);
  void onOwnerChanged(const QString &service, const QString &oldOwner, const QString &newOwner);

 private:
  struct Pending;
  void subscribe(Pending &pending, const QString &path);
  void onReply(quint64 id, QDBusPendingCallWatcher *call);
  void onTimeout(quint64 id);
  void finish(quint64 id, PortalResponse response);

  QDBusConnection bus_;
  QDBusServiceWatcher watcher_;
  std::map<quint64, std::unique_ptr<Pending>> pending_;
  quint64 nextId_ = 1;
};

// Portal requests for a caller that must wait for the answer without its
// own event loop turning (the UI thread inside a synchronous grab): the
// protocol runs on a thread of its own, over a connection of its own.
class BlockingPortalRequest {
 public:
  // `connect` makes the connection, on the new thread; none: a connection
  // of its own to the session bus.
  explicit BlockingPortalRequest(std::function<QDBusConnection()> connect = {});
  ~BlockingPortalRequest();
  BlockingPortalRequest(const BlockingPortalRequest &) = delete;
  BlockingPortalRequest &operator=(const BlockingPortalRequest &) = delete;

  bool connected() const { return connected_; }
  // As PortalRequest::start, waiting for the answer. Safe on any thread
  // but this object's own.
  PortalResponse call(const QString &interface, const QString &method, const QVariantList &arguments,
                      const QVariantMap &options, std::chrono::milliseconds timeout);
  // As PortalRequest::start, from any thread, without waiting: `done` runs
  // on this object's thread, where it may take its time (read the answer's
  // file) without holding up the caller's.
  void start(const QString &interface, const QString &method, const QVariantList &arguments,
             const QVariantMap &options, std::chrono::milliseconds timeout, PortalRequest::Done done);

 private:
  std::unique_ptr<QThread> thread_;
  QObject *context_ = nullptr;  // lives on thread_
  PortalRequest *portal_ = nullptr;
  QString connectionName_;
  bool connected_ = false;
};

}  // namespace frambo
