/*
 * Runs indexed tasks on helper threads plus the calling thread. An atomic counter hands out each
 * index once, in increasing order. A failing task's exception is kept under a mutex, with the
 * lowest failing index winning. A shared flag then stops every worker from taking further indices.
 * AfterTask runs only on the calling thread.
 */
#include "common/ParallelFor.h"

#include "platform/Platform.h"

#include <algorithm>
#include <atomic>
#include <exception>
#include <mutex>
#include <thread>
#include <vector>

namespace brisolt {

int CoreCount() { return UsableCoreCount(); }

int EffectiveJobs(int Jobs) { return Jobs > 0 ? Jobs : CoreCount(); }

void ParallelFor(int Jobs, size_t Count, const std::function<void(size_t)>& Task,
                 const std::function<void(size_t)>& AfterTask) {
  std::atomic<size_t> next{0};
  std::atomic<size_t> done{0};
  std::atomic<bool> failed{false};
  std::mutex mutex;
  std::exception_ptr error;
  // Count means "no error yet", since it lies above every real index.
  size_t errorIndex = Count;

  auto work = [&](bool Caller) {
    for (;;) {
      if (failed.load()) return;
      const size_t index = next.fetch_add(1);
      if (index >= Count) return;
      try {
        Task(index);
      } catch (...) {
        std::lock_guard<std::mutex> lock(mutex);
        if (index < errorIndex) {
          errorIndex = index;
          error = std::current_exception();
        }
        // Other workers see the flag before taking their next index; tasks already running still
        // finish.
        failed = true;
        return;
      }
      // done counts tasks finished on every thread, so the value passed to AfterTask can jump by
      // more than one between calls.
      const size_t finished = done.fetch_add(1) + 1;
      if (Caller && AfterTask) AfterTask(finished);
    }
  };

  // Jobs of 0 or less still gives one thread, the caller, and there are never more threads than
  // tasks. With Count 0, no helper starts and work returns at once.
  const size_t threads = std::min<size_t>(static_cast<size_t>(std::max(1, Jobs)), Count);
  std::vector<std::thread> helpers;
  for (size_t i = 1; i < threads; ++i) helpers.emplace_back(work, false);
  try {
    work(true);
  } catch (...) {
    // AfterTask raised: stop handing out tasks, let the helpers end.
    failed = true;
    // Helpers are joined before rethrowing: a joinable std::thread being destroyed calls
    // std::terminate, and work refers to this frame's locals.
    for (std::thread& helper : helpers) helper.join();
    throw;
  }
  for (std::thread& helper : helpers) helper.join();
  if (error) std::rethrow_exception(error);
}

}  // namespace brisolt
