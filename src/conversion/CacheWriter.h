// TCacheWriter: stores a build's cache files and remembers the first write
// that failed, and the first cache file that could not be used for what lay
// at its name, so that a build reports each once. The files are written as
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

  // Stores the bytes that Encode gives as FileName, under the key whose
  // digest is KeyDigest (WriteCacheFile); a failure is kept for Finish, never
  // raised. Any thread may call it.
  void Write(const std::string& FileName, const std::string& KeyDigest, const TEncode& Encode);

  // Keeps Problem (what lay at a cache file's name instead of a usable file)
  // when it is the build's first. Any thread may call it.
  void NoteUnusable(std::string Problem);

  // Why the first failed write since the last Finish failed, or empty when
  // none failed.
  std::string Finish();

  // The first problem noted since the last call, or empty.
  std::string TakeUnusable();

 private:
  std::mutex FMutex;
  std::string FFailure;
  std::string FUnusable;
};

}  // namespace brisolt
