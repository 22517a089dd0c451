/*
 * Exercises the LZ4 block compressor, the blob wrapper and the block decompressor.
 * LZ4CompressStream writes a raw block. CompressBlob replaces whatever the destination held and
 * reports the raw and kept sizes; when the block would not be smaller, it keeps the plain bytes,
 * so kept equals raw. LZ4DecompressBlock succeeds only when the block and output lengths given to
 * it are both exact.
 */
#include "gamefile/Lz4.h"

#include <random>

#include "TestSupport.h"
#include "common/Error.h"

namespace brisolt {
namespace {

// Wraps a byte vector in a memory stream so it can be passed as compressor input.
TMemoryStream StreamOf(const std::vector<uint8_t>& bytes) {
  TMemoryStream s;
  s.Write(bytes.data(), bytes.size());
  return s;
}

TEST(Lz4, SmallInputsGiveLongerBlocksAndAreStoredPlain) {
  for (size_t size : {size_t{1}, size_t{12}}) {
    const std::vector<uint8_t> content(size, 7);
    TMemoryStream block;
    // For 1 and 12 bytes the block is longer than the input, which is why CompressBlob below must
    // fall back to the plain bytes.
    LZ4CompressStream(StreamOf(content), block);
    EXPECT_EQ(block.Size(), size + 1) << size;  // one token byte plus the literals

    TMemoryStream stored;
    // The destination starts with three bytes so the test shows CompressBlob discards earlier
    // content rather than appending.
    stored.Write("old", 3);
    uint32_t raw = 0, kept = 0;
    CompressBlob(StreamOf(content), stored, raw, kept);
    EXPECT_EQ(raw, size);
    EXPECT_EQ(kept, size);
    EXPECT_EQ(stored.Bytes(), content);
  }
}

TEST(Lz4, RepeatedWordsShrinkAndDecompressExactly) {
  std::vector<uint8_t> content;
  // 76800 copies of a two-byte word give 153600 bytes of highly repetitive input.
  for (int i = 0; i < 76800; ++i) content.insert(content.end(), {0x34, 0x12});
  TMemoryStream stored;
  uint32_t raw = 0, kept = 0;
  CompressBlob(StreamOf(content), stored, raw, kept);
  EXPECT_EQ(raw, 153600u);
  EXPECT_LT(kept, 1024u);
  // The stored stream holds exactly the kept block, so kept is also the length to hand to the
  // decompressor.
  EXPECT_EQ(stored.Size(), kept);
  std::vector<uint8_t> back;
  ASSERT_TRUE(LZ4DecompressBlock(stored.Data(), kept, raw, back));
  EXPECT_EQ(back, content);
}

TEST(Lz4, IncompressibleDataIsStoredPlain) {
  // A fixed seed makes the random bytes, and so the block sizes, the same on every run.
  std::mt19937 rng(3);
  std::vector<uint8_t> content(5000);
  for (auto& b : content) b = static_cast<uint8_t>(rng());
  TMemoryStream block;
  LZ4CompressStream(StreamOf(content), block);
  EXPECT_GT(block.Size(), content.size());
  // Expansion on incompressible data is bounded, here by twice the input.
  EXPECT_LE(block.Size(), 2 * content.size());
  TMemoryStream stored;
  uint32_t raw = 0, kept = 0;
  CompressBlob(StreamOf(content), stored, raw, kept);
  EXPECT_EQ(kept, raw);
  EXPECT_EQ(stored.Bytes(), content);
}

TEST(Lz4, DecompressionRefusesWrongLengthsAndDamage) {
  const std::vector<uint8_t> content(1000, 9);
  TMemoryStream stored;
  uint32_t raw = 0, kept = 0;
  CompressBlob(StreamOf(content), stored, raw, kept);
  ASSERT_LT(kept, raw);
  std::vector<uint8_t> out;
  // Expected output one byte short or long, a block missing its last byte, and an empty block must
  // all be refused.
  EXPECT_FALSE(LZ4DecompressBlock(stored.Data(), kept, raw - 1, out));
  EXPECT_FALSE(LZ4DecompressBlock(stored.Data(), kept, raw + 1, out));
  EXPECT_FALSE(LZ4DecompressBlock(stored.Data(), kept - 1, raw, out));
  EXPECT_FALSE(LZ4DecompressBlock(stored.Data(), 0, raw, out));
  std::vector<uint8_t> bad = stored.Bytes();
  bad[1] = 0xFF;  // match offset far outside the output
  bad[2] = 0xFF;
  EXPECT_FALSE(LZ4DecompressBlock(bad.data(), bad.size(), raw, out));
}

}  // namespace
}  // namespace brisolt
