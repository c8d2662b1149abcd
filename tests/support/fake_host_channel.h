#pragma once

#include "toolkit/channel/method_channel.h"

#include <QHash>
#include <QList>
#include <QString>
#include <deque>
#include <functional>

namespace frambo::testing {

// Serves one host channel from a script of replies, so application logic
// can be driven without a display. Each method answers from its own queue;
// a method whose queue is empty answers its default (set with `always`),
// else "not implemented". Every call is recorded.
class FakeHostChannel {
 public:
  struct Reply {
    enum class Kind { Value, Error, NotImplemented, Handler } kind = Kind::Value;
    ChannelValue value;
    QString code;
    QString message;
    std::function<void(const MethodCall &, const MethodResult &)> handler;

    static Reply of(ChannelValue v) { return {Kind::Value, std::move(v), {}, {}, {}}; }
    static Reply error(QString code, QString message = {}) { return {Kind::Error, {}, std::move(code), std::move(message), {}}; }
    static Reply notImplemented() { return {Kind::NotImplemented, {}, {}, {}, {}}; }
    // Answers through a function, for late or computed replies.
    static Reply by(std::function<void(const MethodCall &, const MethodResult &)> fn) {
      return {Kind::Handler, {}, {}, {}, std::move(fn)};
    }
  };

  explicit FakeHostChannel(const QString &channelName);
  ~FakeHostChannel();
  FakeHostChannel(const FakeHostChannel &) = delete;
  FakeHostChannel &operator=(const FakeHostChannel &) = delete;

  // Queues one reply for the next call of the method.
  FakeHostChannel &then(const QString &method, Reply reply);
  // The reply for every call of the method once its queue is empty.
  FakeHostChannel &always(const QString &method, Reply reply);

  const QList<MethodCall> &calls() const { return calls_; }
  QStringList methods() const;
  QList<MethodCall> callsOf(const QString &method) const;

 private:
  MethodChannel channel_;
  QHash<QString, std::deque<Reply>> queued_;
  QHash<QString, Reply> defaults_;
  QList<MethodCall> calls_;
};

// A geometry map of one display, as the host answers it.
ChannelValue::Map displayMap(qint64 displayId = 1, double width = 800, double height = 600, double scale = 2.0);

// A "captureScreen" reply: the display map plus a BGRA buffer filled by
// `pixel(x, y)` (0xAARRGGBB, premultiplied), at width x height device pixels.
ChannelValue::Map captureReply(int width, int height, std::function<quint32(int, int)> pixel,
                               qint64 displayId = 1, double scale = 1.0);

}  // namespace frambo::testing
