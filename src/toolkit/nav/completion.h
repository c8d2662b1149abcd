#pragma once

#include <QCoro/QCoroSignal>
#include <QCoro/QCoroTask>
#include <QObject>
#include <any>
#include <memory>
#include <optional>

namespace frambo {

// The one-shot result of a layer (route, sheet, popover), shared between the
// layer and whoever awaits it. It lives apart from the layer: QCoro's signal
// awaiter is queued on its sender, so a layer destroyed in the same turn (its
// window going away) would drop the wake-up and leave the caller waiting for
// ever. The first `complete` wins; later ones do nothing.
class Completion : public QObject {
  Q_OBJECT

 public:
  bool isDone() const { return done_; }
  const std::optional<std::any> &value() const { return value_; }
  void complete(std::optional<std::any> value = std::nullopt) {
    if (done_) return;
    done_ = true;
    value_ = std::move(value);
    Q_EMIT done();
  }

  // The value as a T, or none when there is none or it is of another type.
  template <typename T>
  std::optional<T> valueAs() const {
    if (!value_ || value_->type() != typeid(T)) return std::nullopt;
    return std::any_cast<T>(*value_);
  }

 Q_SIGNALS:
  void done();

 private:
  bool done_ = false;
  std::optional<std::any> value_;
};

// Completes when `completion` does, with its value as a T.
template <typename T>
QCoro::Task<std::optional<T>> awaitCompletion(std::shared_ptr<Completion> completion) {
  if (!completion->isDone()) co_await qCoro(completion.get(), &Completion::done);
  co_return completion->template valueAs<T>();
}

// Completes when `completion` does, with its value as it is.
inline QCoro::Task<std::optional<std::any>> awaitCompletionValue(std::shared_ptr<Completion> completion) {
  if (!completion->isDone()) co_await qCoro(completion.get(), &Completion::done);
  co_return completion->value();
}

}  // namespace frambo
