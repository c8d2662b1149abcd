#pragma once

#include <QCoro/QCoroFuture>
#include <QCoro/QCoroTask>
#include <QFuture>
#include <QPromise>
#include <QThreadPool>
#include <exception>
#include <functional>
#include <memory>
#include <utility>

namespace frambo {

// Runs `work` on a pool thread and resumes on the caller's thread, so the
// event loop keeps running meanwhile; a failure of `work` is rethrown here.
template <typename T>
QCoro::Task<T> onWorker(std::function<T()> work) {
  struct Result {
    T value{};
    std::exception_ptr error;
  };
  auto promise = std::make_shared<QPromise<Result>>();
  QFuture<Result> future = promise->future();
  promise->start();
  QThreadPool::globalInstance()->start([promise, work = std::move(work)]() mutable {
    Result result;
    try {
      result.value = work();
    } catch (...) {
      result.error = std::current_exception();
    }
    // Whatever the job held (a screen image, say) goes before the caller
    // hears of the result.
    work = nullptr;
    promise->addResult(std::move(result));
    promise->finish();
  });
  Result result = co_await future;
  if (result.error) std::rethrow_exception(result.error);
  co_return std::move(result.value);
}

}  // namespace frambo
