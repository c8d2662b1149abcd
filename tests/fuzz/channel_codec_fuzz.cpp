// Feeds arbitrary bytes to every channel decoder. Each input must either
// decode or fail with ChannelCodecError; a decoded value must survive being
// encoded and decoded again unchanged.
#include "toolkit/channel/channel_codec.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>

using namespace frambo;

namespace {

void check(bool ok, const char *what) {
  if (ok) return;
  std::fprintf(stderr, "channel codec: %s\n", what);
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  const QByteArrayView bytes(reinterpret_cast<const char *>(data), static_cast<qsizetype>(size));
  try {
    const ChannelValue v = ChannelCodec::decode(bytes);
    check(ChannelCodec::decode(ChannelCodec::encode(v)) == v, "value changed in a round trip");
  } catch (const ChannelCodecError &) {
  }
  try {
    const MethodCall call = ChannelCodec::decodeMethodCall(bytes);
    const MethodCall back = ChannelCodec::decodeMethodCall(ChannelCodec::encodeMethodCall(call));
    check(back.method == call.method && back.arguments == call.arguments, "call changed in a round trip");
  } catch (const ChannelCodecError &) {
  }
  try {
    const ChannelReply reply = ChannelCodec::decodeReply(bytes);
    const QByteArray again = reply.kind == ChannelReply::Kind::Success
                                 ? ChannelCodec::encodeSuccessReply(reply.value)
                             : reply.kind == ChannelReply::Kind::Error
                                 ? ChannelCodec::encodeErrorReply(reply.code, reply.message, reply.details)
                                 : ChannelCodec::encodeNotImplementedReply();
    const ChannelReply back = ChannelCodec::decodeReply(again);
    check(back.kind == reply.kind && back.value == reply.value && back.code == reply.code &&
              back.message == reply.message && back.details == reply.details,
          "reply changed in a round trip");
  } catch (const ChannelCodecError &) {
  }
  return 0;
}
