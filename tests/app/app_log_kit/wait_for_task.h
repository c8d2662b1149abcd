#pragma once

#include <QCoro/QCoroTask>
#include <exception>
#include <optional>
#include <type_traits>

namespace frambo::testing {

namespace detail {
template <typename T>
QCoro::Task<> settle(QCoro::Task<T> task, std::optional<std::conditional_t<std::is_void_v<T>, bool, T>> &result,
                     std::exception_ptr &error) {
  try {
    if constexpr (std::is_void_v<T>) {
      co_await std::move(task);
      result = true;
    } else {
      result = co_await std::move(task);
    }
  } catch (...) {
    error = std::current_exception();
  }
}
}  // namespace detail

// Runs the event loop until the task completes and gives its result, or
// rethrows its failure (QCoro::waitFor would wait for ever on a failure).
template <typename T>
T waitForTask(QCoro::Task<T> &&task) {
  std::optional<std::conditional_t<std::is_void_v<T>, bool, T>> result;
  std::exception_ptr error;
  QCoro::waitFor(detail::settle<T>(std::move(task), result, error));
  if (error) std::rethrow_exception(error);
  if constexpr (!std::is_void_v<T>) return std::move(*result);
}

}  // namespace frambo::testing
