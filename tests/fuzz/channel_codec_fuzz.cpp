// Feeds arbitrary bytes to every channel decoder. Each input must either
// decode or fail with ChannelCodecError; a decoded value must survive being
// encoded and decoded again unchanged, and a message decodes alike from a
// view and from a buffer (whose large byte buffers it shares).
#include "tests/fuzz/fuzz_check.h"
#include "toolkit/channel/channel_codec.h"

#include <cstdint>
#include <optional>

using namespace frambo;

namespace {

void check(bool ok, const char *what) { fuzz::check(ok, "channel codec", what); }

// Catches ChannelCodecError alone. Anything else a decoder throws passes through and ends the run,
// which is how the fuzzer notices a wrong kind of failure.
template <typename Decode>
auto decoded(Decode decode) -> std::optional<decltype(decode())> {
  try {
    return decode();
  } catch (const ChannelCodecError &) {
    return std::nullopt;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  const QByteArrayView view(reinterpret_cast<const char *>(data), static_cast<qsizetype>(size));
  // toByteArray copies the bytes, so the buffer decodes read storage of their own and not the
  // fuzzer's input.
  const ByteBuffer buffer = view.toByteArray();

  const auto value = decoded([&] { return ChannelCodec::decode(view); });
  const auto shared = decoded([&] { return ChannelCodec::decode(buffer); });
  // Both sides must agree on success before the values are compared, so *shared is read only when
  // it holds one.
  check(value.has_value() == shared.has_value() && (!value || *value == *shared), "view and buffer disagree");
  // These decodes run outside decoded(): bytes the encoder has just written must decode, and a
  // ChannelCodecError here ends the run.
  if (value) check(ChannelCodec::decode(ChannelCodec::encode(*value)) == *value, "value changed in a round trip");

  if (const auto call = decoded([&] { return ChannelCodec::decodeMethodCall(view); })) {
    const MethodCall back = ChannelCodec::decodeMethodCall(ChannelCodec::encodeMethodCall(*call));
    check(back.method == call->method && back.arguments == call->arguments, "call changed in a round trip");
  } else {
    // The buffer is tried only after the view has failed, so this catches input that one form
    // refuses and the other takes.
    check(!decoded([&] { return ChannelCodec::decodeMethodCall(buffer); }), "a call decodes from a buffer only");
  }

  if (const auto reply = decoded([&] { return ChannelCodec::decodeReply(view); })) {
    const ByteBuffer again = reply->kind == ChannelReply::Kind::Success
                                 ? ChannelCodec::encodeSuccessReply(reply->value)
                             : reply->kind == ChannelReply::Kind::Error
                                 ? ChannelCodec::encodeErrorReply(reply->code, reply->message, reply->details)
                                 : ChannelCodec::encodeNotImplementedReply();
    const ChannelReply back = ChannelCodec::decodeReply(again);
    // All five fields are compared, even those the chosen encoder was not given, such as the code
    // of a success reply.
    check(back.kind == reply->kind && back.value == reply->value && back.code == reply->code &&
              back.message == reply->message && back.details == reply->details,
          "reply changed in a round trip");
  } else {
    check(!decoded([&] { return ChannelCodec::decodeReply(buffer); }), "a reply decodes from a buffer only");
  }
  return 0;
}
