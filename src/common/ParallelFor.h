// Running independent tasks on a few threads: the work of one screen (its
// segment layers) spread over the processor's cores.
#pragma once

#include <cstddef>
#include <functional>

namespace brisolt {

// The number of workers "one per core" means: the cores this process may run
// on, at least 1.
int CoreCount();

// Workers to use for a setting: Jobs when it is positive, else CoreCount().
int EffectiveJobs(int Jobs);

// Runs Task(i) for every i in 0..Count-1 on up to Jobs threads, the calling
// thread being one of them; tasks start in index order. After each task the
// calling thread finishes, AfterTask(tasks done so far) runs on it (may be
// empty). When a task raises, no further task starts and, once all running
// tasks have ended, the exception of the lowest index is raised again.
void ParallelFor(int Jobs, size_t Count, const std::function<void(size_t)>& Task,
                 const std::function<void(size_t)>& AfterTask = {});

}  // namespace brisolt
