// Block compression of the game file's blobs: one raw LZ4 block (no frame)
// from liblz4's high-compression compressor at level 12, kept only when it is
// strictly shorter than the content; and the checked inverse for readers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "common/MemoryStream.h"

namespace brisolt {

inline constexpr int kLz4Level = 12;

// Compresses SourceSize bytes at Source into at most DestCapacity bytes at
// Dest; returns the block length, 0 for an empty input. Raises Exception when
// the compressor fails.
int LZ4CompressBlock(const uint8_t* Source, int SourceSize, uint8_t* Dest, int DestCapacity);

// Compresses the whole content of Source (whatever its position) into one
// block, with a capacity of twice the input, and writes it to Dest at Dest's
// position.
void LZ4CompressStream(const TMemoryStream& Source, TMemoryStream& Dest);

// Writes the LZ4 block of Source into Dest exactly as LZ4CompressStream does;
// it may take the block from elsewhere, e.g. a cache of earlier blocks.
using TBlockCompressor = std::function<void(const TMemoryStream& Source, TMemoryStream& Dest)>;

// A blob's stored form: Dest is emptied and receives the LZ4 block (from
// Compressor when given) when that is strictly shorter than Source, otherwise
// a copy of Source. RawSize is Source's length, StoredSize Dest's length.
void CompressBlob(const TMemoryStream& Source, TMemoryStream& Dest, uint32_t& RawSize, uint32_t& StoredSize,
                  const TBlockCompressor& Compressor = nullptr);

// Appends Size bytes at Source (at most LZ4_MAX_INPUT_SIZE) to Out as one
// block of the fast compressor, for stores where speed counts more than
// size (the image cache). Nothing for Size 0; raises Exception on failure.
void AppendLZ4FastBlock(const uint8_t* Source, size_t Size, std::vector<uint8_t>& Out);

// The linked liblz4's version, e.g. "1.9.4".
std::string Lz4Version();

// Decompresses one block that must yield exactly RawSize bytes. Returns false
// (Out then holds garbage) for a damaged block or one of another length. The caller
// bounds RawSize before calling.
bool LZ4DecompressBlock(const uint8_t* Source, size_t StoredSize, size_t RawSize, std::vector<uint8_t>& Out);

}  // namespace brisolt
