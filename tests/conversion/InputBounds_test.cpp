// Conversions of the demo from input folders that hold links and oversized or
// hostile pictures: a game folder linked in converts to the same bytes, a file
// link leading out of the input folder fails its game naming where it leads,
// a large valid picture converts, a picture whose text chunk would inflate to
// a huge size converts like the clean one, and a picture above the size bound
// is refused unread.
#include <gtest/gtest.h>
#include <zlib.h>

#include <filesystem>
#include <string>
#include <vector>

#include "TestSupport.h"
#include "catalogue/Catalogue.h"
#include "common/Error.h"
#include "common/PreviewCanvas.h"
#include "conversion/Conversion.h"
#include "RecordingReporter.h"
#include "imaging/MagickWand.h"

namespace brisolt {
namespace {

namespace fs = std::filesystem;
using test::TempDir;

const std::string kDemo = BRISOLT_DEMO_DIR;
const std::string kCatalogue = kDemo + "/games.ini";
const std::string kInput = kDemo + "/input/";
const std::string kGame = "demo_fishing";
const std::string kBackground = "demo_fishing/artwork/Fishing_Background.png";

struct TOutput {
  std::vector<uint8_t> Bin, Jpg;
};

// Converts kGame from Input into a fresh folder, with the CRC-32 of every
// file the test replaces cleared; the game file and thumbnail written.
TOutput Convert(const std::string& Input, bool ClearHashes = false) {
  TempDir out;
  TConversionRequest request;
  LoadGame(kCatalogue, kGame, request.Game);
  if (ClearHashes) {
    request.Game.FileRomProgram.Hash.clear();
    request.Game.Screen[0].FileImage1.Hash.clear();
  }
  request.Options.PathInput = Input;
  request.Options.PathOutput = out.folder();
  request.Options.UseCache = false;
  TPreviewCanvas canvas;
  TRecordingReporter reporter;
  ConvertGame(request, canvas, reporter);
  return {test::ReadFile(out.file(kGame + ".bin")), test::ReadFile(out.file(kGame + ".jpg"))};
}

std::string MessageOf(const std::function<void()>& Fn) {
  try {
    Fn();
  } catch (const Exception& e) {
    return e.what();
  }
  return "";
}

// The demo game copied into Input.
void CopyGame(const TempDir& Input) { fs::copy(kInput + kGame, Input.path() / kGame, fs::copy_options::recursive); }

std::string Chunk(const std::string& Type, const std::string& Data) {
  std::string out;
  const auto put32 = [&](uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8) out += static_cast<char>(v >> shift);
  };
  put32(static_cast<uint32_t>(Data.size()));
  out += Type + Data;
  const std::string body = Type + Data;
  put32(static_cast<uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(body.data()), body.size())));
  return out;
}

// A PNG of Width x Height opaque pixels in a repeating pattern, stored compactly.
std::string PatternPng(uint32_t Width, uint32_t Height) {
  std::string header;
  for (uint32_t v : {Width, Height})
    for (int shift = 24; shift >= 0; shift -= 8) header += static_cast<char>(v >> shift);
  header += std::string("\x08\x02\x00\x00\x00", 5);  // 8-bit RGB, not interlaced
  z_stream stream{};
  deflateInit(&stream, 6);
  std::string row(1 + size_t{Width} * 3, '\0');
  for (size_t i = 1; i < row.size(); ++i) row[i] = static_cast<char>((i * 7) & 0xFF);
  std::string idat;
  char buffer[1 << 16];
  for (uint32_t y = 0; y <= Height; ++y) {
    const bool last = y == Height;
    stream.next_in = reinterpret_cast<Bytef*>(last ? nullptr : row.data());
    stream.avail_in = last ? 0 : static_cast<uInt>(row.size());
    do {
      stream.next_out = reinterpret_cast<Bytef*>(buffer);
      stream.avail_out = sizeof buffer;
      deflate(&stream, last ? Z_FINISH : Z_NO_FLUSH);
      idat.append(buffer, sizeof buffer - stream.avail_out);
    } while (stream.avail_out == 0);
  }
  deflateEnd(&stream);
  return "\x89PNG\r\n\x1a\n" + Chunk("IHDR", header) + Chunk("IDAT", idat) + Chunk("IEND", "");
}

// A zlib stream of Size zero bytes.
std::string DeflatedZeros(size_t Size) {
  z_stream stream{};
  deflateInit(&stream, 9);
  const std::string zeros(1 << 16, '\0');
  std::string out;
  char buffer[1 << 16];
  for (size_t left = Size; left > 0;) {
    const size_t n = std::min(left, zeros.size());
    left -= n;
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(zeros.data()));
    stream.avail_in = static_cast<uInt>(n);
    do {
      stream.next_out = reinterpret_cast<Bytef*>(buffer);
      stream.avail_out = sizeof buffer;
      deflate(&stream, left == 0 ? Z_FINISH : Z_NO_FLUSH);
      out.append(buffer, sizeof buffer - stream.avail_out);
    } while (stream.avail_out == 0);
  }
  deflateEnd(&stream);
  return out;
}

TEST(InputLinksTest, GameFolderLinkedInFromElsewhereConvertsToTheSameFiles) {
  TempDir elsewhere, input;
  CopyGame(elsewhere);
  fs::create_directory_symlink(elsewhere.path() / kGame, input.path() / kGame);
  const TOutput linked = Convert(input.folder());
  const TOutput plain = Convert(kInput);
  ASSERT_FALSE(plain.Bin.empty());
  EXPECT_EQ(linked.Bin, plain.Bin);
  EXPECT_EQ(linked.Jpg, plain.Jpg);
}

TEST(InputLinksTest, FileLinkToASystemFileIsRefusedNamingWhereItLeads) {
  TempDir input;
  CopyGame(input);
  const std::string rom = input.folder() + kGame + "/rom/fishing_program.bin";
  fs::remove(rom);
  fs::create_symlink("/etc/passwd", rom);
  TOutput output;
  const std::string message = MessageOf([&] { output = Convert(input.folder(), /*ClearHashes=*/true); });
  EXPECT_EQ(message, "File lies outside the input folder.\r\n\r\n" + rom +
                         " -> /etc/passwd\r\n\r\n"
                         "A link to a file must stay in the input folder; link its folder in instead.");
}

// A picture at the pixel bound converts; one row more is refused by its
// header, naming the size, the bound and the file.
TEST(InputPicturesTest, LargeValidPictureConvertsAndOneAboveThePixelBoundIsRefused) {
  TempDir input;
  CopyGame(input);
  test::WriteFile(input.file(kBackground), PatternPng(4000, 4000));
  const TOutput output = Convert(input.folder(), /*ClearHashes=*/true);
  EXPECT_FALSE(output.Bin.empty());
  EXPECT_FALSE(output.Jpg.empty());
  test::WriteFile(input.file(kBackground), PatternPng(4000, 4001));
  EXPECT_EQ(MessageOf([&] { Convert(input.folder(), /*ClearHashes=*/true); }),
            "Picture is too large (4000 x 4001 pixels; a picture may have at most 16000000 pixels, 16384 a "
            "side).\r\n\r\nSave it at a smaller size; the screen needs far fewer pixels.\r\n\r\n" +
                input.file(kBackground));
  // Few pixels, but a side above the bound.
  test::WriteFile(input.file(kBackground), PatternPng(16385, 2));
  EXPECT_EQ(MessageOf([&] { Convert(input.folder(), /*ClearHashes=*/true); }),
            "Picture is too large (16385 x 2 pixels; a picture may have at most 16000000 pixels, 16384 a "
            "side).\r\n\r\nSave it at a smaller size; the screen needs far fewer pixels.\r\n\r\n" +
                input.file(kBackground));
}

TEST(InputPicturesTest, TextChunkThatWouldInflateHugelyChangesNothing) {
  TempDir input;
  CopyGame(input);
  const std::vector<uint8_t> clean = test::ReadFile(input.file(kBackground));
  const std::string png(clean.begin(), clean.end());
  const std::string text = Chunk("zTXt", std::string("Comment\0\0", 9) + DeflatedZeros(size_t{64} << 20));
  test::WriteFile(input.file(kBackground), png.substr(0, 33) + text + png.substr(33));
  const TOutput bombed = Convert(input.folder(), /*ClearHashes=*/true);
  const TOutput plain = Convert(kInput);
  EXPECT_EQ(bombed.Bin, plain.Bin);
  EXPECT_EQ(bombed.Jpg, plain.Jpg);
}

TEST(InputPicturesTest, PictureAboveTheSizeBoundIsRefusedUnread) {
  TempDir input;
  CopyGame(input);
  const std::string path = input.file(kBackground);
  fs::resize_file(path, uint64_t{3} << 30);  // sparse
  EXPECT_EQ(MessageOf([&] { Convert(input.folder(), /*ClearHashes=*/true); }),
            "Picture file is too large (3221225472 bytes, at most " + std::to_string(kPictureMaxFileSize) +
                ").\r\n\r\n" + path);
  // Not a picture by its first bytes: refused before the rest is read.
  test::WriteFile(path, "GIF89a" + std::string(1000, 'x'));
  EXPECT_EQ(MessageOf([&] { Convert(input.folder(), /*ClearHashes=*/true); }),
            "MagickReadImage failed\r\n\r\nMissingDelegateError\r\n\r\nno decode delegate for this image format `" +
                path + "'");
}

}  // namespace
}  // namespace brisolt
