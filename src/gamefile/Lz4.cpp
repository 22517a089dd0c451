// LZ4 block compression through the linked liblz4.
#include "gamefile/Lz4.h"

#include <lz4.h>
#include <lz4hc.h>

#include <algorithm>
#include <climits>
#include <string>

#include "common/Error.h"

namespace brisolt {

// Empty input returns 0 before liblz4 is called. Any non-positive result from LZ4_compress_HC
// means the block did not fit DestCapacity or the call failed, so it is raised rather than
// returned as a length.
int LZ4CompressBlock(const uint8_t* Source, int SourceSize, uint8_t* Dest, int DestCapacity) {
  if (SourceSize <= 0) return 0;
  const int n = LZ4_compress_HC(reinterpret_cast<const char*>(Source), reinterpret_cast<char*>(Dest), SourceSize,
                                DestCapacity, kLz4Level);
  if (n <= 0) {
    throw Exception("LZ4 compression failed (" + std::to_string(SourceSize) + " bytes)");
  }
  return n;
}

void LZ4CompressStream(const TMemoryStream& Source, TMemoryStream& Dest) {
  const size_t size = Source.Size();
  if (size == 0) return;
  // liblz4 takes int lengths. Rejecting anything above LZ4_MAX_INPUT_SIZE here keeps the
  // static_cast<int>(size) below exact.
  if (size > static_cast<size_t>(LZ4_MAX_INPUT_SIZE)) {
    throw Exception("LZ4 compression failed (" + std::to_string(size) + " bytes)");
  }
  // The capacity is twice the content, capped at INT_MAX so it fits the int parameter: a 1000-byte
  // blob gets a 2000-byte scratch block, of which only the n bytes produced are written to Dest.
  const uint64_t capacity = std::min<uint64_t>(uint64_t{2} * size, INT_MAX);
  std::vector<uint8_t> block(static_cast<size_t>(capacity));
  const int n = LZ4CompressBlock(Source.Data(), static_cast<int>(size), block.data(), static_cast<int>(capacity));
  Dest.Write(block.data(), static_cast<size_t>(n));
}

std::string Lz4Version() { return LZ4_versionString(); }

// Out first grows by the compressor's worst-case bound so the block can be written in place after
// Out's existing bytes. It is then trimmed to the real length n, leaving the earlier content
// untouched.
void AppendLZ4FastBlock(const uint8_t* Source, size_t Size, std::vector<uint8_t>& Out) {
  if (Size == 0) return;
  if (Size > static_cast<size_t>(LZ4_MAX_INPUT_SIZE))
    throw Exception("LZ4 compression failed (" + std::to_string(Size) + " bytes)");
  const size_t start = Out.size();
  const int bound = LZ4_compressBound(static_cast<int>(Size));
  Out.resize(start + static_cast<size_t>(bound));
  const int n = LZ4_compress_default(reinterpret_cast<const char*>(Source), reinterpret_cast<char*>(Out.data() + start),
                                     static_cast<int>(Size), bound);
  if (n <= 0) throw Exception("LZ4 compression failed (" + std::to_string(Size) + " bytes)");
  Out.resize(start + static_cast<size_t>(n));
}

void CompressBlob(const TMemoryStream& Source, TMemoryStream& Dest, uint32_t& RawSize, uint32_t& StoredSize,
                  const TBlockCompressor& Compressor) {
  // Both sizes are stored as uint32_t, so larger content is refused before the casts at the end
  // could truncate.
  if (Source.Size() > UINT32_MAX) {
    throw Exception("blob size is too large (" + std::to_string(Source.Size()) + " bytes)");
  }
  Dest.Clear();
  if (Compressor)
    Compressor(Source, Dest);
  else
    LZ4CompressStream(Source, Dest);
  // ">=" also drops a block of equal length, because the reader tells the forms apart only by
  // Size2 < Size1. For example, 100 bytes that compress to 100 are stored raw, with Size1 = Size2
  // = 100.
  if (Dest.Size() >= Source.Size()) {
    Dest.Clear();
    Dest.Write(Source.Data(), Source.Size());
  }
  RawSize = static_cast<uint32_t>(Source.Size());
  StoredSize = static_cast<uint32_t>(Dest.Size());
}

bool LZ4DecompressBlock(const uint8_t* Source, size_t StoredSize, size_t RawSize, std::vector<uint8_t>& Out) {
  // liblz4 takes int lengths, and a zero-length stored block cannot decode, so these cases fail
  // without calling it.
  if (StoredSize == 0 || StoredSize > static_cast<size_t>(INT_MAX) || RawSize > static_cast<size_t>(INT_MAX)) {
    return false;
  }
  // Out is sized to exactly RawSize, so a block that would produce more makes LZ4_decompress_safe
  // fail. One that produces fewer is caught by the n == RawSize test.
  Out.assign(RawSize, 0);
  const int n = LZ4_decompress_safe(reinterpret_cast<const char*>(Source), reinterpret_cast<char*>(Out.data()),
                                    static_cast<int>(StoredSize), static_cast<int>(RawSize));
  return n >= 0 && static_cast<size_t>(n) == RawSize;
}

}  // namespace brisolt
