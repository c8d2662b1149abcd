#include "toolkit/channel/binary_messenger.h"

#include <QCoreApplication>
#include <QThread>
#include <memory>

namespace frambo {
namespace {

void assertUiThread() {
  Q_ASSERT_X(QCoreApplication::instance() && QThread::currentThread() == QCoreApplication::instance()->thread(),
             "BinaryMessenger", "channels are used on the UI thread only");
}

// Posts work to the event loop of the UI thread.
void post(std::function<void()> work) {
  QMetaObject::invokeMethod(QCoreApplication::instance(), std::move(work), Qt::QueuedConnection);
}

int index(ChannelSide side) { return side == ChannelSide::Host ? 0 : 1; }

// The one answer to a message, shared by every copy of its Reply.
struct PendingAnswer {
  std::function<void(const ByteBuffer &)> onReply;
  bool answered = false;

  void answer(const ByteBuffer &reply) {
    assertUiThread();
    Q_ASSERT_X(!answered, "BinaryMessenger", "a message was answered twice");
    if (answered) return;  // assertions off: keep the first answer
    answered = true;
    post([onReply = std::move(onReply), reply] { onReply(reply); });
  }

  ~PendingAnswer() {
    if (!answered) answer(ByteBuffer());
  }
};

}  // namespace

BinaryMessenger &BinaryMessenger::instance() {
  // Never freed: replies may still be queued while the program exits.
  static BinaryMessenger *messenger = new BinaryMessenger;
  return *messenger;
}

void BinaryMessenger::setMessageHandler(ChannelSide side, const QString &channel, Handler handler) {
  assertUiThread();
  if (handler)
    handlers_[index(side)].insert(channel, std::move(handler));
  else
    handlers_[index(side)].remove(channel);
}

bool BinaryMessenger::hasMessageHandler(ChannelSide side, const QString &channel) const {
  return handlers_[index(side)].contains(channel);
}

void BinaryMessenger::send(ChannelSide from, const QString &channel, const ByteBuffer &message,
                           std::function<void(const ByteBuffer &reply)> onReply) {
  assertUiThread();
  const ChannelSide to = otherSide(from);
  post([this, to, channel, message, onReply = std::move(onReply)]() mutable {
    deliver(to, channel, message, std::move(onReply));
  });
}

void BinaryMessenger::deliver(ChannelSide to, const QString &channel, const ByteBuffer &message,
                              std::function<void(const ByteBuffer &)> onReply) {
  auto pending = std::make_shared<PendingAnswer>();
  pending->onReply = std::move(onReply);
  // Looked up at delivery, so a handler set after the send still serves it.
  const Handler handler = handlers_[index(to)].value(channel);
  if (!handler) return;  // dropping `pending` answers empty
  const Reply reply = [pending](const ByteBuffer &bytes) { pending->answer(bytes); };
  handler(message, reply);
}

}  // namespace frambo
