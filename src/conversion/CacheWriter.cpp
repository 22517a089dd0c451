#include "conversion/CacheWriter.h"

#include <utility>

#include "common/Error.h"
#include "conversion/ImageCache.h"

namespace brisolt {

TCacheWriter::~TCacheWriter() {
  {
    // A build that stops early still leaves the pictures of its finished steps.
    std::unique_lock lock(FMutex);
    FIdle.wait(lock, [this] { return FJobs.empty() && !FBusy; });
    FStop = true;
  }
  FWake.notify_all();
  if (FThread.joinable()) FThread.join();
}

void TCacheWriter::Write(std::string FileName, TEncode Encode) {
  {
    const std::lock_guard lock(FMutex);
    FJobs.push_back({std::move(FileName), std::move(Encode)});
    if (!FThread.joinable()) FThread = std::thread([this] { Run(); });
  }
  FWake.notify_one();
}

std::string TCacheWriter::Finish() {
  std::unique_lock lock(FMutex);
  FIdle.wait(lock, [this] { return FJobs.empty() && !FBusy; });
  return std::exchange(FFailure, std::string());
}

void TCacheWriter::Run() {
  std::unique_lock lock(FMutex);
  for (;;) {
    FWake.wait(lock, [this] { return FStop || !FJobs.empty(); });
    if (FJobs.empty()) return;  // stopped
    TJob job = std::move(FJobs.front());
    FJobs.pop_front();
    FBusy = true;
    lock.unlock();
    std::string problem;
    try {
      problem = WriteCacheFile(job.FileName, job.Encode());
    } catch (const Exception& e) {
      problem = e.what();
    } catch (const std::exception& e) {
      problem = e.what();  // e.g. out of memory: the cache only saves time
    }
    lock.lock();
    FBusy = false;
    if (FFailure.empty()) FFailure = problem;
    if (FJobs.empty()) FIdle.notify_all();
  }
}

}  // namespace brisolt
