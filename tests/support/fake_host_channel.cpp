/*
 * Plays the host end of a method channel and builds the geometry and capture maps that a host
 * answers with. The constructor installs one handler, which looks up the reply tables at the
 * moment of each call, so a test can script further replies between calls.
 */
#include "tests/support/fake_host_channel.h"

namespace frambo::testing {

FakeHostChannel::FakeHostChannel(const QString &channelName) : channel_(channelName, ChannelSide::Host) {
  channel_.setMethodCallHandler([this](const MethodCall &call, const MethodResult &result) {
    // Recorded before answering, so calls that end in an error or are not implemented count too.
    calls_.append(call);
    Reply reply;
    auto queued = queued_.find(call.method);
    if (queued != queued_.end() && !queued->empty()) {
      // The reply is copied out and removed before it is run, so a handler may queue more replies
      // for the same method. With A and B queued and C as default, four calls get A, B, C, C.
      reply = queued->front();
      queued->pop_front();
    } else if (defaults_.contains(call.method)) {
      reply = defaults_.value(call.method);
    } else {
      reply = Reply::notImplemented();
    }
    switch (reply.kind) {
      case Reply::Kind::Value: result.success(reply.value); break;
      case Reply::Kind::Error: result.error(reply.code, reply.message); break;
      case Reply::Kind::NotImplemented: result.notImplemented(); break;
      case Reply::Kind::Handler: reply.handler(call, result); break;
    }
  });
}

// The handler captures this, and the tables it uses are destroyed before the channel, so it is
// detached first.
FakeHostChannel::~FakeHostChannel() { channel_.setMethodCallHandler({}); }

FakeHostChannel &FakeHostChannel::then(const QString &method, Reply reply) {
  queued_[method].push_back(std::move(reply));
  return *this;
}

FakeHostChannel &FakeHostChannel::always(const QString &method, Reply reply) {
  defaults_.insert(method, std::move(reply));
  return *this;
}

QStringList FakeHostChannel::methods() const {
  QStringList names;
  for (const MethodCall &c : calls_) names << c.method;
  return names;
}

QList<MethodCall> FakeHostChannel::callsOf(const QString &method) const {
  QList<MethodCall> out;
  for (const MethodCall &c : calls_)
    if (c.method == method) out << c;
  return out;
}

ChannelValue::Map displayMap(qint64 displayId, double width, double height, double scale) {
  return {
      {QStringLiteral("scale"), scale},        {QStringLiteral("displayId"), displayId},
      {QStringLiteral("screenX"), 0.0},        {QStringLiteral("screenY"), 0.0},
      {QStringLiteral("screenW"), width},      {QStringLiteral("screenH"), height},
      {QStringLiteral("cursorX"), width / 2},  {QStringLiteral("cursorY"), height / 2},
  };
}

ChannelValue::Map captureReply(int width, int height, std::function<quint32(int, int)> pixel, qint64 displayId,
                               double scale) {
  // Left uninitialised because the loop writes all four bytes of each pixel. Widening to qsizetype
  // first keeps the product from overflowing int.
  QByteArray bytes(qsizetype(width) * height * 4, Qt::Uninitialized);
  auto *out = reinterpret_cast<uchar *>(bytes.data());
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const quint32 argb = pixel(x, y);
      uchar *p = out + (qsizetype(y) * width + x) * 4;
      // Lowest byte first: 0xFF112233 is stored as 33 22 11 FF.
      p[0] = argb & 0xff;
      p[1] = (argb >> 8) & 0xff;
      p[2] = (argb >> 16) & 0xff;
      p[3] = (argb >> 24) & 0xff;
    }
  }
  // The display map is in logical units: 1600 device pixels at scale 2 give a screenW of 800. The
  // scale must not be zero.
  ChannelValue::Map map = displayMap(displayId, width / scale, height / scale, scale);
  map.insert(QStringLiteral("width"), qint64(width));
  map.insert(QStringLiteral("height"), qint64(height));
  map.insert(QStringLiteral("bytes"), bytes);
  return map;
}

}  // namespace frambo::testing
