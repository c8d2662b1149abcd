#pragma once

#include "toolkit/core/errors.h"

#include <QCoro/QCoroTask>
#include <utility>

namespace frambo {

namespace detail {
template <typename T>
QCoro::Task<> detached(QCoro::Task<T> task) {
  try {
    co_await std::move(task);
  } catch (...) {
    ToolkitErrors::reportUncaught(std::current_exception());
  }
}
}  // namespace detail

// Starts work that nobody waits for; a failure reaches the uncaught-error hook.
template <typename T>
void detach(QCoro::Task<T> &&task) {
  detail::detached<T>(std::move(task));
}

}  // namespace frambo
