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
  // A batch whose caller does not wait: it holds its job itself.
  Batch(int count, int workers, std::function<void(int, int)> &&owned)
      : count(count), workers(workers), owned(std::move(owned)), job(this->owned) {}
  const int count;
  const int workers;
  const std::function<void(int, int)> owned;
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

  // Returns once every job is done; the first error is rethrown.
  void await() {
    {
      std::unique_lock lock(mutex);
      finished.wait(lock, [&] { return done == count; });
    }
    if (firstError) std::rethrow_exception(firstError);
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
  pool.withdraw(batch);
  batch->await();
}

void prepareParallelWorkers(int threads) { Pool::shared().ensure(threads - 1); }

struct ParallelRun::State {
  std::shared_ptr<Batch> batch;
};

ParallelRun::ParallelRun(int count, int threads, std::function<void(int)> job) {
  if (count <= 0) return;
  // Worker 0 is the waiter's place: the kept threads 1 .. threads run the
  // jobs meanwhile.
  const int workers = std::max(threads, 1) + 1;
  Pool &pool = Pool::shared();
  pool.ensure(workers - 1);
  state_ = std::make_shared<State>();
  state_->batch = std::make_shared<Batch>(count, workers, [job = std::move(job)](int i, int) noexcept { job(i); });
  pool.post(state_->batch);
}

ParallelRun::ParallelRun(ParallelRun &&other) noexcept : state_(std::move(other.state_)) {}

ParallelRun &ParallelRun::operator=(ParallelRun &&other) noexcept {
  if (this != &other) {
    wait();
    state_ = std::move(other.state_);
  }
  return *this;
}

bool ParallelRun::done() const {
  if (!state_) return true;
  Batch &batch = *state_->batch;
  const std::lock_guard lock(batch.mutex);
  return batch.done == batch.count;
}

void ParallelRun::wait() {
  if (!state_) return;
  const std::shared_ptr<Batch> batch = std::move(state_->batch);
  state_.reset();
  batch->work(0);
  Pool::shared().withdraw(batch);
  batch->await();  // its jobs do not throw
}

}  // namespace frambo::png
