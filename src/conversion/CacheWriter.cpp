/*
 * Implements TCacheWriter's two first-wins slots under one mutex. Write turns any exception from
 * encoding or storing into a message. Finish and TakeUnusable hand a slot back and empty it, so
 * the next build's first problem is kept again.
 */
#include "conversion/CacheWriter.h"

#include <exception>
#include <utility>

#include "common/Error.h"
#include "conversion/ImageCache.h"

namespace brisolt {

void TCacheWriter::Write(const std::string& FileName, const std::string& KeyDigest, const TEncode& Encode) {
  std::string problem;
  try {
    problem = WriteCacheFile(FileName, KeyDigest, Encode());
  } catch (const Exception& e) {
    problem = e.what();
  } catch (const std::exception& e) {
    problem = e.what();  // e.g. out of memory: the cache only saves time
  }
  if (problem.empty()) return;
  const std::lock_guard lock(FMutex);
  // Only the first failure is kept; later ones are dropped until Finish empties the slot.
  if (FFailure.empty()) FFailure = std::move(problem);
}

void TCacheWriter::NoteUnusable(std::string Problem) {
  const std::lock_guard lock(FMutex);
  if (FUnusable.empty()) FUnusable = std::move(Problem);
}

std::string TCacheWriter::Finish() {
  const std::lock_guard lock(FMutex);
  return std::exchange(FFailure, std::string());
}

std::string TCacheWriter::TakeUnusable() {
  const std::lock_guard lock(FMutex);
  return std::exchange(FUnusable, std::string());
}

}  // namespace brisolt
