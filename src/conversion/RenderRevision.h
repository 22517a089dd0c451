// The revision of what a conversion draws.
//
// Raised by every change that changes the bytes a conversion writes (game
// files, thumbnails) or the pictures it caches. Every key of a drawn picture
// starts from RenderCacheKey, so a warm cache never serves pictures drawn by earlier code, and the
// demo's output digests (tests/conversion/demo-output-digests.txt) are filed
// under it: a change of bytes needs a new revision and a new list in the same
// commit.
#pragma once

#include <string_view>

#include "imagecache/ImageCache.h"

namespace brisolt {

inline constexpr int kRenderRevision = 1;

// The cache key of a picture drawn at stage Stage, covering the revision.
inline TCacheKey RenderCacheKey(std::string_view Stage) {
  TCacheKey key(Stage);
  key.Add(int64_t{kRenderRevision});
  return key;
}

}  // namespace brisolt
