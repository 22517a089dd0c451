// TCacheWriter: stores a build's cache files and remembers the first write
// that failed, so that a build reports it once. The files are written as
// they are handed over: in the cache's compact form a write costs less than
// a thread beside the build would (measured on Convert All with every core
// busy).
#pragma once

#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

namespace brisolt {

class TCacheWriter {
 public:
  // Gives the bytes of a cache file; may raise Exception.
  using TEncode = std::function<std::vector<uint8_t>()>;

  // Stores the bytes that Encode gives as FileName (WriteCacheFile); a
  // failure is kept for Finish, never raised. Any thread may call it.
  void Write(const std::string& FileName, const TEncode& Encode);

  // Why the first failed write since the last Finish failed, or empty when
  // none failed.
  std::string Finish();

 private:
  std::mutex FMutex;
  std::string FFailure;
};

}  // namespace brisolt
