/*
 * Wraps a per-blob slot lookup in an LZ4 compressor that reuses stored blocks. Blocks are keyed by
 * the LZ4 version, the level and a digest of the blob. A miss compresses the blob into Dest and
 * stores those new bytes.
 */
#include "imagecache/BlockCache.h"

#include <cstring>

namespace brisolt {

TGameData::TBlobCompressor CachedBlobCompressor(std::function<TCacheSlot(int Blob)> SlotOf) {
  return [SlotOf = std::move(SlotOf)](int Blob, const TMemoryStream& Source, TMemoryStream& Dest) {
    // A small blob compresses in less time than its cache file takes.
    constexpr size_t kSmallBlob = 16 * 1024;
    // A default TCacheSlot is off, so small blobs go straight to plain compression.
    const TCacheSlot cache = Source.Size() < kSmallBlob ? TCacheSlot() : SlotOf(Blob);
    if (!cache.On()) {
      LZ4CompressStream(Source, Dest);
      return;
    }
    TCacheKey key("lz4 block");
    key.Add(Lz4Version()).Add(kLz4Level).AddContent(Source.Data(), Source.Size());
    std::vector<uint8_t> block, content;
    // Decompressing and comparing byte for byte means a stale or colliding block falls back to
    // compressing anew.
    if (cache.Read(key, block) &&
        LZ4DecompressBlock(block.data(), block.size(), Source.Size(), content) &&
        std::memcmp(content.data(), Source.Data(), Source.Size()) == 0) {
      Dest.Write(block.data(), block.size());
      return;
    }
    // Dest may already hold earlier blobs, so only the bytes written from here on are stored.
    const size_t start = Dest.Position();
    LZ4CompressStream(Source, Dest);
    cache.Store(key, [&] { return std::vector<uint8_t>(Dest.Data() + start, Dest.Data() + Dest.Size()); });
  };
}

}  // namespace brisolt
