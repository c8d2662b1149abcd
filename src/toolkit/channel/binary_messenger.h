#pragma once

#include "toolkit/channel/byte_buffer.h"

#include <QHash>
#include <QString>
#include <functional>

namespace frambo {

// The two ends of the in-process messenger. A message sent from one side is
// served by the handler registered under the same channel name on the other.
enum class ChannelSide { Host, App };

inline ChannelSide otherSide(ChannelSide side) {
  return side == ChannelSide::Host ? ChannelSide::App : ChannelSide::Host;
}

// Carries encoded messages between the host and the application logic of
// one process. Delivery and replies both go through the event loop, never
// synchronously inside the caller. UI thread only.
class BinaryMessenger {
 public:
  // Answers one message. Copies share one answer: the first call counts, a
  // second is a programming error; when the last copy goes unanswered an
  // empty reply (nobody serves it) is sent.
  using Reply = std::function<void(const ByteBuffer &reply)>;
  using Handler = std::function<void(const ByteBuffer &message, const Reply &reply)>;

  static BinaryMessenger &instance();

  // Serves messages sent to `channel` from the other side; an empty handler
  // removes it.
  void setMessageHandler(ChannelSide side, const QString &channel, Handler handler);
  bool hasMessageHandler(ChannelSide side, const QString &channel) const;

  // Sends from `from` to the handler on the other side. `onReply` runs once,
  // from the event loop, with the reply bytes; they are empty when no handler
  // is registered at delivery time.
  void send(ChannelSide from, const QString &channel, const ByteBuffer &message,
            std::function<void(const ByteBuffer &reply)> onReply);

 private:
  BinaryMessenger() = default;
  void deliver(ChannelSide to, const QString &channel, const ByteBuffer &message,
               std::function<void(const ByteBuffer &)> onReply);

  QHash<QString, Handler> handlers_[2];
};

}  // namespace frambo
