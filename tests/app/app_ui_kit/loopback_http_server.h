#pragma once

#include <QByteArray>
#include <QHash>
#include <QHostAddress>
#include <QList>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QUrl>

namespace frambo::testing {

// A minimal HTTP/1.1 server on 127.0.0.1 inside the test process, so that
// fetches are tested over real sockets without leaving the machine.
class LoopbackHttpServer : public QObject {
 public:
  struct Response {
    int status = 200;
    QByteArray body;
    bool sendLength = true;
    bool hang = false;  // accept the request and never answer
  };

  LoopbackHttpServer() {
    server_.listen(QHostAddress::LocalHost, 0);
    QObject::connect(&server_, &QTcpServer::newConnection, this, [this] {
      while (QTcpSocket *socket = server_.nextPendingConnection()) {
        QObject::connect(socket, &QTcpSocket::readyRead, this, [this, socket] { onData(socket); });
        QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
      }
    });
  }

  QUrl url(const QString &path) const {
    return QUrl(QStringLiteral("http://127.0.0.1:%1%2").arg(server_.serverPort()).arg(path));
  }

  // The answer to every request for the path (any query).
  void route(const QString &path, Response response) { routes_.insert(path, std::move(response)); }
  void serveJson(const QString &path, const QByteArray &json) { route(path, Response{200, json}); }

  // While held, requests wait unanswered; releasing answers them in order.
  void hold() { held_ = true; }
  void release() {
    held_ = false;
    const auto waiting = std::exchange(waiting_, {});
    for (const auto &[socket, target] : waiting) {
      if (socket) answer(socket, target);
    }
  }

  // Request targets (path and query) in arrival order.
  const QList<QUrl> &requests() const { return requests_; }
  int requestCount() const { return requests_.size(); }

 private:
  void onData(QTcpSocket *socket) {
    QByteArray &buffer = buffers_[socket];
    buffer += socket->readAll();
    const int end = buffer.indexOf("\r\n\r\n");
    if (end < 0) return;
    const QList<QByteArray> line = buffer.left(buffer.indexOf("\r\n")).split(' ');
    buffers_.remove(socket);
    const QUrl target(QString::fromLatin1(line.value(1)));
    requests_.append(target);
    if (held_) {
      waiting_.append({QPointer<QTcpSocket>(socket), target});
      return;
    }
    answer(socket, target);
  }

  void answer(QTcpSocket *socket, const QUrl &target) {
    const Response response = routes_.value(target.path(), Response{404, "not found"});
    if (response.hang) return;
    QByteArray head = "HTTP/1.1 " + QByteArray::number(response.status) + " Status\r\n";
    head += "Content-Type: application/json\r\nConnection: close\r\n";
    if (response.sendLength) head += "Content-Length: " + QByteArray::number(response.body.size()) + "\r\n";
    socket->write(head + "\r\n" + response.body);
    socket->disconnectFromHost();
  }

  QTcpServer server_;
  QHash<QString, Response> routes_;
  QHash<QTcpSocket *, QByteArray> buffers_;
  QList<QUrl> requests_;
  bool held_ = false;
  QList<std::pair<QPointer<QTcpSocket>, QUrl>> waiting_;
};

}  // namespace frambo::testing
