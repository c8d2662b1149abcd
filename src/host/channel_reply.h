#pragma once

#include "toolkit/channel/channel_value.h"

#include <QString>
#include <functional>

namespace frambo {

// One answer to a host channel call: a value, an error (snake-case code,
// message, no details) or "not implemented". Kept apart from the channel's
// own result type so the dispatch can be driven without a messenger.
struct HostReply {
  enum class Kind { Value, Error, NotImplemented };
  Kind kind = Kind::Value;
  ChannelValue value;
  QString code;
  QString message;

  static HostReply of(ChannelValue v) { return {Kind::Value, std::move(v), {}, {}}; }
  static HostReply error(QString code, QString message = {}) {
    return {Kind::Error, {}, std::move(code), std::move(message)};
  }
  static HostReply notImplemented() { return {Kind::NotImplemented, {}, {}, {}}; }
};

// Called exactly once per call, on the UI thread, possibly after the
// handler has returned.
using ReplyCallback = std::function<void(const HostReply &)>;

}  // namespace frambo
