#pragma once

#include <functional>
#include <memory>

namespace frambo::png {

// Runs job(0) .. job(count - 1) on up to `threads` threads (the caller's
// among them) and returns when all are done. The first exception a job
// throws is rethrown here; jobs not yet started are then skipped.
void runParallel(int count, int threads, const std::function<void(int)> &job);

// How many threads runParallel uses for `count` jobs.
int parallelWorkers(int count, int threads);

// As runParallel, and each job also learns which of the threads runs it
// (0 .. parallelWorkers(count, threads) - 1), so that state a thread reuses
// from job to job can be kept per thread.
void runParallelOnWorkers(int count, int threads, const std::function<void(int job, int worker)> &job);

// Jobs started on the kept threads without waiting for them: for work that
// overlaps the caller's own (mapping a buffer wanted soon). wait(), and the
// destructor, return once every job is done; the waiter runs the jobs no
// thread has taken yet itself. A job must not throw: no one would hear of
// it, so it ends the program as any uncaught error does.
class ParallelRun {
 public:
  ParallelRun() = default;
  ParallelRun(int count, int threads, std::function<void(int)> job);
  ~ParallelRun() { wait(); }
  ParallelRun(ParallelRun &&) noexcept;
  ParallelRun &operator=(ParallelRun &&other) noexcept;
  void wait();
  // Every job has run (or there were none); never blocks.
  bool done() const;

 private:
  struct State;
  std::shared_ptr<State> state_;
};

// Starts the threads runParallel(count, threads) would use, for a caller
// that wants none started at a busy moment later: a thread's stack is a
// fresh mapping, and it waits for the address space's lock behind any
// thread that is mapping pages meanwhile.
void prepareParallelWorkers(int threads);

}  // namespace frambo::png
