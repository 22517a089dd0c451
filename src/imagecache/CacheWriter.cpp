/*
 * Keeps the first write failure and the first unusable file under one mutex. Finish and
 * TakeUnusable hand each one over and empty its slot for the next round.
 */
#include "imagecache/CacheWriter.h"

#include <utility>

namespace brisolt {

void TCacheWriter::NoteFailedWrite(std::string Problem) {
  const std::lock_guard lock(FMutex);
  // Later problems are dropped, so each is reported once.
  if (FFailure.empty()) FFailure = std::move(Problem);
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
