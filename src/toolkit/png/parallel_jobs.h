#pragma once

#include <functional>

namespace frambo::png {

// Runs job(0) .. job(count - 1) on up to `threads` threads (the caller's
// among them) and returns when all are done. The first exception a job
// throws is rethrown here; jobs not yet started are then skipped.
void runParallel(int count, int threads, const std::function<void(int)> &job);

}  // namespace frambo::png
