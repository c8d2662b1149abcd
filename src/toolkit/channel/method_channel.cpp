/*
 * Carries method calls as encoded bytes and turns the replies back into values or exceptions.
 * invokeMethod() sends the call and suspends on a slot that the messenger's reply callback fills;
 * the serving side decodes the call and gives its handler a MethodResult, whose shared state lets
 * one reply through.
 */
#include "toolkit/channel/method_channel.h"

#include "toolkit/core/errors.h"

#include <coroutine>

namespace frambo {

// The text is put together once, here, so that what() can hand out a pointer without allocating.
// Code "busy" with message "try later" and no details gives "PlatformException(busy, try later)".
PlatformException::PlatformException(QString code_, QString message_, ChannelValue details_)
    : code(std::move(code_)), message(std::move(message_)), details(std::move(details_)) {
  QString text = QStringLiteral("PlatformException(%1").arg(code);
  if (!message.isEmpty()) text += QStringLiteral(", ") + message;
  if (!details.isNull()) text += QStringLiteral(", ") + details.debugString();
  what_ = (text + QLatin1Char(')')).toUtf8();
}

// what_ reads the member, which is declared and so initialized before it; the parameter has been
// moved from by then.
MissingPluginException::MissingPluginException(QString message_)
    : message(std::move(message_)), what_(QByteArrayLiteral("MissingPluginException(") + message.toUtf8() + ')') {}

struct MethodResult::State {
  BinaryMessenger::Reply reply;
  bool answered = false;

  void answer(const ByteBuffer &bytes) {
    Q_ASSERT_X(!answered, "MethodResult", "a method call was answered twice");
    if (answered) return;  // assertions off: keep the first answer
    // Set before the reply runs, so that anything the reply calls already sees the call as
    // answered.
    answered = true;
    reply(bytes);
    // Lets go of whatever the callback captured, even while copies of the result live on.
    reply = nullptr;
  }

  ~State() {
    // Runs when the last copy of the result goes, so a caller is not left suspended by a handler
    // that forgot to answer.
    if (!answered) answer(ChannelCodec::encodeNotImplementedReply());
  }
};

void MethodResult::success(const ChannelValue &value) const {
  state_->answer(ChannelCodec::encodeSuccessReply(value));
}

void MethodResult::error(const QString &code, const QString &message, const ChannelValue &details) const {
  state_->answer(ChannelCodec::encodeErrorReply(code, message, details));
}

void MethodResult::notImplemented() const { state_->answer(ChannelCodec::encodeNotImplementedReply()); }

bool MethodResult::answered() const { return state_->answered; }

namespace {

// The reply bytes of one call, and the coroutine waiting for them.
struct ReplySlot {
  std::optional<ByteBuffer> bytes;
  std::coroutine_handle<> waiter;

  void complete(const ByteBuffer &reply) {
    // Stored before the resume, which reads it at once. The waiter is cleared first as well, so a
    // handle is resumed one time at most.
    bytes = reply;
    if (auto h = std::exchange(waiter, {})) h.resume();
  }
};

struct ReplyAwaiter {
  std::shared_ptr<ReplySlot> slot;

  // True when the reply came before the co_await; the coroutine then goes on without suspending.
  bool await_ready() const noexcept { return slot->bytes.has_value(); }
  void await_suspend(std::coroutine_handle<> h) noexcept { slot->waiter = h; }
  ByteBuffer await_resume() { return std::move(*slot->bytes); }
  // A frame destroyed while waiting must not be resumed later.
  ~ReplyAwaiter() {
    if (slot) slot->waiter = {};
  }
};

}  // namespace

MethodChannel::MethodChannel(QString name, ChannelSide side) : name_(std::move(name)), side_(side) {}

QCoro::Task<ChannelValue> MethodChannel::invokeMethod(const QString &method, const ChannelValue &arguments) const {
  // Copies: neither the channel nor the arguments need outlive the call.
  const QString channel = name_;
  const QString methodName = method;
  const ByteBuffer call = ChannelCodec::encodeMethodCall({methodName, arguments});

  // Shared with the reply callback, which may outlive this coroutine's frame: a late reply then
  // fills a slot with no waiter.
  auto slot = std::make_shared<ReplySlot>();
  BinaryMessenger::instance().send(side_, channel, call, [slot](const ByteBuffer &reply) { slot->complete(reply); });
  const ByteBuffer replyBytes = co_await ReplyAwaiter{slot};

  ChannelReply reply = ChannelCodec::decodeReply(replyBytes);
  switch (reply.kind) {
    case ChannelReply::Kind::Success:
      co_return std::move(reply.value);
    case ChannelReply::Kind::Error:
      throw PlatformException(std::move(reply.code), std::move(reply.message), std::move(reply.details));
    case ChannelReply::Kind::NotImplemented:
      break;
  }
  throw MissingPluginException(
      QStringLiteral("No implementation found for method %1 on channel %2").arg(methodName, channel));
}

void MethodChannel::setMethodCallHandler(MethodCallHandler handler) const {
  if (!handler) {
    BinaryMessenger::instance().setMessageHandler(side_, name_, nullptr);
    return;
  }
  BinaryMessenger::instance().setMessageHandler(
      side_, name_,
      [handler = std::move(handler)](const ByteBuffer &message, const BinaryMessenger::Reply &reply) {
        auto state = std::make_shared<MethodResult::State>();
        state->reply = reply;
        const MethodResult result(state);
        MethodCall call;
        try {
          call = ChannelCodec::decodeMethodCall(message);
        } catch (const ChannelCodecError &e) {
          result.error(QStringLiteral("bad_envelope"), e.message);
          return;
        }
        try {
          handler(call, result);
        } catch (...) {
          const QString text = ToolkitErrors::describe(std::current_exception());
          // A call takes one answer, so a throw after it can only be reported. A throw before it
          // becomes the answer, and a copy the handler kept must not answer again.
          if (result.answered())
            ToolkitErrors::reportUncaught(text);
          else
            result.error(QStringLiteral("error"), text);
        }
      });
}

}  // namespace frambo
