// Bounded picture reads: side chunks of a PNG that would inflate without
// bound are dropped and the pixels stay the same, pictures above the size
// bound are refused unread, pictures whose header declares more pixels than
// the bound are refused undecoded, formats are judged by the first bytes, and the
// library runs with the process's own resource limits.
#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "ImagingTestSupport.h"
#include "TestSupport.h"
#include "common/Error.h"
#include "common/PngImage.h"
#include "imaging/PictureHeader.h"
#include "imaging/PngChunks.h"

namespace brisolt {
namespace {

using test::ExportRgba;
using Bytes = std::vector<uint8_t>;

// Builds one PNG chunk: the data length as four big-endian bytes, then type and data, then a
// big-endian CRC-32 over type plus data. For example, Chunk("IEND", "") is four zero bytes, "IEND"
// and the CRC of those four type bytes, 12 bytes in all.
std::string Chunk(const std::string& Type, const std::string& Data) {
  std::string out;
  const uint32_t n = static_cast<uint32_t>(Data.size());
  for (int shift = 24; shift >= 0; shift -= 8) out += static_cast<char>(n >> shift);
  const std::string body = Type + Data;
  out += body;
  const uint32_t crc = static_cast<uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(body.data()), body.size()));
  for (int shift = 24; shift >= 0; shift -= 8) out += static_cast<char>(crc >> shift);
  return out;
}

// Size zero bytes compressed with zlib, streamed from a small buffer.
std::string Deflated(size_t Size) {
  // Zero-initialising the stream leaves its allocator fields null, so zlib uses its default
  // allocator; level 9 is the strongest compression.
  z_stream stream{};
  deflateInit(&stream, 9);
  const std::string zeros(1 << 16, '\0');
  std::string out;
  char buffer[1 << 16];
  // Feeds at most 64 KiB of zeros per pass, so even 64 MiB of input needs no large buffer. Size 0
  // takes one pass with n = 0 and Z_FINISH, which yields a valid empty stream.
  for (size_t left = Size;;) {
    const size_t n = std::min(left, zeros.size());
    left -= n;
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(zeros.data()));
    stream.avail_in = static_cast<uInt>(n);
    const int flush = left == 0 ? Z_FINISH : Z_NO_FLUSH;
    int result = Z_OK;
    // A completely filled output buffer means deflate may still hold pending output, so it is
    // called again until some room is left over.
    do {
      stream.next_out = reinterpret_cast<Bytef*>(buffer);
      stream.avail_out = sizeof buffer;
      result = deflate(&stream, flush);
      out.append(buffer, sizeof buffer - stream.avail_out);
    } while (stream.avail_out == 0);
    // Only a Z_FINISH call can return Z_STREAM_END, so the outer loop ends once the last slice is
    // fully flushed.
    if (result == Z_STREAM_END) break;
  }
  deflateEnd(&stream);
  return out;
}

// A small RGBA picture as PNG bytes.
std::string SmallPng() {
  // A 3 x 2, 8-bit RGBA picture whose pixels all differ; it is saved and read back to get the
  // encoder's exact bytes.
  TPngImage png(COLOR_RGBALPHA, 8, 3, 2);
  for (int x = 0; x < 3; ++x)
    for (int y = 0; y < 2; ++y) png.SetPixel(x, y, TBgra{uint8_t(10 * x), uint8_t(50 * y), 200, uint8_t(100 + x)});
  test::TempDir dir;
  png.SaveToFile(dir.file("p.png"));
  const Bytes bytes = test::ReadFile(dir.file("p.png"));
  return std::string(bytes.begin(), bytes.end());
}

// The picture with Chunks inserted right after IHDR.
std::string WithChunks(const std::string& Png, const std::string& Chunks) {
  // 33 is the 8-byte signature plus the 25-byte IHDR chunk (4 length, 4 type, 13 data, 4 CRC), so
  // the inserted chunks land between IHDR and the rest.
  return Png.substr(0, 33) + Chunks + Png.substr(33);
}

// One byte past the inflated-size limit, so a chunk that inflates to kOver is just over it.
constexpr size_t kOver = kPngSideChunkLimit + 1;

TEST(PngChunks, OnlyCompressedSideChunksBeyondTheLimitsAreDropped) {
  const std::string png = SmallPng();
  // zTXt data: keyword "Comment", a NUL, compression method 0, then the deflate stream.
  const std::string bigText = Chunk("zTXt", std::string("Comment\0\0", 9) + Deflated(kOver));
  const std::string smallText = Chunk("zTXt", std::string("Comment\0\0", 9) + Deflated(1000));
  // iTXt data: keyword, NUL, compression flag, method 0, language "en", NUL, an empty translated
  // keyword with its NUL, then the text. Flag 1 marks the text as compressed; plainIntl has flag
  // 0, so its 5000 bytes are not inflated.
  const std::string bigIntl = Chunk("iTXt", std::string("Comment\0\1\0en\0\0", 14) + Deflated(kOver));
  const std::string plainIntl = Chunk("iTXt", std::string("Comment\0\0\0en\0\0", 14) + std::string(5000, 'x'));
  // iCCP data: profile name "icc", NUL, method 0, then the compressed profile.
  const std::string bigProfile = Chunk("iCCP", std::string("icc\0\0", 5) + Deflated(kOver));
  const std::string plainText = Chunk("tEXt", std::string("Comment\0", 8) + std::string(5000, 'x'));
  // Four chunks just under the limit each: together over the total.
  const std::string nearLimit = Chunk("zTXt", std::string("Comment\0\0", 9) + Deflated(kPngSideChunkLimit));
  // Five identical chunks each inflating to exactly the limit are passed in the last case, and the
  // result holds four of them.
  struct {
    const char* Name;
    std::string Chunks;
    std::string Kept;  // the chunks left; "same" when nothing is dropped
  } cases[] = {
      {"no side chunks", "", "same"},
      {"small zTXt", smallText, "same"},
      {"uncompressed iTXt", plainIntl, "same"},
      {"tEXt", plainText, "same"},
      {"oversized zTXt", bigText, ""},
      {"oversized compressed iTXt", bigIntl, ""},
      {"oversized iCCP", bigProfile, ""},
      {"mixed", smallText + bigText + plainText + bigProfile, smallText + plainText},
      {"over the total", nearLimit + nearLimit + nearLimit + nearLimit + nearLimit,
       nearLimit + nearLimit + nearLimit + nearLimit},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    const std::string in = WithChunks(png, c.Chunks);
    // Returns no value when nothing is dropped, so the caller keeps using the original bytes;
    // otherwise it returns the rewritten picture.
    const auto out = WithoutOversizedPngChunks(reinterpret_cast<const uint8_t*>(in.data()), in.size());
    if (c.Kept == "same") {
      EXPECT_FALSE(out.has_value());
    } else {
      ASSERT_TRUE(out.has_value());
      EXPECT_EQ(std::string(out->begin(), out->end()), WithChunks(png, c.Kept));
    }
  }
}

TEST(PngChunks, DataThatIsNoWellFormedPngIsLeftToTheDecoder) {
  const std::string bigText = Chunk("zTXt", std::string("Comment\0\0", 9) + Deflated(kOver));
  const std::string png = WithChunks(SmallPng(), bigText);
  // These inputs are not well-formed PNGs: a GIF signature followed by a bomb chunk, the bomb
  // picture cut after 40 bytes (7 bytes into the zTXt chunk), and empty input. Each is returned
  // without a value.
  for (const std::string& data : {std::string("GIF89a") + bigText, png.substr(0, 40), std::string()}) {
    EXPECT_FALSE(WithoutOversizedPngChunks(reinterpret_cast<const uint8_t*>(data.data()), data.size()).has_value());
  }
}

class PictureBoundsTest : public test::ImagingTest {};

// A picture whose zTXt chunk inflates far beyond the limit reads as the
// picture without it (scripts/picture-bombs.sh measures a 1 GiB one).
TEST_F(PictureBoundsTest, TextBombReadsAsThePlainPicture) {
  const std::string png = SmallPng();
  // Deflate compresses 64 MiB of zeros at roughly a thousand to one, so the file is tiny while the
  // chunk would inflate far past the limit.
  const std::string bomb = WithChunks(png, Chunk("zTXt", std::string("Comment\0\0", 9) + Deflated(size_t{64} << 20)));
  test::TempDir dir;
  test::WriteFile(dir.file("bomb.png"), bomb);
  // The clean picture is the reference; the bomb is read once from its path and once from memory
  // with a name.
  TMagickWand plain, fromFile, fromBlob;
  plain.ReadImageBlob(png.data(), png.size());
  fromFile.ReadImage(dir.file("bomb.png"));
  fromBlob.ReadImageBlob(bomb.data(), bomb.size(), "bomb.png");
  EXPECT_EQ(ExportRgba(fromFile), ExportRgba(plain));
  EXPECT_EQ(ExportRgba(fromBlob), ExportRgba(plain));
}

TEST_F(PictureBoundsTest, PicturesAboveTheBoundAreRefusedUnread) {
  test::TempDir dir;
  const std::string path = dir.file("huge.png");
  const std::string png = SmallPng();
  test::WriteFile(path, png);
  // resize_file pads with zeros, so the file only claims to be large; the read must be refused on
  // size alone.
  std::filesystem::resize_file(path, kPictureMaxFileSize + 1);  // sparse: nothing to read
  const std::string expected = "Picture file is too large (" + std::to_string(kPictureMaxFileSize + 1) +
                               " bytes, at most " + std::to_string(kPictureMaxFileSize) + ").\r\n\r\n" + path;
  TMagickWand wand;
  try {
    wand.ReadImage(path);
    ADD_FAILURE() << "read";
  } catch (const Exception& e) {
    EXPECT_EQ(std::string(e.what()), expected);
  }
  // A size equal to the bound passes, so the bound is inclusive.
  EXPECT_NO_THROW(CheckPictureFileSize(kPictureMaxFileSize, path));
  // The PNG is now followed by zeros; decoding stops at IEND, so the 3-pixel width still comes
  // through.
  std::filesystem::resize_file(path, kPictureMaxFileSize);  // at the bound: read, the zeros after its end ignored
  wand.ReadImage(path);
  EXPECT_EQ(wand.GetImageWidth(), 3u);
}

// Header bytes that declare a picture of the given size, and nothing more:
// the pixel bound must refuse it before any pixel is decoded.
std::string PngHeaderOf(uint32_t Width, uint32_t Height, bool Interlaced) {
  // IHDR data: width and height as big-endian 32-bit values, then bit depth 8, colour type 6
  // (RGBA), compression 0, filter 0, and interlace method 1 (Adam7) or 0.
  std::string ihdr;
  for (uint32_t v : {Width, Height})
    for (int shift = 24; shift >= 0; shift -= 8) ihdr += static_cast<char>(v >> shift);
  ihdr += std::string("\x08\x06\x00\x00", 4) + static_cast<char>(Interlaced ? 1 : 0);
  // The IDAT chunk holds only 1024 compressed zeros, far fewer than the declared pixels need, so
  // only a check on the header can refuse it early.
  return std::string("\x89PNG\r\n\x1a\n", 8) + Chunk("IHDR", ihdr) + Chunk("IDAT", Deflated(1024)) + Chunk("IEND", "");
}
std::string JpegHeaderOf(uint32_t Width, uint32_t Height, bool Progressive) {
  std::string app0 = std::string("\xFF\xE0\x00\x10JFIF\x00\x01\x01\x00\x00\x01\x00\x01\x00\x00", 18);
  // The SOF2 (progressive) or SOF0 (baseline) marker, then segment length 17 and precision 8, then
  // height and width as 16-bit big-endian values; any bits above 16 are dropped. The 10 zeros fill
  // the rest of the segment.
  std::string sof = std::string("\xFF", 1) + (Progressive ? '\xC2' : '\xC0') + std::string("\x00\x11\x08", 3);
  sof += static_cast<char>(Height >> 8);
  sof += static_cast<char>(Height);
  sof += static_cast<char>(Width >> 8);
  sof += static_cast<char>(Width);
  return std::string("\xFF\xD8", 2) + app0 + sof + std::string(10, '\0');
}
std::string BmpHeaderOf(int32_t Width, int32_t Height) {
  // "BM" plus 12 zeros make the 14-byte file header. Then come the 40-byte info header's size,
  // width and height as little-endian 32-bit values, where a negative height means rows stored
  // from the top. The last 28 zeros complete the info header.
  std::string bmp = "BM" + std::string(12, '\0');
  for (int32_t v : {40, Width, Height})
    for (int shift = 0; shift < 32; shift += 8) bmp += static_cast<char>(static_cast<uint32_t>(v) >> shift);
  return bmp + std::string(28, '\0');
}

TEST(PicturePixels, HeadersAboveThePixelBoundAreRefusedUndecoded) {
  // The cases place the plain bound between 4000 x 4000 = 16,000,000 pixels (accepted) and 4000 x
  // 4001 = 16,004,000 (refused). Interlaced PNG and progressive JPEG are held to about half that:
  // 8,000,000 is accepted and 8,004,000 refused. Any side over kPictureMaxSide is refused
  // regardless of area.
  const uint32_t side = kPictureMaxSide;
  struct {
    const char* Name;
    std::string Bytes;
    bool Accepted;
  } cases[] = {
      {"PNG at the bound", PngHeaderOf(4000, 4000, false), true},
      {"PNG one row over", PngHeaderOf(4000, 4001, false), false},
      {"PNG of the largest side", PngHeaderOf(side, side, false), false},
      {"PNG wider than any side", PngHeaderOf(side + 1, 1, false), false},
      {"interlaced PNG within half the bound", PngHeaderOf(4000, 2000, true), true},
      {"interlaced PNG one row over half", PngHeaderOf(4000, 2001, true), false},
      {"interlaced PNG above half the bound", PngHeaderOf(8192, 8192, true), false},
      {"interlaced PNG at the plain bound", PngHeaderOf(4000, 4000, true), false},
      {"baseline JPEG within", JpegHeaderOf(4000, 3000, false), true},
      {"progressive JPEG above half", JpegHeaderOf(6000, 4000, true), false},
      {"baseline JPEG of the largest sides", JpegHeaderOf(65535, 65535, false), false},
      {"BMP within, rows from the top", BmpHeaderOf(640, -480), true},
      {"BMP above, rows from the top", BmpHeaderOf(8000, -8000), false},
      {"BMP wider than any side", BmpHeaderOf(20000, 10), false},
      {"no picture at all", "GIF89a", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    const auto* bytes = reinterpret_cast<const uint8_t*>(c.Bytes.data());
    try {
      // The name appears only in the message; the last assertion checks that the message ends with
      // its 9 characters.
      CheckPicturePixels(bytes, c.Bytes.size(), "art/p.png");
      EXPECT_TRUE(c.Accepted);
    } catch (const Exception& e) {
      EXPECT_FALSE(c.Accepted);
      const std::string message = e.what();
      // An rfind starting at position 0 returns 0 only for a prefix, so this checks how the
      // message starts.
      EXPECT_EQ(message.rfind("Picture is too large (", 0), 0u) << message;
      EXPECT_NE(message.find("Save it at a smaller size"), std::string::npos) << message;
      EXPECT_EQ(message.substr(message.size() - 9), "art/p.png") << message;
    }
  }
}

// A 16384 x 16384 PNG of a few kilobytes: refused by the read itself, with
// the size, the bound and the file, before the library allocates a pixel.
TEST_F(PictureBoundsTest, ASmallFileDeclaringAHugePictureIsRefusedByTheRead) {
  test::TempDir dir;
  const std::string path = dir.file("bomb.png");
  // The header declares 16384 x 16384 = 268,435,456 interlaced pixels on top of 1024 compressed
  // zeros.
  test::WriteFile(path, PngHeaderOf(16384, 16384, true));
  const std::string expected = "Picture is too large (16384 x 16384 pixels; an interlaced picture may have at most " +
                               std::to_string(kInterlacedPictureMaxPixels) + " pixels, " +
                               std::to_string(kPictureMaxSide) +
                               " a side).\r\n\r\nSave it at a smaller size or without interlacing; the screen needs "
                               "far fewer pixels.\r\n\r\n" +
                               path;
  TMagickWand wand;
  try {
    wand.ReadImage(path);
    ADD_FAILURE() << "read";
  } catch (const Exception& e) {
    EXPECT_EQ(std::string(e.what()), expected);
  }
}

TEST(PictureFormat, JudgedByTheFirstBytes) {
  // Refused formats raise the same text as the library's missing-decoder error. Every refused case
  // uses the name a.png, so a single expected string fits them all.
  const std::string missing =
      "MagickReadImage failed\r\n\r\nMissingDelegateError\r\n\r\n"
      "no decode delegate for this image format `a.png'";
  struct {
    std::string Head;
    std::string Name;
    bool Accepted;
  } cases[] = {
      {std::string("\x89PNG\r\n\x1a\n", 8), "a.png", true},
      {"\xFF\xD8\xFF\xE0", "a.png", true},
      {"BM", "a.png", true},
      {"GIF89a", "a.png", false},
      {"", "a.png", false},
      {"<svg", "a.png", false},
      {"anything", "a.SVG", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Head + " " + c.Name);
    try {
      // PNG, JPEG and BMP first bytes are accepted under any name; GIF, empty and SVG heads are
      // refused; a name ending in .SVG is accepted whatever its bytes.
      CheckPictureFormat(reinterpret_cast<const uint8_t*>(c.Head.data()), c.Head.size(), c.Name);
      EXPECT_TRUE(c.Accepted);
    } catch (const Exception& e) {
      EXPECT_FALSE(c.Accepted);
      EXPECT_EQ(std::string(e.what()), missing);
    }
  }
}

// The limits are the process's own, whatever the system's policy file says.
TEST(ImagingLimitsTest, TheProcessSetsTheLibrarysLimits) {
  ASSERT_TRUE(LoadImageMagick());
  // Reads back the limits in force in the loaded library, so each field can be compared with the
  // constants the process sets.
  const TImagingLimits limits = ImagingLimits();
  EXPECT_EQ(limits.Memory, kImagingLimits.Memory);
  EXPECT_EQ(limits.Map, kImagingLimits.Map);
  EXPECT_EQ(limits.Disk, kImagingLimits.Disk);
  EXPECT_EQ(limits.Area, kImagingLimits.Area);
  EXPECT_EQ(limits.Width, kImagingLimits.Width);
  EXPECT_EQ(limits.Height, kImagingLimits.Height);
}

}  // namespace
}  // namespace brisolt
