#include "conversion/CacheWriter.h"

#include <exception>
#include <utility>

#include "common/Error.h"
#include "conversion/ImageCache.h"

namespace brisolt {

void TCacheWriter::Write(const std::string& FileName, const TEncode& Encode) {
  std::string problem;
  try {
    problem = WriteCacheFile(FileName, Encode());
  } catch (const Exception& e) {
    problem = e.what();
  } catch (const std::exception& e) {
    problem = e.what();  // e.g. out of memory: the cache only saves time
  }
  if (problem.empty()) return;
  const std::lock_guard lock(FMutex);
  if (FFailure.empty()) FFailure = std::move(problem);
}

std::string TCacheWriter::Finish() {
  const std::lock_guard lock(FMutex);
  return std::exchange(FFailure, std::string());
}

}  // namespace brisolt
