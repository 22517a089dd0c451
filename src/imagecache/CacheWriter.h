// TCacheWriter: what went wrong with one build's cache files — the first
// write that failed, and the first cache file that could not be used for what
// lay at its name — so that a build reports each once. The files themselves
// are written by the build's cache slot (ImageCache.h) as they are handed
// over: in the cache's compact form a write costs less than a thread beside
// the build would (measured on Convert All with every core busy).
#pragma once

#include <mutex>
#include <string>

namespace brisolt {

class TCacheWriter {
 public:
  // Keeps Problem (why a cache file could not be written) when it is the
  // build's first. Any thread may call it.
  void NoteFailedWrite(std::string Problem);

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
