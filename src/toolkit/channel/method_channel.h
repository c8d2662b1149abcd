#pragma once

#include "toolkit/channel/binary_messenger.h"
#include "toolkit/channel/channel_codec.h"
#include "toolkit/channel/channel_value.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <exception>
#include <functional>
#include <memory>

namespace frambo {

// The host answered with an error.
class PlatformException : public std::exception {
 public:
  PlatformException(QString code, QString message = {}, ChannelValue details = {});
  const char *what() const noexcept override { return what_.constData(); }
  QString code;
  QString message;
  ChannelValue details;

 private:
  QByteArray what_;
};

// Nobody serves the method: no handler on the other side, or it answered
// "not implemented".
class MissingPluginException : public std::exception {
 public:
  explicit MissingPluginException(QString message);
  const char *what() const noexcept override { return what_.constData(); }
  QString message;

 private:
  QByteArray what_;
};

// The one-shot answer to a call. Copies share one state; a handler may keep
// a copy and answer later, on the UI thread. Answering twice is a
// programming error (assertion). A result dropped unanswered answers
// "not implemented".
class MethodResult {
 public:
  void success(const ChannelValue &value = {}) const;
  void error(const QString &code, const QString &message = {}, const ChannelValue &details = {}) const;
  void notImplemented() const;
  bool answered() const;

  struct State;
  explicit MethodResult(std::shared_ptr<State> state) : state_(std::move(state)) {}

 private:
  std::shared_ptr<State> state_;
};

using MethodCallHandler = std::function<void(const MethodCall &call, const MethodResult &result)>;

// A named method channel on one side of the messenger. Calls and replies
// are encoded to bytes and delivered through the event loop.
class MethodChannel {
 public:
  MethodChannel(QString name, ChannelSide side);

  const QString &name() const { return name_; }
  ChannelSide side() const { return side_; }

  // Completes with the reply value; throws PlatformException for an error
  // reply, MissingPluginException when nobody serves it, ChannelCodecError
  // for a reply that does not decode.
  QCoro::Task<ChannelValue> invokeMethod(const QString &method, const ChannelValue &arguments = {}) const;

  // Serves calls made on the other side; an empty handler removes it. A
  // handler that throws answers with the error code "error".
  void setMethodCallHandler(MethodCallHandler handler) const;

 private:
  QString name_;
  ChannelSide side_;
};

}  // namespace frambo
