// The LZ4 blocks of a game file's blobs in the image cache. The compressor
// at its highest level is a large part of a conversion whose pictures come
// from the cache; its block depends only on the blob's content and the
// compressor, which is what the key digests. A block read back is used only
// when it decompresses to exactly the blob's content; otherwise the blob is
// compressed anew and the block stored again.
#pragma once

#include <functional>

#include "imagecache/ImageCache.h"
#include "gamefile/GameData.h"
#include "gamefile/Lz4.h"

namespace brisolt {

// A compressor for TGameData that reads and fills the slot that SlotOf gives
// for each blob (the compressor itself when that slot is off, and for blobs
// under 16 KiB).
TGameData::TBlobCompressor CachedBlobCompressor(std::function<TCacheSlot(int Blob)> SlotOf);

}  // namespace brisolt
