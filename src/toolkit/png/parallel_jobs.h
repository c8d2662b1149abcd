#pragma once

#include <functional>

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

}  // namespace frambo::png
