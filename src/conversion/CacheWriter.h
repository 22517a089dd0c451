// TCacheWriter: stores a build's cache files on a thread of its own, so that
// the build goes on while its pictures are encoded and written.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace brisolt {

class TCacheWriter {
 public:
  // Gives the bytes of a cache picture (EncodeCachePicture); may raise Exception.
  using TEncode = std::function<std::vector<uint8_t>()>;

  TCacheWriter() = default;
  // Finishes the writes queued so far.
  ~TCacheWriter();
  TCacheWriter(const TCacheWriter&) = delete;
  TCacheWriter& operator=(const TCacheWriter&) = delete;

  // Queues the picture that Encode gives, to be stored as FileName
  // (WriteCacheFile). Any thread may call it.
  void Write(std::string FileName, TEncode Encode);

  // Waits for every write queued so far. Returns why the first failed write
  // since the last Finish failed, or empty when none failed.
  std::string Finish();

 private:
  struct TJob {
    std::string FileName;
    TEncode Encode;
  };
  void Run();

  std::mutex FMutex;
  std::condition_variable FWake;  // a job is queued, or the writer stops
  std::condition_variable FIdle;  // the queue is empty and no job runs
  std::deque<TJob> FJobs;
  bool FBusy = false;
  bool FStop = false;
  std::string FFailure;
  std::thread FThread;  // started by the first write
};

}  // namespace brisolt
