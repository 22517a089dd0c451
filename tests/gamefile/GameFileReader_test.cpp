/*
 * Round-trip and damage checks for TGameFileReader. Build makes game files through TGameData the
 * way the conversion does. It records each blob's raw contents, the 565-reduced pictures, and each
 * segment's title, box, offset and alpha levels. ExpectRoundTrip loads the file and compares all
 * of these with what the reader decodes. Other tests cover the summary and warnings, rendering by
 * drawing mode, exact messages for broken rules, and truncated or randomly changed files, which
 * must be refused or render without crashing.
 */
#include "gamefile/GameFileReader.h"

#include <random>

#include "TestSupport.h"
#include "common/Error.h"
#include "gamefile/BitmapEncoding.h"
#include "gamefile/GameData.h"
#include "gamefile/SegmentBitmap.h"

namespace brisolt {
namespace {

// Compressible bytes repeat each value 16 times, so the blob is stored compressed; the others are
// random and stay plain.
std::vector<uint8_t> Bytes(size_t n, std::mt19937& rng, bool compressible) {
  std::vector<uint8_t> b(n);
  for (size_t i = 0; i < n; ++i) b[i] = compressible ? static_cast<uint8_t>(i / 16) : static_cast<uint8_t>(rng());
  return b;
}

// A screen picture with a few dozen colours, some of which share a colour word.
TPngImage Picture(int w, int h, std::mt19937& rng) {
  TPngImage image(COLOR_RGB, 8, w, h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const uint8_t k = static_cast<uint8_t>(rng() % 40);
      // TBgra takes blue first, so the random 0 to 3 goes to red. Red keeps only its top 5 bits,
      // so such neighbours often still share a colour word.
      image.SetPixel(x, y, TBgra{uint8_t(k * 6), uint8_t(255 - k), uint8_t(k * 3 + (rng() & 3)), 255});
    }
  return image;
}

// A rendered segment picture: transparent with one blob of varied alpha, or
// nothing at all.
TPngImage SegmentPicture(int w, int h, std::mt19937& rng, bool empty) {
  TPngImage image(COLOR_RGBALPHA, 8, w, h);
  if (empty) return image;
  // x0 < w - 8 and bw ≤ 8 keep the blob inside the width, and y0 < h - 6 with bh ≤ 6 keep it
  // inside the height. Alpha 1 to 255 is never zero, so every blob pixel counts for the bounds.
  const int x0 = rng() % (w - 8), y0 = rng() % (h - 6), bw = 1 + rng() % 8, bh = 1 + rng() % 6;
  for (int y = y0; y < y0 + bh; ++y)
    for (int x = x0; x < x0 + bw; ++x) image.AlphaScanline(y)[x] = static_cast<uint8_t>(1 + rng() % 255);
  return image;
}

// Levels holds the cropped pixels in row order, each alpha cut to the top bits of the segment
// depth.
struct TExpectedSegment {
  std::string Title;
  TAlphaBounds Box;
  uint32_t Data;
  std::vector<uint8_t> Levels;
};

// Contents holds each blob's bytes as handed to TGameData, indexed by blob; blobs that were never
// set stay empty.
struct TBuilt {
  std::vector<uint8_t> File;
  std::vector<uint8_t> Contents[kBlobCount];
  std::optional<TPngImage> Background, Colours;  // as encoded
  std::vector<TExpectedSegment> Segments;
};

// Bit flags, so parts 0 to 31 cover every combination of blobs.
enum TPart { kProgram = 1, kMelody = 2, kBackground = 4, kColours = 8, kSegments = 16 };

// Builds a game file the way the conversion does.
TBuilt Build(int parts, bool palette, int bits, uint8_t mode, unsigned seed, int w = 40, int h = 30) {
  std::mt19937 rng(seed);
  TBuilt built;
  test::TempDir dir;
  TGameData data;
  data.SetDrawMode(mode);
  if (parts & kProgram) {
    // Even seeds make the program compressible and odd seeds the melody, so both plain and
    // compressed storage are read back.
    built.Contents[kBlobRomProgram] = Bytes(500 + seed % 7, rng, seed % 2 == 0);
    const auto& c = built.Contents[kBlobRomProgram];
    test::WriteFile(dir.file("p.rom"), std::string(c.begin(), c.end()));
    data.SetRomProgram(dir.file("p.rom"));
  }
  if (parts & kMelody) {
    built.Contents[kBlobRomMelody] = Bytes(100 + seed % 5, rng, seed % 2 == 1);
    const auto& c = built.Contents[kBlobRomMelody];
    test::WriteFile(dir.file("m.rom"), std::string(c.begin(), c.end()));
    data.SetRomMelody(dir.file("m.rom"));
  }
  // Encodes a fresh picture with the chosen encoder and keeps the encoded bytes. The kept picture
  // is then reduced to 565, which is what the reader decodes from the colour words.
  const auto encode = [&](int blob, std::optional<TPngImage>& kept) {
    TPngImage picture = Picture(w, h, rng);
    TMemoryStream s;
    if (palette)
      WriteBitmapPalette(picture, 8, s);
    else
      WriteBitmap16(picture, s);
    if (blob == kBlobBitmapBackground)
      data.SetBitmapBackground(s.Data(), s.Size());
    else
      data.SetBitmapSegments(s.Data(), s.Size());
    built.Contents[blob] = s.Bytes();
    ReduceColors565(picture);
    kept = std::move(picture);
  };
  if (parts & kBackground) encode(kBlobBitmapBackground, built.Background);
  if (parts & kColours) encode(kBlobBitmapSegments, built.Colours);
  if (parts & kSegments) {
    TMemoryStream stream;
    for (int i = 0; i < 6; ++i) {
      const TPngImage rendered = SegmentPicture(w, h, rng, i == 3);
      TExpectedSegment e;
      // Titles such as 0.0.1, 1.1.1 and 2.2.1 (i × 7 mod 3 in the middle). Segment 3 is left
      // empty.
      e.Title = std::to_string(i) + "." + std::to_string(i * 7 % 3) + ".1";
      e.Box = GetAlphaBounds(rendered);
      const auto crop = CropPngImage(rendered, e.Box);
      // Each segment bitmap starts at a 4-byte aligned offset, which the reader demands.
      AlignStream(stream, 4, 0);
      e.Data = static_cast<uint32_t>(stream.Position());
      data.AddSegmentInfo(e.Title, e.Box.Left, e.Box.Top, e.Data);
      WriteSegmentBitmap(*crop, static_cast<uint8_t>(bits), stream);
      for (int y = 0; y < crop->Height(); ++y)
        for (int x = 0; x < crop->Width(); ++x) e.Levels.push_back(crop->AlphaScanline(y)[x] >> (8 - bits));
      built.Segments.push_back(std::move(e));
    }
    data.SetSegmentBitmaps(stream.Data(), stream.Size());
    built.Contents[kBlobSegmentBitmaps] = stream.Bytes();
    TMemoryStream info;
    for (const auto& e : built.Segments) {
      // The expected table is built from the title parts directly rather than through
      // AddSegmentInfo; every part is one digit, since i < 6.
      const std::vector<std::string> t = {e.Title.substr(0, 1), e.Title.substr(2, 1)};
      TGnwSegmentInfo r;
      r.Title[0] = static_cast<uint8_t>(std::stoi(t[0]));
      r.Title[1] = static_cast<uint8_t>(std::stoi(t[1]));
      r.Title[2] = 1;
      r.X = static_cast<uint16_t>(e.Box.Left);
      r.Y = static_cast<uint16_t>(e.Box.Top);
      r.Data = e.Data;
      info.Write(EncodeSegmentInfo(r).data(), kGnwSegmentInfoSize);
    }
    built.Contents[kBlobSegmentInfo] = info.Bytes();
  }
  TMemoryStream out;
  data.SaveToStream(out);
  built.File = out.Bytes();
  return built;
}

// LoadFromMemory throws on any broken rule, so a damaged file never yields a reader.
TGameFileReader Read(const std::vector<uint8_t>& file) {
  TGameFileReader reader;
  reader.LoadFromMemory(file.data(), file.size());
  return reader;
}

// Format is 1 for a palette picture and 0 for a 16-bit one. Words holds one colour word per pixel
// in row order.
void ExpectPicture(const TGameFilePicture& got, const TPngImage& expected, bool palette) {
  EXPECT_EQ(got.Header.Format, palette ? 1 : 0);
  ASSERT_EQ(got.Header.Width, expected.Width());
  ASSERT_EQ(got.Header.Height, expected.Height());
  const auto image = got.ToPngImage();
  for (int y = 0; y < expected.Height(); ++y)
    for (int x = 0; x < expected.Width(); ++x) {
      const TBgra a = image->Pixel(x, y), b = expected.Pixel(x, y);
      ASSERT_TRUE(a.R == b.R && a.G == b.G && a.B == b.B) << x << "," << y;
      ASSERT_EQ(got.Words[static_cast<size_t>(y) * expected.Width() + x], ColorWord(b.R, b.G, b.B));
    }
}

void ExpectRoundTrip(const TBuilt& built, bool palette, int bits, uint8_t mode) {
  const TGameFileReader reader = Read(built.File);
  EXPECT_EQ(reader.Header().DrawMode, mode);
  // Every blob reads back as the raw bytes it was given, and absent blobs read back empty.
  for (int i = 0; i < kBlobCount; ++i) EXPECT_EQ(reader.Blob(i), built.Contents[i]) << kGnwBlobNames[i];
  ASSERT_EQ(reader.Background().has_value(), built.Background.has_value());
  if (built.Background) ExpectPicture(*reader.Background(), *built.Background, palette);
  ASSERT_EQ(reader.SegmentColors().has_value(), built.Colours.has_value());
  if (built.Colours) ExpectPicture(*reader.SegmentColors(), *built.Colours, palette);
  ASSERT_EQ(reader.Segments().size(), built.Segments.size());
  for (size_t i = 0; i < built.Segments.size(); ++i) {
    const TGameFileSegment& got = reader.Segments()[i];
    const TExpectedSegment& e = built.Segments[i];
    EXPECT_EQ(got.Title(), e.Title);
    EXPECT_EQ(got.Info.X, e.Box.Left);
    EXPECT_EQ(got.Info.Y, e.Box.Top);
    EXPECT_EQ(got.Info.Data, e.Data);
    EXPECT_EQ(got.Header.Width, e.Box.Width());
    EXPECT_EQ(got.Header.Height, e.Box.Height());
    EXPECT_EQ(got.Header.Bits, bits);
    EXPECT_EQ(got.Levels, e.Levels);
  }
}

TEST(GameFileReader, RoundTripOfEveryCombinationOfBlobs) {
  for (int parts = 0; parts < 32; ++parts) {
    for (bool palette : {false, true}) {
      // Bits per level cycles through 1 to 8 and the drawing mode through 0 to 2; each run gets
      // its own seed.
      const int bits = 1 + (parts + palette) % 8;
      const uint8_t mode = static_cast<uint8_t>(parts % 3);
      SCOPED_TRACE("parts " + std::to_string(parts) + (palette ? " palette" : " 16-bit"));
      ExpectRoundTrip(Build(parts, palette, bits, mode, static_cast<unsigned>(parts * 2 + palette)), palette, bits,
                      mode);
    }
  }
}

TEST(GameFileReader, RoundTripOfEverySegmentDepthAndFullScreenPictures) {
  const int all = kProgram | kMelody | kBackground | kColours | kSegments;
  for (int bits = 1; bits <= 8; ++bits)
    for (bool palette : {false, true}) {
      SCOPED_TRACE("bits " + std::to_string(bits) + (palette ? " palette" : " 16-bit"));
      ExpectRoundTrip(Build(all, palette, bits, 2, static_cast<unsigned>(100 + bits)), palette, bits, 2);
    }
  // Full 320 × 240 pictures, with both encoders.
  ExpectRoundTrip(Build(all, false, 4, 2, 7, 320, 240), false, 4, 2);
  ExpectRoundTrip(Build(all, true, 4, 2, 8, 320, 240), true, 4, 2);
}

TEST(GameFileReader, SummaryAndWarnings) {
  // Drawing mode 0 with no background and with a segment-colour picture draws both warnings. A
  // background and a colour picture in mode 2 draw none.
  const TGameFileReader reader = Read(Build(kProgram | kColours | kSegments, true, 4, 0, 5).File);
  const std::string summary = reader.Summary();
  EXPECT_NE(summary.find("drawing mode 0"), std::string::npos) << summary;
  EXPECT_NE(summary.find("RomMelody         absent"), std::string::npos) << summary;
  EXPECT_NE(summary.find("Segments          6, 4 bits per level"), std::string::npos) << summary;
  EXPECT_NE(summary.find("palette of"), std::string::npos) << summary;
  EXPECT_EQ(reader.Warnings(),
            (std::vector<std::string>{"drawing mode 0 without background",
                                      "drawing mode 0 with a segment-colour picture, which is not used"}));
  EXPECT_TRUE(Read(Build(kBackground | kColours, false, 4, 2, 5).File).Warnings().empty());
}

TEST(GameFileReader, DrawingModeOutsideTheTableIsReportedAndDrawsNothing) {
  // Mode 3 is reported but the file still loads. Rendering clears the canvas, including the pixel
  // set beforehand, and draws nothing.
  const TGameFileReader reader = Read(Build(kProgram | kSegments, true, 4, 3, 5).File);
  EXPECT_EQ(reader.Header().DrawMode, 3);
  EXPECT_EQ(reader.Warnings(), (std::vector<std::string>{"drawing mode 3 is not 0, 1 or 2: nothing is drawn"}));
  EXPECT_EQ(reader.Segments().size(), 6u);
  TPreviewCanvas canvas;
  canvas.SetPixel(0, 0, 9, 9, 9);
  reader.Render(canvas);
  for (int y = 0; y < TPreviewCanvas::kHeight; ++y)
    for (int x = 0; x < TPreviewCanvas::kWidth; ++x) ASSERT_EQ(canvas.Pixel(x, y).G, 0) << x << "," << y;
}

// A small game for rendering: a 300×200 picture (so offset 10, 20 on the
// screen) and one opaque 2×2 segment at (5, 5) plus a half-opaque one at (7, 5).
std::vector<uint8_t> RenderGame(uint8_t mode, bool background, bool colours) {
  TGameData data;
  data.SetDrawMode(mode);
  // A one-colour 300 × 200 picture, written as a 16-bit bitmap.
  const auto solid = [](uint8_t r, uint8_t g, uint8_t b) {
    TPngImage image(COLOR_RGB, 8, 300, 200);
    for (int y = 0; y < 200; ++y)
      for (int x = 0; x < 300; ++x) image.SetPixel(x, y, TBgra{b, g, r, 255});
    TMemoryStream s;
    WriteBitmap16(image, s);
    return s;
  };
  if (background) {
    const TMemoryStream s = solid(255, 0, 0);
    data.SetBitmapBackground(s.Data(), s.Size());
  }
  if (colours) {
    const TMemoryStream s = solid(0, 0, 255);
    data.SetBitmapSegments(s.Data(), s.Size());
  }
  TMemoryStream bitmaps;
  TPngImage seg(COLOR_RGBALPHA, 8, 2, 2);
  // All four pixels at alpha 255: level 3, the top level at 2 bits.
  for (int i = 0; i < 4; ++i) seg.AlphaScanline(i / 2)[i % 2] = 255;
  data.AddSegmentInfo("1.1.1", 5, 5, 0);
  WriteSegmentBitmap(seg, 2, bitmaps);
  for (int i = 0; i < 4; ++i) seg.AlphaScanline(i / 2)[i % 2] = 170;  // level 2 of 3 → 170
  // The second bitmap starts at the next 4-byte boundary, as the reader requires.
  AlignStream(bitmaps, 4, 0);
  data.AddSegmentInfo("1.1.2", 7, 5, static_cast<uint32_t>(bitmaps.Position()));
  WriteSegmentBitmap(seg, 2, bitmaps);
  data.SetSegmentBitmaps(bitmaps.Data(), bitmaps.Size());
  TMemoryStream out;
  data.SaveToStream(out);
  return out.Bytes();
}

void ExpectRgb(const TPreviewCanvas& c, int x, int y, int r, int g, int b) {
  const TBgra p = c.Pixel(x, y);
  EXPECT_EQ(p.R, r) << x << "," << y;
  EXPECT_EQ(p.G, g) << x << "," << y;
  EXPECT_EQ(p.B, b) << x << "," << y;
}

TEST(GameFileReader, RendersByDrawingModeWithCentredPictures) {
  TPreviewCanvas canvas;
  canvas.SetPixel(0, 0, 9, 9, 9);  // cleared by rendering
  Read(RenderGame(0, true, false)).Render(canvas);
  ExpectRgb(canvas, 0, 0, 0, 0, 0);
  // A 300 × 200 picture is centred on 320 × 240, so it starts at (10, 20) and ends at (309, 219).
  ExpectRgb(canvas, 10, 20, 255, 0, 0);  // picture's top-left corner
  ExpectRgb(canvas, 9, 20, 0, 0, 0);
  ExpectRgb(canvas, 309, 219, 255, 0, 0);
  ExpectRgb(canvas, 310, 219, 0, 0, 0);
  ExpectRgb(canvas, 15, 25, 0, 0, 0);  // segment in black
  ExpectRgb(canvas, 16, 26, 0, 0, 0);
  // Level 2 of 3 covers two thirds, so red keeps 255 / 3 = 85.
  ExpectRgb(canvas, 17, 25, 85, 0, 0);  // two-thirds black over red
  ExpectRgb(canvas, 19, 25, 255, 0, 0);

  // Mode 1 has no background. The segment-colour picture shows through the segments over black:
  // blue 255 where opaque, 170 at level 2.
  Read(RenderGame(1, false, true)).Render(canvas);
  ExpectRgb(canvas, 10, 20, 0, 0, 0);
  ExpectRgb(canvas, 15, 25, 0, 0, 255);  // segment colour over black
  ExpectRgb(canvas, 17, 25, 0, 0, 170);

  // Mode 2 draws the background, then the segments in their colours: red 85 and blue 170 where
  // half covered.
  Read(RenderGame(2, true, true)).Render(canvas);
  ExpectRgb(canvas, 10, 20, 255, 0, 0);
  ExpectRgb(canvas, 16, 26, 0, 0, 255);
  ExpectRgb(canvas, 17, 25, 85, 0, 170);
}

// Rewrites the header of a valid file.
std::vector<uint8_t> WithHeader(std::vector<uint8_t> file, const std::function<void(TGnwFileHeader&)>& change) {
  // Only the 80 header bytes are rewritten; the blobs stay as they were.
  TGnwFileHeader h = DecodeHeader(file.data());
  change(h);
  const auto bytes = EncodeHeader(h);
  std::copy(bytes.begin(), bytes.end(), file.begin());
  return file;
}

// Returns an empty string when the file loads.
std::string ErrorOf(const std::vector<uint8_t>& file) {
  try {
    Read(file);
  } catch (const Exception& e) {
    return e.what();
  }
  return "";
}

TEST(GameFileReader, NamesTheBrokenRule) {
  const int all = kProgram | kMelody | kBackground | kColours | kSegments;
  // good holds every kind of blob; plain holds only a program small enough to stay uncompressed.
  const std::vector<uint8_t> good = Build(all, false, 4, 2, 21).File;
  const std::vector<uint8_t> plain = Build(kProgram, false, 4, 2, 25).File;  // program stored plain
  ASSERT_EQ(ErrorOf(good), "");
  ASSERT_EQ(DecodeHeader(plain.data()).Blobs[kBlobRomProgram].Size2,
            DecodeHeader(plain.data()).Blobs[kBlobRomProgram].Size1);
  const TGnwFileHeader h = DecodeHeader(good.data());
  // The background is stored compressed, so overwriting its start breaks an LZ4 block rather than
  // picture data.
  ASSERT_LT(h.Blobs[kBlobBitmapBackground].Size2, h.Blobs[kBlobBitmapBackground].Size1);

  auto tail = good;
  tail.push_back(0);
  auto shortFile = good;
  shortFile.pop_back();
  auto damagedBlock = good;
  for (uint32_t k = 0; k < 16; ++k) damagedBlock[h.Blobs[kBlobBitmapBackground].Data + k] = 0xFF;
  auto badRecord = good;
  badRecord[h.Blobs[kBlobSegmentInfo].Data + 3] = 1;  // the segment table is stored plain (72 bytes)
  auto unaligned = good;
  // Byte 8 of the second 12-byte record is the low byte of its bitmap offset; adding 2 makes the
  // offset unaligned to 4.
  unaligned[h.Blobs[kBlobSegmentInfo].Data + 12 + 8] += 2;

  // Each case breaks exactly one rule and expects a fragment that names it. Among them: an absent
  // blob with an offset, a stored size above the raw size, a blob that does not start where the
  // previous one ends, and bytes after the last blob. The last case, a file with only segments in
  // mode 0, must load.
  const std::pair<std::vector<uint8_t>, std::string> cases[] = {
      {std::vector<uint8_t>(good.begin(), good.begin() + 79), "shorter than the 80-byte header"},
      {WithHeader(good, [](auto& x) { x.Magic = 0x454D4148; }), "no \"GAME\" magic at offset 0"},
      {WithHeader(good, [](auto& x) { x.Version = 2; }), "version 2 at offset 4"},
      {WithHeader(good, [](auto& x) { x.Padding[1] = 1; }), "padding at offset 6"},
      {WithHeader(plain, [](auto& x) { x.Blobs[kBlobRomMelody].Data = 80; }),
       "blob RomMelody (descriptor at offset 20): absent blob"},
      {WithHeader(plain, [](auto& x) { x.Blobs[kBlobRomProgram].Size1 -= 1; }),
       "blob RomProgram (descriptor at offset 8): Size2"},
      {WithHeader(good, [](auto& x) { x.Blobs[kBlobRomMelody].Data += 1; }),
       "blob RomMelody (descriptor at offset 20): Data"},
      {WithHeader(good, [](auto& x) { x.Blobs[kBlobBitmapBackground].Size1 = 153609; }),
       "blob BitmapBackground (descriptor at offset 32): Size1 153609 is over the limit of 153608"},
      {WithHeader(good, [](auto& x) { x.Blobs[kBlobBitmapBackground].Size1 = 100000; }),
       "does not decompress to exactly 100000 bytes"},
      {WithHeader(plain, [](auto& x) { x.Blobs[kBlobRomProgram].Size1 = 0xFFFFFFFF; }), "is more than an LZ4 block of"},
      {tail, "1 bytes follow the last blob"},
      {shortFile, "run past the end of the file"},
      {damagedBlock, "blob BitmapBackground at offset"},
      {badRecord, "segment record 0 (0.0.1): byte 3 is not zero"},
      {unaligned, "segment record 1 (1.1.1): bitmap offset"},
      {Build(kSegments, false, 4, 0, 23).File, ""},
  };
  // Every refusal must carry the "Game file damaged: " prefix.
  for (const auto& [file, fragment] : cases) {
    const std::string error = ErrorOf(file);
    if (fragment.empty()) {
      EXPECT_EQ(error, "");
    } else {
      EXPECT_NE(error.find("Game file damaged: "), std::string::npos) << error;
      EXPECT_NE(error.find(fragment), std::string::npos) << "expected \"" << fragment << "\" in: " << error;
    }
  }
}

TEST(GameFileReader, RefusesInconsistentPicturesAndSegments) {
  const auto save = [](const std::function<void(TGameData&)>& fill) {
    TGameData data;
    fill(data);
    TMemoryStream out;
    data.SaveToStream(out);
    return out.Bytes();
  };
  const std::vector<uint8_t> wrongLength = {2, 0, 2, 0, 0, 16, 0, 0, 1, 2, 3, 4, 5, 6};  // 2×2 needs 8 bytes
  // 2 × 1 pixels with a 1-entry palette, yet the second index byte is 1.
  const std::vector<uint8_t> badIndex = {2, 0, 1, 0, 1, 8, 1, 0, 0xFF, 0xFF, 0, 1};
  // Two entries, but the first pixel uses index 1. The reader demands indices in first-occurrence
  // order, as the encoder writes them.
  const std::vector<uint8_t> outOfOrder = {2, 0, 1, 0, 1, 8, 2, 0, 1, 0, 2, 0, 1, 0};
  // Width 0x141 = 321, one more than the screen.
  const std::vector<uint8_t> tooWide = {0x41, 1, 1, 0, 0, 16, 0, 0};
  // A 1 × 1 segment bitmap whose format byte is 1; the fill-bits case shows that segment bitmaps
  // use format 2.
  const std::vector<uint8_t> segmentFormat = {1, 0, 1, 0, 1, 8, 0, 0, 0};
  // At 4 bits per level, the single level sits in the low nibble 5 and the high nibble must be
  // zero.
  const std::vector<uint8_t> fillBits = {1, 0, 1, 0, 2, 4, 0, 0, 0xF5};  // level 5, then 1s above it
  const std::pair<std::vector<uint8_t>, std::string> cases[] = {
      {save([&](TGameData& d) { d.SetBitmapBackground(wrongLength.data(), wrongLength.size()); }),
       "picture BitmapBackground: 14 bytes for a 16-bit picture of 2 x 2 (expected 16)"},
      {save([&](TGameData& d) { d.SetBitmapSegments(badIndex.data(), badIndex.size()); }),
       "picture BitmapSegments: pixel 1 uses palette index 1 of 1 entries"},
      {save([&](TGameData& d) { d.SetBitmapSegments(outOfOrder.data(), outOfOrder.size()); }),
       "pixel 0 uses palette index 1 before index 0"},
      {save([&](TGameData& d) { d.SetBitmapBackground(tooWide.data(), tooWide.size()); }),
       "size 321 x 1 is not within"},
      {save([&](TGameData& d) {
         d.AddSegmentInfo("1.2.3", 0, 0, 0);
         d.SetSegmentBitmaps(segmentFormat.data(), segmentFormat.size());
       }),
       "segment record 0 (1.2.3): bitmap at 0 has format 1"},
      {save([&](TGameData& d) {
         d.AddSegmentInfo("1.2.3", 0, 0, 0);
         d.SetSegmentBitmaps(fillBits.data(), fillBits.size());
       }),
       "fill bits of the last byte are not zero"},
      {save([&](TGameData& d) { d.AddSegmentInfo("1.2.3", 0, 0, 0); }),
       "bitmap header at 0 lies outside the segment bitmaps (0 bytes)"},
      {save([&](TGameData& d) { d.SetSegmentBitmaps(segmentFormat.data(), segmentFormat.size()); }),
       "segment bitmaps without a segment table"},
      {save([&](TGameData& d) {
         // Two 1 × 1 bitmaps of 9 bytes each. The first is padded to 12, the second runs from 12
         // to 21, and the extra byte at 21 is assigned to no record.
         const std::vector<uint8_t> two = {1, 0, 1, 0, 2, 8, 0, 0, 9, 0, 0, 0, 1, 0, 1, 0, 2, 8, 0, 0, 9, 1};
         d.AddSegmentInfo("1.2.3", 0, 0, 0);
         d.AddSegmentInfo("1.2.4", 0, 0, 12);
         d.SetSegmentBitmaps(two.data(), two.size());
       }),
       "1 bytes of the segment bitmaps at 21 belong to no segment"},
  };
  for (const auto& [file, fragment] : cases) {
    const std::string error = ErrorOf(file);
    EXPECT_NE(error.find(fragment), std::string::npos) << "expected \"" << fragment << "\" in: " << error;
  }
}

TEST(GameFileReader, TruncatedAndFlippedFilesNeverCrash) {
  const int all = kProgram | kMelody | kBackground | kColours | kSegments;
  const std::vector<uint8_t> good = Build(all, true, 3, 2, 31).File;
  // Every cut of the file, down to length 0, must be refused.
  for (size_t n = 0; n < good.size(); ++n) {
    EXPECT_NE(ErrorOf(std::vector<uint8_t>(good.begin(), good.begin() + n)), "") << "length " << n;
  }
  std::mt19937 rng(5);
  int refused = 0;
  for (int i = 0; i < 3000; ++i) {
    std::vector<uint8_t> bad = good;
    const int flips = 1 + static_cast<int>(rng() % 3);
    // XOR with 1 to 255 changes the byte, and the fixed seed keeps the 3000 damaged files the same
    // on every run.
    for (int f = 0; f < flips; ++f) bad[rng() % bad.size()] ^= static_cast<uint8_t>(1 + rng() % 255);
    const std::string error = ErrorOf(bad);
    if (!error.empty())
      ++refused;
    else {
      TPreviewCanvas canvas;
      // Files the checks accept must still render without going out of bounds.
      Read(bad).Render(canvas);  // whatever passed the checks renders safely
    }
  }
  EXPECT_GT(refused, 0);
}

TEST(GameFileReader, LoadFromFileNamesTheFile) {
  test::TempDir dir;
  const auto file = Build(kProgram, false, 4, 0, 1).File;
  test::WriteFile(dir.file("g.bin"), std::string(file.begin(), file.end()));
  TGameFileReader reader;
  reader.LoadFromFile(dir.file("g.bin"));
  // FileSize is the byte count of the loaded file.
  EXPECT_EQ(reader.FileSize(), file.size());
  // Four bytes are shorter than the header, and the refusal must name the file.
  test::WriteFile(dir.file("bad.bin"), "GAMX");
  try {
    reader.LoadFromFile(dir.file("bad.bin"));
    FAIL();
  } catch (const Exception& e) {
    EXPECT_NE(std::string(e.what()).find(dir.file("bad.bin")), std::string::npos) << e.what();
  }
  // A missing file also throws the library's Exception.
  EXPECT_THROW(reader.LoadFromFile(dir.file("missing.bin")), Exception);
}

}  // namespace
}  // namespace brisolt
