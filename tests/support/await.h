#pragma once

#include <QCoro/QCoroTask>
#include <exception>
#include <optional>

namespace frambo::testing {

namespace detail {
template <typename T>
struct Outcome {
  std::optional<T> value;
  std::exception_ptr error;
};
template <>
struct Outcome<void> {
  std::exception_ptr error;
};

template <typename T>
QCoro::Task<Outcome<T>> settle(QCoro::Task<T> task) {
  Outcome<T> out;
  try {
    if constexpr (std::is_void_v<T>) {
      co_await std::move(task);
    } else {
      out.value.emplace(co_await std::move(task));
    }
  } catch (...) {
    out.error = std::current_exception();
  }
  co_return out;
}
}  // namespace detail

// Runs the event loop until the task completes and returns its value or
// rethrows its failure. QCoro::waitFor alone never returns when the awaited
// task throws, so tests await through here.
template <typename T>
T await(QCoro::Task<T> task) {
  auto outcome = QCoro::waitFor(detail::settle<T>(std::move(task)));
  if (outcome.error) std::rethrow_exception(outcome.error);
  if constexpr (!std::is_void_v<T>) return std::move(*outcome.value);
}

// The failure of a task, or null when it succeeded.
template <typename T>
std::exception_ptr failureOf(QCoro::Task<T> task) {
  return QCoro::waitFor(detail::settle<T>(std::move(task))).error;
}

}  // namespace frambo::testing
