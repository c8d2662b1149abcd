#include "toolkit/png/parallel_jobs.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <exception>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace frambo::png {

namespace {

// One call's jobs. Threads claim jobs by number; the caller waits until
// every job is done, not until every thread has shown up: on a loaded
// machine a thread woken late found nothing left to do, and waiting for it
// (or, before the pool, for a fresh thread to start and end) cost more than
// the work.
struct Batch {
  Batch(int count, int workers, const std::function<void(int, int)> &job)
      : count(count), workers(workers), job(job) {}
  const int count;
  const int workers;
  const std::function<void(int, int)> &job;  // valid while jobs remain
  std::atomic<int> next{0};
  std::atomic<bool> failed{false};
  std::mutex mutex;
  std::condition_variable finished;
  int done = 0;  // under mutex
  std::exception_ptr firstError;

  bool hasWork(int worker) const { return worker < workers && next.load(std::memory_order_relaxed) < count; }

  // Runs jobs until none are left to claim, or until `leave` says to stop
  // between two jobs.
  template <typename Leave>
  void work(int worker, const Leave &leave) {
    for (int i; !leave() && (i = next.fetch_add(1)) < count;) {
      std::exception_ptr error;
      if (!failed.load(std::memory_order_relaxed)) {
        try {
          job(i, worker);
        } catch (...) {
          error = std::current_exception();
          failed = true;
        }
      }
      const std::lock_guard lock(mutex);
      if (error && !firstError) firstError = error;
      if (++done == count) finished.notify_all();
    }
  }
  void work(int worker) {
    work(worker, [] { return false; });
  }
};

// Threads kept for the life of the process, so that an encode does not
// start and end a thread per core each time.
class Pool {
 public:
  static Pool &shared() {
    static Pool *pool = new Pool;  // never destroyed: its threads wait to the end
    return *pool;
  }

  // Has at least `helpers` threads; fewer when the system refuses more.
  void ensure(int helpers) {
    const std::lock_guard lock(mutex_);
    while (int(threads_) < helpers) {
      try {
        std::thread(&Pool::serve, this, int(threads_) + 1).detach();
      } catch (...) {
        return;  // the caller and the threads there are share the jobs
      }
      ++threads_;
    }
  }

  void post(const std::shared_ptr<Batch> &batch) {
    {
      const std::lock_guard lock(mutex_);
      queue_.push_back(batch);
      posted_.fetch_add(1, std::memory_order_relaxed);
    }
    wake_.notify_all();
  }

  void withdraw(const std::shared_ptr<Batch> &batch) {
    const std::lock_guard lock(mutex_);
    queue_.erase(std::remove(queue_.begin(), queue_.end(), batch), queue_.end());
  }

 private:
  // The newest batch goes first, and a thread looks again after each job
  // once another was posted: a short batch whose caller waits on the UI
  // thread (a paint's row copies) would otherwise wait for every strip of
  // an encode that runs meanwhile.
  void serve(int worker) {
    for (;;) {
      std::shared_ptr<Batch> batch;
      std::uint64_t seen = 0;
      {
        std::unique_lock lock(mutex_);
        wake_.wait(lock, [&] {
          for (auto b = queue_.rbegin(); b != queue_.rend(); ++b) {
            if ((*b)->hasWork(worker)) {
              batch = *b;
              return true;
            }
          }
          return false;
        });
        seen = posted_.load(std::memory_order_relaxed);
      }
      batch->work(worker, [&] { return posted_.load(std::memory_order_relaxed) != seen; });
    }
  }

  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<std::shared_ptr<Batch>> queue_;
  std::atomic<std::uint64_t> posted_{0};
  std::size_t threads_ = 0;
};

}  // namespace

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
  Pool &pool = Pool::shared();
  pool.ensure(workers - 1);
  const auto batch = std::make_shared<Batch>(count, workers, job);
  pool.post(batch);
  batch->work(0);
  {
    std::unique_lock lock(batch->mutex);
    batch->finished.wait(lock, [&] { return batch->done == count; });
  }
  pool.withdraw(batch);
  if (batch->firstError) std::rethrow_exception(batch->firstError);
}

}  // namespace frambo::png
