/*
 * Checks TGameData, which collects ROMs, pictures, segment bitmaps and segment records and writes
 * them with SaveToStream. The output is an 80-byte header of blob descriptors followed by the
 * blobs, packed in blob order without gaps. A descriptor holds the raw size (Size1), the stored
 * size (Size2) and the offset (Data), and a blob is stored compressed only when that comes out
 * smaller. Save captures the file together with the log lines sent through SetOnLog. ErrorOf
 * checks that a refused save writes nothing. SaveCheckedToStream also runs the reader's checks
 * before anything reaches the stream.
 */
#include "gamefile/GameData.h"

#include <functional>
#include <mutex>
#include <set>
#include <random>

#include "TestSupport.h"
#include "common/Error.h"
#include "gamefile/Lz4.h"

namespace brisolt {
namespace {

// A fixed seed makes the bytes the same on every run. Random bytes do not shrink, so such blobs
// end up stored plain at their full size.
std::vector<uint8_t> RandomBytes(size_t n, unsigned seed = 1) {
  std::mt19937 rng(seed);
  std::vector<uint8_t> b(n);
  for (auto& v : b) v = static_cast<uint8_t>(rng());
  return b;
}

struct TSaved {
  std::vector<uint8_t> File;
  std::vector<std::string> Log;
};

TSaved Save(TGameData& data) {
  TSaved saved;
  // The callback must report the TGameData itself as sender.
  data.SetOnLog([&](const void* sender, const std::string& text) {
    EXPECT_EQ(sender, &data);
    saved.Log.push_back(text);
  });
  TMemoryStream out;
  data.SaveToStream(out);
  saved.File = out.Bytes();
  return saved;
}

// DecodeHeader reads the 80-byte header at the start of the file; Blobs is indexed by the kBlob
// constants.
TGnwFileBlob BlobOf(const std::vector<uint8_t>& file, int index) { return DecodeHeader(file.data()).Blobs[index]; }

// "prior" goes into the stream first. After an exception the stream must still be 5 bytes long, so
// a failed save appends nothing. A save that succeeds returns an empty string.
std::string ErrorOf(TGameData& data) {
  TMemoryStream out;
  out.Write("prior", 5);
  try {
    data.SaveToStream(out);
  } catch (const Exception& e) {
    EXPECT_EQ(out.Size(), 5u) << "partial output";
    return e.what();
  }
  return "";
}

TEST(GameData, HeaderOfDrawingModeTwo) {
  TGameData data;
  data.SetDrawMode(2);
  const TSaved saved = Save(data);
  // With no blobs the file is just the header. Past the first eight bytes, where the sixth carries
  // drawing mode 2, all descriptors are zero.
  ASSERT_EQ(saved.File.size(), 80u);
  EXPECT_EQ(std::vector<uint8_t>(saved.File.begin(), saved.File.begin() + 8),
            (std::vector<uint8_t>{0x47, 0x41, 0x4D, 0x45, 0x01, 0x02, 0x00, 0x00}));
  EXPECT_TRUE(std::all_of(saved.File.begin() + 8, saved.File.end(), [](uint8_t b) { return b == 0; }));
}

TEST(GameData, BlobsFollowInFileOrderWithoutGaps) {
  test::TempDir dir;
  const auto program = RandomBytes(300, 1);
  test::WriteFile(dir.file("prog.bin"), std::string(program.begin(), program.end()));
  test::WriteFile(dir.file("empty.bin"), "");
  TGameData data;
  data.SetRomProgram(dir.file("prog.bin"));
  data.SetRomMelody(dir.file("empty.bin"));           // zero bytes: absent
  const std::vector<uint8_t> background(1000, 0x55);  // compresses
  data.SetBitmapBackground(background.data(), background.size());
  const auto colours = RandomBytes(50, 2);
  data.SetBitmapSegments(colours.data(), colours.size());
  const TSaved saved = Save(data);

  // 300 random bytes do not compress, so Size2 equals Size1, and the blob starts right after the
  // header at 80.
  const TGnwFileBlob prog = BlobOf(saved.File, kBlobRomProgram);
  EXPECT_EQ(prog.Size1, 300u);
  EXPECT_EQ(prog.Size2, 300u);
  EXPECT_EQ(prog.Data, 80u);
  const TGnwFileBlob melody = BlobOf(saved.File, kBlobRomMelody);
  // An absent blob has zero raw size, stored size and offset.
  EXPECT_EQ(melody.Size1 | melody.Size2 | melody.Data, 0u);
  const TGnwFileBlob back = BlobOf(saved.File, kBlobBitmapBackground);
  EXPECT_EQ(back.Size1, 1000u);
  EXPECT_LT(back.Size2, 1000u);
  EXPECT_EQ(back.Data, 380u);  // directly after the program
  // No segment records were added, so the table has no offset.
  EXPECT_EQ(BlobOf(saved.File, kBlobSegmentInfo).Data, 0u);
  const TGnwFileBlob seg = BlobOf(saved.File, kBlobBitmapSegments);
  // Blobs follow each other without gaps: 380 plus the stored background size. The file ends
  // exactly where the last blob ends.
  EXPECT_EQ(seg.Data, 380u + back.Size2);
  EXPECT_EQ(saved.File.size(), seg.Data + seg.Size2);
  EXPECT_EQ(std::vector<uint8_t>(saved.File.begin() + 80, saved.File.begin() + 380), program);

  // One log line per part. The segments line gives three sizes, the first for the segment table
  // and the last for the segment-colour picture (50 here). The total is the file size.
  EXPECT_EQ(saved.Log, (std::vector<std::string>{"Header      80 bytes", "Program     300 bytes", "Melody      0 bytes",
                                                 "Background  " + std::to_string(back.Size2) + " bytes",
                                                 "Segments    0 + 0 + 50 bytes",
                                                 "Total       " + std::to_string(saved.File.size()) + " bytes"}));
}

TEST(GameData, SettersReplaceAndSaveWritesAtThePosition) {
  TGameData data;
  const std::vector<uint8_t> a(10, 1), b{7};
  data.SetBitmapBackground(a.data(), a.size());
  data.SetBitmapBackground(b.data(), b.size());  // one byte: always plain
  data.SetBitmapSegments(a.data(), 0);           // empty: absent
  TMemoryStream out;
  out.Write("xyz", 3);
  data.SaveToStream(out);
  // 3 earlier bytes, the 80-byte header and the 1-byte background.
  ASSERT_EQ(out.Size(), 3u + 81);
  // The header starts at the stream's current position. Offsets are counted from the header, not
  // from the stream, since the background lies at file[80].
  EXPECT_EQ(out.Bytes()[3], 'G');
  const std::vector<uint8_t> file(out.Bytes().begin() + 3, out.Bytes().end());
  const TGnwFileBlob back = BlobOf(file, kBlobBitmapBackground);
  EXPECT_EQ(back.Size1, 1u);
  EXPECT_EQ(back.Size2, 1u);
  EXPECT_EQ(file[80], 7);
  EXPECT_EQ(BlobOf(file, kBlobBitmapSegments).Size1, 0u);
}

TEST(GameData, MissingRomFileNamesTheFile) {
  TGameData data;
  try {
    data.SetRomProgram("/nonexistent/dir/prog.rom");
    FAIL();
  } catch (const Exception& e) {
    // The error text carries the path of the missing file.
    EXPECT_NE(std::string(e.what()).find("/nonexistent/dir/prog.rom"), std::string::npos) << e.what();
  }
}

TEST(GameData, SegmentRecordsTakeLowBits) {
  TGameData data;
  data.AddSegmentInfo("12.3.1", 5, 6, 0);
  data.AddSegmentInfo("300.0.0", 70000, -1, 44);
  data.AddSegmentInfo("-1.2.3.9", 0, 0, 0x01020304);  // extra parts ignored
  data.AddSegmentInfo(" 4 5\t6 ", 0, 0, 8);           // blanks and control characters separate
  EXPECT_EQ(data.SegmentCount(), 4u);
  const TSaved saved = Save(data);
  const TGnwFileBlob info = BlobOf(saved.File, kBlobSegmentInfo);
  // 4 records of 12 bytes each: three title bytes, a zero byte, an X word, a Y word and a 4-byte
  // bitmap offset.
  ASSERT_EQ(info.Size1, 48u);
  std::vector<uint8_t> table(saved.File.begin() + info.Data, saved.File.begin() + info.Data + info.Size2);
  // The table is stored LZ4-compressed whenever that is smaller, so the records are read from the
  // decompressed form.
  if (info.Size2 < info.Size1) {
    std::vector<uint8_t> raw;
    ASSERT_TRUE(LZ4DecompressBlock(table.data(), table.size(), info.Size1, raw));
    table = raw;
  }
  const uint8_t* r = table.data();
  EXPECT_EQ(std::vector<uint8_t>(r, r + 12), (std::vector<uint8_t>{12, 3, 1, 0, 5, 0, 6, 0, 0, 0, 0, 0}));
  // 300 keeps its low byte 44. X 70000 = 0x11170 keeps 0x1170, written 0x70, 0x11. Y -1 becomes
  // 0xFFFF.
  EXPECT_EQ(std::vector<uint8_t>(r + 12, r + 24),
            (std::vector<uint8_t>{44, 0, 0, 0, 0x70, 0x11, 0xFF, 0xFF, 44, 0, 0, 0}));
  // -1 keeps its low byte 255, the fourth part 9 is dropped, and offset 0x01020304 is written
  // little-endian as 4, 3, 2, 1.
  EXPECT_EQ(std::vector<uint8_t>(r + 24, r + 36), (std::vector<uint8_t>{255, 2, 3, 0, 0, 0, 0, 0, 4, 3, 2, 1}));
  EXPECT_EQ(std::vector<uint8_t>(r + 36, r + 39), (std::vector<uint8_t>{4, 5, 6}));
  // Log[4] is the segments line, and the stored size of the table comes first in it.
  EXPECT_EQ(saved.Log[4], "Segments    " + std::to_string(info.Size2) + " + 0 + 0 bytes");
}

TEST(GameData, BadTitlesLeaveTheTableUnchanged) {
  const std::pair<const char*, const char*> cases[] = {
      {"1.x.3", "''x'' is not a valid integer value"},
      {"1..3", "'''' is not a valid integer value"},
      {"1.2", "List index out of bounds (2)"},
      {"7", "List index out of bounds (1)"},
      {"", "List index out of bounds (0)"},
      {"1.2.99999999999", "''99999999999'' is not a valid integer value"},
  };
  TGameData data;
  data.AddSegmentInfo("1.2.3", 0, 0, 0);
  // Each title breaks one rule: a part that is no integer, an empty part, fewer than three parts,
  // or a number too large for an integer.
  for (auto [title, message] : cases) {
    try {
      data.AddSegmentInfo(title, 0, 0, 0);
      ADD_FAILURE() << title;
    } catch (const Exception& e) {
      EXPECT_STREQ(e.what(), message) << title;
    }
  }
  // No failed title adds a record, so only the first, valid one remains.
  EXPECT_EQ(data.SegmentCount(), 1u);
}

// Puts the size in place of the first "%d" of a message.
std::string Expected(const char* format, size_t size) {
  std::string text = format;
  text.replace(text.find("%d"), 2, std::to_string(size));
  return text;
}

TEST(GameData, SizeLimitsAtTheLimitAndOneByteOver) {
  struct Case {
    int blob;
    size_t size;
    bool random;
    const char* message;  // nullptr: accepted
  };
  // Two limits are checked at and one byte over each. The raw limit is 153608 (a full 320 × 240
  // 16-bit picture) and the stored limit is 153600. Only random data, which stays at full size,
  // reaches the stored limit; the constant 0x42 data shrinks far below it. Segment bitmaps have a
  // raw limit of 131072.
  const Case cases[] = {
      {kBlobBitmapBackground, 153608, false, nullptr},
      {kBlobBitmapBackground, 153609, false, "background bitmap size is too large (%d bytes)"},
      {kBlobBitmapBackground, 153600, true, nullptr},
      {kBlobBitmapBackground, 153601, true, "background bitmap compressed size is too large (%d bytes)"},
      {kBlobBitmapBackground, 153609, true, "background bitmap size is too large (%d bytes)"},  // raw first
      {kBlobBitmapSegments, 153608, false, nullptr},
      {kBlobBitmapSegments, 153609, false, "segments bitmap size is too large (%d bytes)"},
      {kBlobBitmapSegments, 153600, true, nullptr},
      {kBlobBitmapSegments, 153601, true, "segments bitmap compressed size is too large (%d bytes)"},
      {kBlobSegmentBitmaps, 131072, true, nullptr},
      {kBlobSegmentBitmaps, 131073, false, "segment bitmaps size is too large (%d bytes)"},
  };
  for (const Case& c : cases) {
    const std::vector<uint8_t> bytes = c.random ? RandomBytes(c.size, 9) : std::vector<uint8_t>(c.size, 0x42);
    TGameData data;
    if (c.blob == kBlobBitmapBackground) data.SetBitmapBackground(bytes.data(), bytes.size());
    if (c.blob == kBlobBitmapSegments) data.SetBitmapSegments(bytes.data(), bytes.size());
    if (c.blob == kBlobSegmentBitmaps) data.SetSegmentBitmaps(bytes.data(), bytes.size());
    const std::string error = ErrorOf(data);
    EXPECT_EQ(error, c.message ? Expected(c.message, c.size) : "") << c.blob << " " << c.size;
  }
}

// Blobs compressed side by side: the same file, and the same first failure
// in blob order, as compressing them one after another.
TEST(GameData, BlobsCompressedOnSeveralThreadsGiveTheFileAndTheFailureOfOneThread) {
  struct Case {
    const char* name;
    size_t backgroundSize;  // random bytes: they do not compress
    size_t segmentsSize;
    int failingBlob;  // the blob whose compressor raises, or -1
    const char* message;
    std::set<int> compressed;  // the blobs handed to the compressor
  };
  // Second case: the background's stored size is refused, and although the segments' compressor
  // raises too, the earlier blob's error is the one reported. Third case: the background's
  // compressor fails before the segments' raw size matters, and the segments never reach the
  // compressor. Fourth case: the raw size is checked before compressing, so only the program,
  // which comes before the background, is compressed.
  const Case cases[] = {
      {"all compress", 100000, 100000, -1, nullptr,
       {kBlobRomProgram, kBlobBitmapBackground, kBlobSegmentBitmaps, kBlobBitmapSegments}},
      {"an earlier blob's stored size before a later compressor's failure", 153601, 100000, kBlobBitmapSegments,
       "background bitmap compressed size is too large (153601 bytes)",
       {kBlobRomProgram, kBlobBitmapBackground, kBlobSegmentBitmaps, kBlobBitmapSegments}},
      {"an earlier compressor's failure before a later raw size", 100000, 153609, kBlobBitmapBackground,
       "compressor failed on blob 2", {kBlobRomProgram, kBlobBitmapBackground, kBlobSegmentBitmaps}},
      {"a raw size stops compression from its blob on", 153609, 100000, -1,
       "background bitmap size is too large (153609 bytes)", {kBlobRomProgram}},
  };
  const auto program = RandomBytes(70000, 5);
  // 120000 constant bytes stay under the 131072 limit and compress well.
  const std::vector<uint8_t> segmentBitmaps(120000, 0x24);
  for (const Case& c : cases) {
    std::vector<std::vector<uint8_t>> files;
    for (int threads : {1, 4}) {
      SCOPED_TRACE(std::string(c.name) + ", threads " + std::to_string(threads));
      const auto background = RandomBytes(c.backgroundSize, 6);
      std::vector<uint8_t> segments(c.segmentsSize);
      // Runs of 7 equal bytes make the segment-colour data compressible.
      for (size_t i = 0; i < segments.size(); ++i) segments[i] = static_cast<uint8_t>(i / 7);
      TGameData data;
      data.SetRomProgram(program.data(), program.size());
      data.SetBitmapBackground(background.data(), background.size());
      data.SetSegmentBitmaps(segmentBitmaps.data(), segmentBitmaps.size());
      data.SetBitmapSegments(segments.data(), segments.size());
      std::mutex mutex;
      std::set<int> compressed;
      // The callback may run on several threads at once, so the set of compressed blobs is written
      // under the mutex.
      data.SetBlobCompressor([&](int Blob, const TMemoryStream& Source, TMemoryStream& Dest) {
        {
          const std::lock_guard lock(mutex);
          compressed.insert(Blob);
        }
        if (Blob == c.failingBlob) throw Exception("compressor failed on blob " + std::to_string(Blob));
        LZ4CompressStream(Source, Dest);
      });
      // Both 1 and 4 threads must give the same file, the same error and the same set of
      // compressed blobs.
      data.SetCompressionThreads(threads);
      if (c.message) {
        EXPECT_EQ(ErrorOf(data), c.message);
      } else {
        files.push_back(Save(data).File);
      }
      EXPECT_EQ(compressed, c.compressed);
    }
    if (!c.message) {
      ASSERT_EQ(files.size(), 2u);
      EXPECT_EQ(files[0], files[1]) << c.name;
    }
  }
}

TEST(GameData, RomsAndSegmentTableHaveNoLimit) {
  test::TempDir dir;
  const auto big = RandomBytes(400000, 4);
  test::WriteFile(dir.file("big.rom"), std::string(big.begin(), big.end()));
  TGameData data;
  data.SetRomProgram(dir.file("big.rom"));
  data.SetRomMelody(dir.file("big.rom"));
  // 20000 records of 12 bytes each: neither the table nor the 400000-byte ROMs meet a size check
  // when saving.
  for (int i = 0; i < 20000; ++i) data.AddSegmentInfo("1.2.3", i, i, 0);  // 240000 bytes
  const TSaved saved = Save(data);
  EXPECT_EQ(BlobOf(saved.File, kBlobRomMelody).Size1, 400000u);
  EXPECT_EQ(BlobOf(saved.File, kBlobSegmentInfo).Size1, 240000u);
}

TEST(GameData, RomFilesUpToOneMebibyteAreTakenLargerOnesRefusedWithNameAndSize) {
  test::TempDir dir;
  const size_t limit = 1024 * 1024;
  test::WriteFile(dir.file("limit.rom"), std::string(limit, '\x5a'));
  test::WriteFile(dir.file("over.rom"), std::string(limit + 1, '\x5a'));
  TGameData data;
  data.SetRomProgram(dir.file("limit.rom"));
  data.SetRomMelody(dir.file("limit.rom"));
  using TSetRom = void (TGameData::*)(const std::string&);
  // A member pointer lets one loop try both ROM setters with the file that is one byte too large.
  for (const TSetRom set : {TSetRom(&TGameData::SetRomProgram), TSetRom(&TGameData::SetRomMelody)}) {
    try {
      (data.*set)(dir.file("over.rom"));
      ADD_FAILURE() << "took a ROM of " << limit + 1 << " bytes";
    } catch (const Exception& e) {
      // The message gives the size and the 1048576-byte limit, then a blank line, then the path.
      EXPECT_EQ(std::string(e.what()),
                "ROM file is too large (1048577 bytes, at most 1048576).\r\n\r\n" + dir.file("over.rom"));
    }
  }
  // The refused file left the blobs as they were.
  const TSaved saved = Save(data);
  EXPECT_EQ(BlobOf(saved.File, kBlobRomProgram).Size1, limit);
  EXPECT_EQ(BlobOf(saved.File, kBlobRomMelody).Size1, limit);
}

// What the writer accepts but its reader would refuse never leaves
// SaveCheckedToStream: the error names the reader's rule, and the stream is
// unchanged.
TEST(GameData, SaveCheckedToStreamRefusesWhatTheReaderRefuses) {
  struct TCase {
    const char* Name;
    std::function<void(TGameData&)> Fill;
    std::string Rule;
  };
  // Eight zero bytes, the size of a picture or segment bitmap header.
  const std::vector<uint8_t> header8(8, 0);
  const TCase cases[] = {
      {"SegmentBitmapsWithoutTable", [&](TGameData& d) { d.SetSegmentBitmaps(header8.data(), header8.size()); },
       "segment bitmaps without a segment table"},
      {"BackgroundShorterThanItsHeader", [&](TGameData& d) { d.SetBitmapBackground(header8.data(), 3); },
       "3 bytes, shorter than the 8-byte picture header"},
      {"SegmentRecordPointsOutside",
       [&](TGameData& d) {
         d.SetSegmentBitmaps(header8.data(), header8.size());
         d.AddSegmentInfo("1.2.3", 0, 0, 64);
       },
       "lies outside the segment bitmaps"},
  };
  // SaveToStream accepts every case, while SaveCheckedToStream refuses it with the reader's rule
  // and leaves "prior" as the only content of the stream.
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TGameData data;
    c.Fill(data);
    TMemoryStream unchecked;
    ASSERT_NO_THROW(data.SaveToStream(unchecked));  // the writer alone takes it
    TMemoryStream out;
    out.Write("prior", 5);
    try {
      SaveCheckedToStream(data, out);
      ADD_FAILURE() << "wrote a file the reader refuses";
    } catch (const Exception& e) {
      const std::string message = e.what();
      EXPECT_EQ(message.rfind("Game file check failed.\r\n\r\nGame file damaged: ", 0), 0u) << message;
      EXPECT_NE(message.find(c.Rule), std::string::npos) << message;
    }
    EXPECT_EQ(out.Bytes(), (std::vector<uint8_t>{'p', 'r', 'i', 'o', 'r'}));
  }
}

// For a file the reader accepts, the checked save appends exactly the bytes of the plain save
// after what the stream already held.
TEST(GameData, SaveCheckedToStreamWritesWhatSaveToStreamWrites) {
  test::TempDir dir;
  const auto rom = RandomBytes(3000, 9);
  test::WriteFile(dir.file("p.rom"), std::string(rom.begin(), rom.end()));
  TGameData data;
  data.SetDrawMode(0);
  data.SetRomProgram(dir.file("p.rom"));
  TMemoryStream plain, checked;
  data.SaveToStream(plain);
  checked.Write("prior", 5);
  SaveCheckedToStream(data, checked);
  ASSERT_EQ(checked.Size(), 5 + plain.Size());
  EXPECT_EQ(std::vector<uint8_t>(checked.Bytes().begin() + 5, checked.Bytes().end()), plain.Bytes());
}

}  // namespace
}  // namespace brisolt
