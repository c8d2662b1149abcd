#include "toolkit/png/parallel_jobs.h"

#include <algorithm>
#include <atomic>
#include <exception>
#include <mutex>
#include <thread>
#include <vector>

namespace frambo::png {

int parallelWorkers(int count, int threads) { return count <= 0 ? 0 : std::clamp(threads, 1, count); }

void runParallel(int count, int threads, const std::function<void(int)> &job) {
  runParallelOnWorkers(count, threads, [&job](int i, int) { job(i); });
}

void runParallelOnWorkers(int count, int threads, const std::function<void(int, int)> &job) {
  if (count <= 0) return;
  const int workers = parallelWorkers(count, threads);
  if (workers == 1) {
    for (int i = 0; i < count; ++i) job(i, 0);
    return;
  }

  std::atomic<int> next{0};
  std::atomic<bool> failed{false};
  std::exception_ptr firstError;
  std::mutex errorMutex;
  const auto work = [&](int worker) {
    for (int i; !failed.load(std::memory_order_relaxed) && (i = next.fetch_add(1)) < count;) {
      try {
        job(i, worker);
      } catch (...) {
        const std::lock_guard lock(errorMutex);
        if (!firstError) firstError = std::current_exception();
        failed = true;
      }
    }
  };

  std::vector<std::thread> pool;
  pool.reserve(std::size_t(workers - 1));
  try {
    for (int t = 1; t < workers; ++t) pool.emplace_back(work, t);
  } catch (...) {
    // Could not start every thread: the ones running and the caller share
    // the jobs.
  }
  work(0);
  for (auto &thread : pool) thread.join();
  if (firstError) std::rethrow_exception(firstError);
}

}  // namespace frambo::png
