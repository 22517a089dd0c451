// The revision of what a conversion draws.
//
// Raised by every change that changes the bytes a conversion writes (game
// files, thumbnails) or the pictures it caches. Every image cache key covers
// it, so a warm cache never serves pictures drawn by earlier code, and the
// demo's output digests (tests/conversion/demo-output-digests.txt) are filed
// under it: a change of bytes needs a new revision and a new list in the same
// commit.
#pragma once

namespace brisolt {

inline constexpr int kRenderRevision = 1;

}  // namespace brisolt
