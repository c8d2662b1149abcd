#pragma once

#include "host/channel_reply.h"
#include "toolkit/channel/method_channel.h"

namespace frambo {

// Passes a host reply on as the channel's one-shot answer.
inline void answerWith(const MethodResult &result, const HostReply &reply) {
  switch (reply.kind) {
    case HostReply::Kind::Value:
      result.success(reply.value);
      break;
    case HostReply::Kind::Error:
      result.error(reply.code, reply.message);
      break;
    case HostReply::Kind::NotImplemented:
      result.notImplemented();
      break;
  }
}

}  // namespace frambo
