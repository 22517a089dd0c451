// LZ4 blocks in the image cache: the same bytes as the compressor's, cold or
// warm, and a stored block that does not give back the blob is never used.
#include "imagecache/BlockCache.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "CacheFiles.h"
#include "TestSupport.h"
#include "imagecache/CacheWriter.h"

namespace brisolt {
namespace {

namespace fs = std::filesystem;

// Appends the pattern and a counter byte i·7 (wrapping at 8 bits) once per repeat, so the content
// compresses well but is not one repeated string.
TMemoryStream Blob(const std::string& Pattern, size_t Repeats) {
  TMemoryStream stream;
  for (size_t i = 0; i < Repeats; ++i) {
    stream.Write(Pattern.data(), Pattern.size());
    const uint8_t counter = static_cast<uint8_t>(i * 7);
    stream.Write(&counter, 1);
  }
  return stream;
}

// Copies the whole stream buffer, independent of the current position.
std::vector<uint8_t> Bytes(const TMemoryStream& Stream) {
  return std::vector<uint8_t>(Stream.Data(), Stream.Data() + Stream.Size());
}

// The plain compressor's output is the reference every cached result must equal byte for byte.
std::vector<uint8_t> CompressorsBlock(const TMemoryStream& Content) {
  TMemoryStream block;
  LZ4CompressStream(Content, block);
  return Bytes(block);
}

// Lists the entries in the cache folder so the tests can see what the writer stored.
std::vector<fs::path> Files(const fs::path& Folder) {
  std::vector<fs::path> files;
  for (const auto& entry : fs::directory_iterator(Folder)) files.push_back(entry.path());
  return files;
}

// Compresses Content as blob 2 through the cache slot Slot.
TMemoryStream Compressed(const TCacheSlot& Slot, const TMemoryStream& Content) {
  TMemoryStream block;
  // The slot lookup takes a blob index, and the returned callable is then run for blob 2.
  CachedBlobCompressor([&Slot](int Blob) {
    EXPECT_EQ(Blob, 2);
    return Slot;
  })(2, Content, block);
  return block;
}

TEST(BlockCacheTest, CacheOffOrSmallBlobIsTheCompressorItself) {
  const TMemoryStream content = Blob("segments of a screen ", 100);
  // A default slot means no cache, and the output must still be the compressor's block.
  EXPECT_EQ(Bytes(Compressed(TCacheSlot(), content)), CompressorsBlock(content));
  test::TempDir folder;
  auto writer = std::make_shared<TCacheWriter>();
  const TCacheSlot slot(folder.folder() + "c1-lz4-block", writer);
  const TMemoryStream small = Blob("ROM ", 1000);  // 5 KB
  EXPECT_EQ(Bytes(Compressed(slot, small)), CompressorsBlock(small));
  ASSERT_EQ(writer->Finish(), "");
  // A 5000-byte blob leaves no file after the writer finishes, so small blobs are not stored.
  EXPECT_TRUE(Files(folder.path()).empty());
}

TEST(BlockCacheTest, ColdAndWarmGiveTheCompressorsBlock) {
  test::TempDir folder;
  auto writer = std::make_shared<TCacheWriter>();
  const TCacheSlot slot(folder.folder() + "c1-lz4-block", writer);
  // 22 bytes per repeat make 88000 bytes, large enough to be stored.
  const TMemoryStream content = Blob("segments of a screen ", 4000);
  const std::vector<uint8_t> expected = CompressorsBlock(content);

  const TMemoryStream cold = Compressed(slot, content);
  EXPECT_EQ(Bytes(cold), expected);
  // Finish returning an empty string is treated as success, and the stored file exists only after
  // it.
  ASSERT_EQ(writer->Finish(), "");
  const std::vector<fs::path> stored = Files(folder.path());
  ASSERT_EQ(stored.size(), 1u);

  // The second run finds the stored block, and the folder is left exactly as it was.
  const TMemoryStream warm = Compressed(slot, content);
  EXPECT_EQ(Bytes(warm), expected);
  ASSERT_EQ(writer->Finish(), "");
  EXPECT_EQ(Files(folder.path()), stored);  // nothing written again

  // Another blob's content gets its own block and file.
  const TMemoryStream other = Blob("background ", 3000);
  // 36000 bytes of other content need a block of their own in a second file.
  const TMemoryStream second = Compressed(slot, other);
  EXPECT_EQ(Bytes(second), CompressorsBlock(other));
  ASSERT_EQ(writer->Finish(), "");
  EXPECT_EQ(Files(folder.path()).size(), 2u);
}

TEST(BlockCacheTest, AStoredBlockThatDoesNotGiveTheBlobBackIsRebuilt) {
  const TMemoryStream content = Blob("program ROM ", 2000);
  const std::vector<uint8_t> expected = CompressorsBlock(content);
  const TMemoryStream other = Blob("melody ROM ", 2000);
  const struct {
    const char* Name;
    std::vector<uint8_t> Stored;
  } cases[] = {
      {"a sound block of other content", CompressorsBlock(other)},
      {"a block cut short", std::vector<uint8_t>(expected.begin(), expected.begin() + expected.size() / 2)},
      {"no block at all", {}},
      {"the blob itself, not compressed", Bytes(content)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    test::TempDir folder;
    auto writer = std::make_shared<TCacheWriter>();
    const TCacheSlot slot(folder.folder() + "c1-lz4-block", writer);
    // The first run creates the one cache file whose contents the case then replaces.
    Compressed(slot, content);
    ASSERT_EQ(writer->Finish(), "");
    const std::vector<fs::path> files = Files(folder.path());
    ASSERT_EQ(files.size(), 1u);
    // Planted with a sound trailer: only the block's content can tell.
    ASSERT_EQ(test::WriteNamedCacheFile(files[0].string(), c.Stored), "");

    // Each planted block fails to give this content back, so the result must still equal the
    // compressor's block.
    const TMemoryStream again = Compressed(slot, content);
    EXPECT_EQ(Bytes(again), expected);
    ASSERT_EQ(writer->Finish(), "");
    std::vector<uint8_t> rewritten;
    ASSERT_TRUE(test::ReadNamedCacheFile(files[0].string(), rewritten));
    // The bad file is overwritten with the correct block.
    EXPECT_EQ(rewritten, expected);
  }
}

}  // namespace
}  // namespace brisolt
