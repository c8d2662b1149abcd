/*
 * Runs calls between the two sides of a MethodChannel inside one process. A call is encoded,
 * queued by the messenger and handed to the handler set on the other side; the handler's
 * MethodResult sends the answer back, again through the event loop, and the awaiting task ends
 * with a value or an exception. start() records that end in an Outcome. Nothing is delivered until
 * events are processed, so the usual order is to start a call, pump the loop up to a condition and
 * then look at the Outcome.
 */
#include "toolkit/channel/binary_messenger.h"
#include "toolkit/channel/method_channel.h"
#include "toolkit/core/errors.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <gtest/gtest.h>
#include <optional>
#include <stdexcept>

using namespace frambo;

namespace frambo {
inline void PrintTo(const ChannelValue &v, std::ostream *os) { *os << v.debugString().left(200).toStdString(); }
}  // namespace frambo

namespace {

// The end state of a task: its value or its exception.
struct Outcome {
  // Set last, after `value` or `error`, so whoever sees it true can read the result.
  bool done = false;
  std::optional<ChannelValue> value;
  std::exception_ptr error;

  // Returns a copy of the recorded exception if it is an E or derives from it. Another type, or no
  // exception, is reported as a failure and then thrown, since there is no E to return.
  template <typename E>
  E errorAs() const {
    try {
      if (error) std::rethrow_exception(error);
    } catch (const E &e) {
      return e;
    } catch (...) {
      ADD_FAILURE() << "unexpected exception: " << ToolkitErrors::describe(error).toStdString();
      throw;
    }
    ADD_FAILURE() << "no exception";
    throw std::logic_error("no exception");
  }
};

// Starts the call at once and records how it ends.
std::shared_ptr<Outcome> start(QCoro::Task<ChannelValue> task) {
  auto outcome = std::make_shared<Outcome>();
  // Everything comes in as a parameter because a coroutine moves its parameters into its own
  // frame; captures would stay in the lambda, a temporary that is gone after this statement. The
  // returned task is dropped, and the coroutine runs on and shares the Outcome with the caller.
  [](QCoro::Task<ChannelValue> t, std::shared_ptr<Outcome> o) -> QCoro::Task<> {
    try {
      o->value = co_await std::move(t);
    } catch (...) {
      o->error = std::current_exception();
    }
    o->done = true;
  }(std::move(task), outcome);
  return outcome;
}

// Returns silently on a timeout, so callers check the condition themselves afterwards. If the
// condition already holds, no event is processed.
void runEventsUntil(const std::function<bool()> &condition, int timeoutMs = 2000) {
  QDeadlineTimer deadline(timeoutMs);
  while (!condition() && !deadline.hasExpired()) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

// Used to show that something does not happen; several passes, as handling one event may post
// another.
void drainEvents() {
  for (int k = 0; k < 5; ++k) QCoreApplication::processEvents();
}

// A timeout is only recorded as a failure, since ASSERT_ macros cannot return from a function with
// a result; errorAs() on the unfinished outcome then reports "no exception".
std::shared_ptr<Outcome> callAndWait(const MethodChannel &channel, const QString &method,
                                     const ChannelValue &args = {}) {
  auto outcome = start(channel.invokeMethod(method, args));
  runEventsUntil([&] { return outcome->done; });
  EXPECT_TRUE(outcome->done) << "no reply to " << method.toStdString();
  return outcome;
}

// Each test serves its own channel name and removes its handlers after.
class MethodChannelTest : public ::testing::Test {
 protected:
  // Declared before `host` and `app`, which read it as they are initialised; an example is
  // test/CallsCrossInBothDirections.
  const QString name = QStringLiteral("test/%1").arg(
      QString::fromUtf8(::testing::UnitTest::GetInstance()->current_test_info()->name()));
  MethodChannel host{name, ChannelSide::Host};
  MethodChannel app{name, ChannelSide::App};

  // Handlers may refer to locals of the test body, which is over by now, so they are removed first
  // and only then are the remaining events processed.
  void TearDown() override {
    host.setMethodCallHandler(nullptr);
    app.setMethodCallHandler(nullptr);
    drainEvents();
  }
};

}  // namespace

TEST_F(MethodChannelTest, CallsCrossInBothDirections) {
  for (const bool fromApp : {true, false}) {
    const MethodChannel &caller = fromApp ? app : host;
    const MethodChannel &server = fromApp ? host : app;
    QList<MethodCall> seen;
    server.setMethodCallHandler([&](const MethodCall &call, const MethodResult &result) {
      seen << call;
      result.success(ChannelValue::Map{{"echo", call.arguments}, {"side", fromApp ? "host" : "app"}});
    });
    const ChannelValue args = ChannelValue::Map{{"id", qint64(1'000'000'000'000)}, {"bytes", QByteArray(100, 'x')}};
    const auto outcome = callAndWait(caller, "screenUnderCursor", args);
    ASSERT_TRUE(outcome->value) << ToolkitErrors::describe(outcome->error).toStdString();
    EXPECT_EQ(outcome->value->value("echo"), args);
    EXPECT_EQ(outcome->value->value("side"), ChannelValue(fromApp ? "host" : "app"));
    ASSERT_EQ(seen.size(), 1);
    EXPECT_EQ(seen[0].method, QStringLiteral("screenUnderCursor"));
    // The handler refers to `seen`, which ends with this round.
    server.setMethodCallHandler(nullptr);
  }
}

TEST_F(MethodChannelTest, DeliveryAndReplyGoThroughTheEventLoop) {
  int calls = 0;
  std::shared_ptr<Outcome> outcome;
  // Starts as true so that the check below fails if the handler never gets to set it.
  bool doneRightAfterAnswer = true;
  host.setMethodCallHandler([&](const MethodCall &, const MethodResult &result) {
    ++calls;
    result.success(true);
    // `outcome` is assigned when start() returns, so this read depends on the handler running
    // later, from the event loop.
    doneRightAfterAnswer = outcome->done;
  });
  outcome = start(app.invokeMethod("m"));
  EXPECT_EQ(calls, 0) << "the handler ran inside the caller";
  runEventsUntil([&] { return outcome->done; });
  EXPECT_EQ(calls, 1);
  EXPECT_FALSE(doneRightAfterAnswer) << "the reply arrived inside the handler's answer";
  EXPECT_EQ(outcome->value, ChannelValue(true));
}

TEST_F(MethodChannelTest, LateAnswersReachTheirOwnCallers) {
  // Holding a copy of the MethodResult keeps the call open after the handler has returned.
  QList<std::pair<MethodCall, MethodResult>> pending;
  host.setMethodCallHandler([&](const MethodCall &call, const MethodResult &result) { pending.append({call, result}); });
  auto first = start(app.invokeMethod("a", 1));
  auto second = start(app.invokeMethod("b", 2));
  runEventsUntil([&] { return pending.size() == 2; });
  ASSERT_EQ(pending.size(), 2);
  drainEvents();
  EXPECT_FALSE(first->done);
  EXPECT_FALSE(pending[0].second.answered());

  // Answered out of order, well after the handler returned.
  pending[1].second.success(QString(pending[1].first.method + "!"));
  EXPECT_TRUE(pending[1].second.answered());
  runEventsUntil([&] { return second->done; });
  EXPECT_EQ(second->value, ChannelValue("b!"));
  EXPECT_FALSE(first->done);
  pending[0].second.success(*pending[0].first.arguments.asInt() * 10);
  runEventsUntil([&] { return first->done; });
  EXPECT_EQ(first->value, ChannelValue(10));
}

TEST_F(MethodChannelTest, ErrorReplyBecomesPlatformException) {
  host.setMethodCallHandler([](const MethodCall &, const MethodResult &result) {
    result.error("no_screen", "no display with that id", ChannelValue::Map{{"id", 7}});
  });
  const auto e = callAndWait(app, "captureScreen")->errorAs<PlatformException>();
  EXPECT_EQ(e.code, QStringLiteral("no_screen"));
  EXPECT_EQ(e.message, QStringLiteral("no display with that id"));
  EXPECT_EQ(e.details, ChannelValue(ChannelValue::Map{{"id", 7}}));
  EXPECT_STREQ(e.what(), "PlatformException(no_screen, no display with that id, {\"id\": 7})");
}

TEST_F(MethodChannelTest, ThrowingHandlerAnswersError) {
  host.setMethodCallHandler([](const MethodCall &, const MethodResult &) { throw std::runtime_error("disk on fire"); });
  const auto e = callAndWait(app, "m")->errorAs<PlatformException>();
  EXPECT_EQ(e.code, QStringLiteral("error"));
  EXPECT_TRUE(e.message.contains(QStringLiteral("disk on fire"))) << e.message.toStdString();
}

TEST_F(MethodChannelTest, HandlerThrowingAfterAnsweringReachesUncaughtHook) {
  QStringList uncaught;
  const auto previous = ToolkitErrors::setOnUncaught([&](const QString &error) {
    uncaught << error;
    return true;
  });
  host.setMethodCallHandler([](const MethodCall &, const MethodResult &result) {
    result.success(1);
    throw std::runtime_error("after the answer");
  });
  const auto outcome = callAndWait(app, "m");
  // Put back before the checks, as an ASSERT that fails returns at once and would leave a hook
  // that refers to the dead `uncaught`.
  ToolkitErrors::setOnUncaught(previous);
  EXPECT_EQ(outcome->value, ChannelValue(1));
  ASSERT_EQ(uncaught.size(), 1);
  EXPECT_TRUE(uncaught[0].contains(QStringLiteral("after the answer")));
}

TEST_F(MethodChannelTest, NobodyServingIsMissingPlugin) {
  // No handler at all; a handler on the caller's own side does not count.
  app.setMethodCallHandler([](const MethodCall &, const MethodResult &result) { result.success(1); });
  auto e = callAndWait(app, "hasPermission")->errorAs<MissingPluginException>();
  EXPECT_TRUE(e.message.contains(QStringLiteral("hasPermission")));
  EXPECT_TRUE(e.message.contains(name));

  struct Case {
    const char *what;
    MethodCallHandler handler;
  };
  std::optional<MethodResult> kept;
  const Case cases[] = {
      {"not implemented", [](const MethodCall &, const MethodResult &r) { r.notImplemented(); }},
      {"dropped unanswered", [](const MethodCall &, const MethodResult &) {}},
      {"kept, then dropped", [&](const MethodCall &, const MethodResult &r) { kept = r; }},
  };
  for (const Case &c : cases) {
    host.setMethodCallHandler(c.handler);
    auto outcome = start(app.invokeMethod("m"));
    // The third handler keeps its result, so that call does not finish by itself; waiting for
    // `done` alone would run into the timeout.
    runEventsUntil([&] { return outcome->done || kept; });
    if (kept) {
      drainEvents();
      EXPECT_FALSE(outcome->done) << c.what << ": answered while a copy of the result lives";
      // Dropping the last copy unanswered is what ends the call, with the same exception as
      // notImplemented().
      kept.reset();
    }
    runEventsUntil([&] { return outcome->done; });
    ASSERT_TRUE(outcome->done) << c.what;
    outcome->errorAs<MissingPluginException>();
  }

  host.setMethodCallHandler(nullptr);
  callAndWait(app, "m")->errorAs<MissingPluginException>();
}

TEST_F(MethodChannelTest, ChannelMayGoAwayWhileACallIsPending) {
  std::optional<MethodResult> kept;
  host.setMethodCallHandler([&](const MethodCall &, const MethodResult &r) { kept = r; });
  std::shared_ptr<Outcome> outcome;
  {
    // Both the channel and the arguments are gone before the loop delivers the call, so the
    // pending call cannot refer to either.
    const MethodChannel temporary(name, ChannelSide::App);
    const ChannelValue args = ChannelValue::List{"short-lived"};
    outcome = start(temporary.invokeMethod(QStringLiteral("m"), args));
  }
  runEventsUntil([&] { return kept.has_value(); });
  ASSERT_TRUE(kept);
  kept->success("still delivered");
  runEventsUntil([&] { return outcome->done; });
  EXPECT_EQ(outcome->value, ChannelValue("still delivered"));
}

TEST_F(MethodChannelTest, MalformedCallIsAnsweredBadEnvelope) {
  bool handled = false;
  host.setMethodCallHandler([&](const MethodCall &, const MethodResult &r) {
    handled = true;
    r.success();
  });
  std::optional<ByteBuffer> reply;
  // Sent past MethodChannel to get a broken envelope across: 03 01 is the integer -1 where the
  // method name belongs.
  BinaryMessenger::instance().send(ChannelSide::App, name, QByteArray::fromHex("0301"),
                                   [&](const ByteBuffer &bytes) { reply = bytes; });
  runEventsUntil([&] { return reply.has_value(); });
  ASSERT_TRUE(reply);
  EXPECT_FALSE(handled);
  const ChannelReply decoded = ChannelCodec::decodeReply(*reply);
  EXPECT_EQ(decoded.kind, ChannelReply::Kind::Error);
  EXPECT_EQ(decoded.code, QStringLiteral("bad_envelope"));
  EXPECT_FALSE(decoded.message.isEmpty());
}

TEST_F(MethodChannelTest, MalformedReplyIsCodecError) {
  BinaryMessenger::instance().setMessageHandler(
      ChannelSide::Host, name,
      [](const ByteBuffer &, const BinaryMessenger::Reply &reply) { reply(QByteArray::fromHex("0009")); });
  // 00 announces success, but 09 is no known value tag, so it is the caller's decoding that fails
  // and the task ends with the codec error.
  callAndWait(app, "m")->errorAs<ChannelCodecError>();
}

TEST_F(MethodChannelTest, UnencodableArgumentsFailTheCall) {
  bool handled = false;
  host.setMethodCallHandler([&](const MethodCall &, const MethodResult &r) { handled = true; });
  ChannelValue deep = 1;
  for (int k = 0; k <= ChannelCodec::kMaxDepth; ++k) deep = ChannelValue::List{deep};
  callAndWait(app, "m", deep)->errorAs<ChannelCodecError>();
  // Gives a call that was sent after all the time to arrive before `handled` is read.
  drainEvents();
  EXPECT_FALSE(handled);
}

#ifndef QT_NO_DEBUG
TEST_F(MethodChannelTest, AnsweringTwiceIsAnAssertion) {
  // The threadsafe style runs the test anew in a fresh process instead of going on in a fork,
  // where other threads would be missing.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_DEATH(
      {
        host.setMethodCallHandler([](const MethodCall &, const MethodResult &r) {
          r.success(1);
          r.success(2);
        });
        callAndWait(app, "m");
      },
      "answered twice");
}
#else
TEST_F(MethodChannelTest, AnsweringTwiceKeepsTheFirstAnswer) {
  // Assertions are compiled out in this build; the second answer is dropped.
  host.setMethodCallHandler([](const MethodCall &, const MethodResult &r) {
    r.success(1);
    r.error("late");
  });
  // Getting 1 shows that the first answer won; the later error() would have left `value` empty.
  EXPECT_EQ(callAndWait(app, "m")->value, ChannelValue(1));
  drainEvents();
}
#endif
