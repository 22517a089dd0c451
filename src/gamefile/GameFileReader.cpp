// Game file reader: rule checks, decoding and screen rendering.
#include "gamefile/GameFileReader.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include "common/Error.h"
#include "gamefile/BitmapEncoding.h"
#include "gamefile/Lz4.h"
#include "gamefile/SegmentBitmap.h"

namespace brisolt {

namespace {

// Pictures may be at most as large as the preview canvas, which the messages give as 320 x 240.
constexpr int kScreenWidth = TPreviewCanvas::kWidth;
constexpr int kScreenHeight = TPreviewCanvas::kHeight;

// Every broken rule raises one Exception prefixed "Game file damaged: ", which ends the parse.
[[noreturn]] void Fail(const std::string& Rule) { throw Exception("Game file damaged: " + Rule); }

std::string BlobName(int Index) { return kGnwBlobNames[Index]; }

// The descriptors start at offset 8, after the magic, the version and the padding, with one
// kGnwBlobSize record per blob in blob order.
std::string DescriptorWhere(int Index) {
  return "blob " + BlobName(Index) + " (descriptor at offset " + std::to_string(8 + kGnwBlobSize * Index) + ")";
}

// Rounds up: 5 values of 3 bits take 15 bits, so 2 bytes.
uint64_t PackedBytes(uint64_t Count, unsigned Bits) { return (Count * Bits + 7) / 8; }

// Reads Count packed values of Bits bits (LSB first) from Data; checks that
// the unused high bits of the last byte are zero.
std::vector<uint8_t> Unpack(const uint8_t* Data, size_t Count, unsigned Bits, const std::string& Where) {
  // The caller must have checked that Data holds PackedBytes(Count, Bits) bytes; both callers do
  // so through their exact-size or end checks.
  std::vector<uint8_t> values(Count);
  const unsigned mask = (1u << Bits) - 1;
  uint64_t bit = 0;
  for (size_t i = 0; i < Count; ++i, bit += Bits) {
    const size_t byte = static_cast<size_t>(bit / 8);
    const unsigned shift = static_cast<unsigned>(bit % 8);
    unsigned v = Data[byte] >> shift;
    // A value may straddle two bytes: with Bits 3 at bit 6, two bits come from this byte and the
    // third from the low bit of the next byte.
    if (shift + Bits > 8) v |= static_cast<unsigned>(Data[byte + 1]) << (8 - shift);
    values[i] = static_cast<uint8_t>(v & mask);
  }
  // After the loop, bit is Count * Bits. When that is not a whole number of bytes, the bits above
  // it in the last byte must be zero, as the writer leaves them.
  if (bit % 8 != 0 && (Data[bit / 8] >> (bit % 8)) != 0) Fail(Where + ": fill bits of the last byte are not zero");
  return values;
}

// Checks the picture header and the exact payload size, then expands the payload to one colour
// word per pixel in Words; a palette picture also keeps its palette.
TGameFilePicture DecodePicture(const std::vector<uint8_t>& Blob, int Index) {
  const std::string where = "picture " + BlobName(Index);
  if (Blob.size() < kGnwBitmapHeaderSize) {
    Fail(where + ": " + std::to_string(Blob.size()) + " bytes, shorter than the 8-byte picture header");
  }
  TGameFilePicture picture;
  picture.Header = DecodeBitmapHeader(Blob.data());
  const TGnwBitmapHeader& h = picture.Header;
  const std::string size = std::to_string(h.Width) + " x " + std::to_string(h.Height);
  if (h.Width == 0 || h.Height == 0 || h.Width > kScreenWidth || h.Height > kScreenHeight) {
    Fail(where + ": size " + size + " is not within 1 x 1 to 320 x 240");
  }
  const size_t pixels = static_cast<size_t>(h.Width) * h.Height;
  const uint8_t* p = Blob.data() + kGnwBitmapHeaderSize;
  if (h.Format == kFormatDirect16) {
    if (h.Bits != 16 || h.PaletteCount != 0) {
      Fail(where + ": 16-bit picture with Bits " + std::to_string(h.Bits) + " and PaletteCount " +
           std::to_string(h.PaletteCount) + " (expected 16 and 0)");
    }
    // For example, a 10 x 10 picture must be exactly 8 + 200 = 208 bytes.
    const uint64_t expected = kGnwBitmapHeaderSize + uint64_t{2} * pixels;
    if (Blob.size() != expected) {
      Fail(where + ": " + std::to_string(Blob.size()) + " bytes for a 16-bit picture of " + size + " (expected " +
           std::to_string(expected) + ")");
    }
    picture.Words.resize(pixels);
    for (size_t i = 0; i < pixels; ++i) picture.Words[i] = GetWord(p + 2 * i);
    return picture;
  }
  if (h.Format != kFormatPalette) Fail(where + ": picture format " + std::to_string(h.Format) + " (expected 0 or 1)");
  if (h.Bits < 1 || h.Bits > 8) Fail(where + ": palette index width " + std::to_string(h.Bits) + " (expected 1 to 8)");
  if (h.PaletteCount < 1 || h.PaletteCount > (1u << h.Bits)) {
    Fail(where + ": palette of " + std::to_string(h.PaletteCount) + " entries for " + std::to_string(h.Bits) +
         "-bit indices");
  }
  // For example, 3 x 3 pixels with 4 entries at 2 bits take 8 + 8 + PackedBytes(9, 2) = 8 + 8 + 3
  // = 19 bytes.
  const uint64_t expected = kGnwBitmapHeaderSize + uint64_t{2} * h.PaletteCount + PackedBytes(pixels, h.Bits);
  if (Blob.size() != expected) {
    Fail(where + ": " + std::to_string(Blob.size()) + " bytes for a palette picture of " + size + " with " +
         std::to_string(h.PaletteCount) + " entries (expected " + std::to_string(expected) + ")");
  }
  for (unsigned i = 0; i < h.PaletteCount; ++i) picture.Palette.push_back(GetWord(p + 2 * i));
  const std::vector<uint8_t> indices = Unpack(p + 2 * h.PaletteCount, pixels, h.Bits, where);
  // Every entry is distinct and entries appear in the order of first use.
  unsigned used = 0;
  picture.Words.resize(pixels);
  // used counts the entries seen so far. Each pixel may use one of those or the next one, which is
  // exactly the first-occurrence order WriteBitmapPalette produces: indices 0, 0, 1, 0, 2 pass,
  // while 0, 2 fails at pixel 1.
  for (size_t i = 0; i < pixels; ++i) {
    const unsigned index = indices[i];
    if (index >= h.PaletteCount) {
      Fail(where + ": pixel " + std::to_string(i) + " uses palette index " + std::to_string(index) + " of " +
           std::to_string(h.PaletteCount) + " entries");
    }
    if (index > used) {
      Fail(where + ": pixel " + std::to_string(i) + " uses palette index " + std::to_string(index) + " before index " +
           std::to_string(used) + " (palette not in order of first occurrence)");
    }
    if (index == used) ++used;
    picture.Words[i] = picture.Palette[index];
  }
  // After the loop, used is the highest index seen plus one, so anything below PaletteCount means
  // the trailing entries are never referenced.
  if (used != h.PaletteCount) {
    Fail(where + ": palette entries " + std::to_string(used) + " to " + std::to_string(h.PaletteCount - 1) +
         " are never used");
  }
  // There are at most 256 entries, so a pairwise comparison is enough.
  for (unsigned i = 0; i < h.PaletteCount; ++i)
    for (unsigned j = i + 1; j < h.PaletteCount; ++j)
      if (picture.Palette[i] == picture.Palette[j]) {
        Fail(where + ": palette entries " + std::to_string(i) + " and " + std::to_string(j) + " are the same colour");
      }
  return picture;
}

}  // namespace

// Each pixel is filled low field first: bits 4–0 are widened into the first byte, bits 10–5 into
// the second and bits 15–11 into the third, the same byte order ReduceColors565 works on.
std::unique_ptr<TPngImage> TGameFilePicture::ToPngImage() const {
  auto image = std::make_unique<TPngImage>(COLOR_RGB, 8, Header.Width, Header.Height);
  for (int y = 0; y < Header.Height; ++y) {
    uint8_t* row = image->Scanline(y);
    for (int x = 0; x < Header.Width; ++x) {
      const uint16_t w = Words[static_cast<size_t>(y) * Header.Width + x];
      row[x * 3] = Expand5To8(w & 0x1F);
      row[x * 3 + 1] = Expand6To8((w >> 5) & 0x3F);
      row[x * 3 + 2] = Expand5To8(static_cast<uint8_t>(w >> 11));
    }
  }
  return image;
}

// Only the alpha plane is written, each level being turned into alpha by LevelToAlpha with the
// bitmap's level width.
std::unique_ptr<TPngImage> TGameFileSegment::ToPngImage() const {
  auto image = std::make_unique<TPngImage>(COLOR_RGBALPHA, 8, Header.Width, Header.Height);
  for (int y = 0; y < Header.Height; ++y) {
    uint8_t* alpha = image->AlphaScanline(y);
    for (int x = 0; x < Header.Width; ++x)
      alpha[x] = LevelToAlpha(Levels[static_cast<size_t>(y) * Header.Width + x], Header.Bits);
  }
  return image;
}

// Prints the three stored title bytes in the form AddSegmentInfo takes them, for example "1.2.3".
std::string TGameFileSegment::Title() const {
  return std::to_string(Info.Title[0]) + "." + std::to_string(Info.Title[1]) + "." + std::to_string(Info.Title[2]);
}

// The size is checked before anything is allocated, and parse errors get the file name appended
// after a message break.
void TGameFileReader::LoadFromFile(const std::string& FileName) {
  std::error_code ec;
  const auto size = std::filesystem::file_size(FileName, ec);
  if (ec) throw Exception(std::string("Cannot open game file") + kMessageBreak + FileName);
  if (size > kMaxFileSize) {
    throw Exception("Game file is too large (" + std::to_string(size) + " bytes)" + kMessageBreak + FileName);
  }
  std::ifstream in(FileName, std::ios::binary);
  std::vector<uint8_t> bytes(static_cast<size_t>(size));
  in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  // A read that stops short, such as a file that shrank after its size was taken, is refused.
  if (!in || static_cast<size_t>(in.gcount()) != bytes.size()) {
    throw Exception(std::string("Cannot read game file") + kMessageBreak + FileName);
  }
  try {
    Parse(bytes.data(), bytes.size());
  } catch (const Exception& e) {
    throw Exception(e.what() + std::string(kMessageBreak) + FileName);
  }
}

void TGameFileReader::LoadFromMemory(const uint8_t* Data, size_t Size) { Parse(Data, Size); }

void TGameFileReader::Parse(const uint8_t* Data, size_t Size) {
  *this = TGameFileReader();
  // Resetting the whole reader first keeps nothing of an earlier load; after a failure it holds
  // only what was decoded before that failure.
  FFileSize = Size;
  if (Size > kMaxFileSize) Fail("file of " + std::to_string(Size) + " bytes is larger than any game file");
  if (Size < kGnwHeaderSize) {
    Fail("file of " + std::to_string(Size) + " bytes is shorter than the 80-byte header");
  }
  FHeader = DecodeHeader(Data);
  if (FHeader.Magic != kGnwMagic) Fail("no \"GAME\" magic at offset 0");
  if (FHeader.Version != kGnwVersion) Fail("version " + std::to_string(FHeader.Version) + " at offset 4 (expected 1)");
  if (FHeader.Padding[0] != 0 || FHeader.Padding[1] != 0) Fail("padding at offset 6 is not zero");

  // Descriptors: blobs follow the header in file order without gaps.
  uint64_t next = kGnwHeaderSize;
  // next holds the offset where the next present blob must start: it begins right after the header
  // and grows by each stored size.
  for (int i = 0; i < kBlobCount; ++i) {
    const TGnwFileBlob& b = FHeader.Blobs[i];
    const std::string where = DescriptorWhere(i);
    // An absent blob must have all fields zero, as SaveToStream leaves it.
    if (b.Size1 == 0) {
      if (b.Size2 != 0 || b.Data != 0) Fail(where + ": absent blob (Size1 0) with Size2 or Data not 0");
      continue;
    }
    if (b.Size2 == 0) Fail(where + ": Size2 is 0 for " + std::to_string(b.Size1) + " bytes of content");
    // Size1 is the raw size and Size2 the stored one; the stored form may not exceed the content.
    if (b.Size2 > b.Size1) {
      Fail(where + ": Size2 " + std::to_string(b.Size2) + " is greater than Size1 " + std::to_string(b.Size1));
    }
    // These are the same limits the writer applies through LimitOf; the other blobs have none.
    uint32_t rawLimit = 0, storedLimit = 0;
    if (i == kBlobBitmapBackground || i == kBlobBitmapSegments) {
      rawLimit = kBitmapRawLimit;
      storedLimit = kBitmapStoredLimit;
    } else if (i == kBlobSegmentBitmaps) {
      rawLimit = kSegmentBitmapsRawLimit;
      storedLimit = kSegmentBitmapsStoredLimit;
    }
    if (rawLimit && b.Size1 > rawLimit) {
      Fail(where + ": Size1 " + std::to_string(b.Size1) + " is over the limit of " + std::to_string(rawLimit));
    }
    if (storedLimit && b.Size2 > storedLimit) {
      Fail(where + ": Size2 " + std::to_string(b.Size2) + " is over the limit of " + std::to_string(storedLimit));
    }
    if (b.Data != next) {
      Fail(where + ": Data " + std::to_string(b.Data) + " is not " + std::to_string(next) +
           ", where the blob must follow the previous one without gap");
    }
    // The sum is computed in 64 bits, so a large Data plus Size2 cannot wrap past the check.
    if (uint64_t{b.Data} + b.Size2 > Size) {
      Fail(where + ": bytes " + std::to_string(b.Data) + " to " + std::to_string(uint64_t{b.Data} + b.Size2) +
           " run past the end of the file (" + std::to_string(Size) + " bytes)");
    }
    next += b.Size2;
  }
  // With no blob present, next stays at 80, so the file must be exactly the header.
  if (next != Size) {
    Fail(std::to_string(Size - next) + " bytes follow the last blob at offset " + std::to_string(next));
  }

  for (int i = 0; i < kBlobCount; ++i) {
    const TGnwFileBlob& b = FHeader.Blobs[i];
    if (b.Size1 == 0) continue;
    const uint8_t* stored = Data + b.Data;
    // Equal sizes mean the blob is stored as its raw bytes.
    if (b.Size2 == b.Size1) {
      FBlobs[i].assign(stored, stored + b.Size2);
      continue;
    }
    // An LZ4 block expands at most about 255 times; refuse claims beyond that
    // before allocating.
    if (b.Size1 > uint64_t{b.Size2} * 255 + 64) {
      // For Size2 100, the claim may be at most 100 * 255 + 64 = 25564 bytes.
      Fail(DescriptorWhere(i) + ": Size1 " + std::to_string(b.Size1) + " is more than an LZ4 block of " +
           std::to_string(b.Size2) + " bytes can hold");
    }
    // FBlobs[i] receives the decompressed bytes; the call reports false for any output other than
    // exactly Size1 bytes.
    if (!LZ4DecompressBlock(stored, b.Size2, b.Size1, FBlobs[i])) {
      Fail("blob " + BlobName(i) + " at offset " + std::to_string(b.Data) + ": the LZ4 block of " +
           std::to_string(b.Size2) + " bytes does not decompress to exactly " + std::to_string(b.Size1) + " bytes");
    }
  }

  // Pictures are decoded only when present; an absent one leaves its optional empty, which the
  // warnings and Render both test.
  if (!FBlobs[kBlobBitmapBackground].empty()) {
    FBackground = DecodePicture(FBlobs[kBlobBitmapBackground], kBlobBitmapBackground);
  }
  if (!FBlobs[kBlobBitmapSegments].empty()) {
    FSegmentColors = DecodePicture(FBlobs[kBlobBitmapSegments], kBlobBitmapSegments);
  }
  // Segments are checked after the pictures, so a damaged picture is reported first.
  ParseSegments();

  // From here the drawing mode is compared with what is present. These checks only add warnings,
  // which Summary lists; they never fail the parse.
  const bool background = FBackground.has_value(), colours = FSegmentColors.has_value();
  const int mode = FHeader.DrawMode;
  // The converter stores the low byte of any catalogue drawing mode; modes
  // other than 0, 1 and 2 show nothing, so they are reported, not refused.
  if (mode > 2) {
    FWarnings.push_back("drawing mode " + std::to_string(mode) + " is not 0, 1 or 2: nothing is drawn");
  } else if (mode != 1 && !background)
    FWarnings.push_back("drawing mode " + std::to_string(mode) + " without background");
  // Mode 1 draws only the segment overlay, so a background goes unused there, while modes 0 and 2
  // draw it.
  if (mode == 1 && background) FWarnings.push_back("drawing mode 1 with a background, which is not drawn");
  // Modes 1 and 2 draw the segments through the segment-colour picture, so they need one.
  if (mode != 0 && mode <= 2 && !colours) {
    FWarnings.push_back("drawing mode " + std::to_string(mode) + " without segment-colour picture");
  }
  if (mode == 0 && colours) FWarnings.push_back("drawing mode 0 with a segment-colour picture, which is not used");
  // A size difference matters because segments are placed against the centred background, while
  // their colours are read from the segment-colour picture at its own centred position.
  if (background && colours &&
      (FBackground->Header.Width != FSegmentColors->Header.Width ||
       FBackground->Header.Height != FSegmentColors->Header.Height)) {
    FWarnings.push_back("background and segment-colour picture differ in size");
  }
}

// Decodes every 12-byte record and checks its bitmap, then checks that the bitmaps tile the blob
// in offset order.
void TGameFileReader::ParseSegments() {
  const std::vector<uint8_t>& table = FBlobs[kBlobSegmentInfo];
  const std::vector<uint8_t>& bitmaps = FBlobs[kBlobSegmentBitmaps];
  if (table.size() % kGnwSegmentInfoSize != 0) {
    Fail("segment table of " + std::to_string(table.size()) + " bytes is not a whole number of 12-byte records");
  }
  // A table without bitmaps needs no check here: each record's header would lie outside the empty
  // blob and fail below.
  if (table.empty() && !bitmaps.empty()) Fail("segment bitmaps without a segment table");
  const size_t count = table.size() / kGnwSegmentInfoSize;
  std::map<uint32_t, uint64_t> extents;  // bitmap offset → end
  FSegments.reserve(count);
  for (size_t i = 0; i < count; ++i) {
    TGameFileSegment segment;
    segment.Info = DecodeSegmentInfo(table.data() + i * kGnwSegmentInfoSize);
    const TGnwSegmentInfo& info = segment.Info;
    const std::string where = "segment record " + std::to_string(i) + " (" + segment.Title() + ")";
    if (info.Reserved != 0) Fail(where + ": byte 3 is not zero");
    if (info.Data % 4 != 0) Fail(where + ": bitmap offset " + std::to_string(info.Data) + " is not a multiple of 4");
    if (uint64_t{info.Data} + kGnwBitmapHeaderSize > bitmaps.size()) {
      Fail(where + ": bitmap header at " + std::to_string(info.Data) + " lies outside the segment bitmaps (" +
           std::to_string(bitmaps.size()) + " bytes)");
    }
    segment.Header = DecodeBitmapHeader(bitmaps.data() + info.Data);
    const TGnwBitmapHeader& h = segment.Header;
    if (h.Format != kFormatAlphaLevels || h.Bits < 1 || h.Bits > 8 || h.PaletteCount != 0) {
      Fail(where + ": bitmap at " + std::to_string(info.Data) + " has format " + std::to_string(h.Format) + ", " +
           std::to_string(h.Bits) + " bits, " + std::to_string(h.PaletteCount) +
           " palette entries (expected format 2, 1 to 8 bits, no palette)");
    }
    // A width or height of 0 gives no levels and a bitmap of the 8 header bytes alone; Render
    // skips such segments.
    const uint64_t levels = uint64_t{h.Width} * h.Height;
    const uint64_t end = uint64_t{info.Data} + kGnwBitmapHeaderSize + PackedBytes(levels, h.Bits);
    if (end > bitmaps.size()) {
      Fail(where + ": bitmap of " + std::to_string(h.Width) + " x " + std::to_string(h.Height) + " at " +
           std::to_string(info.Data) + " runs past the end of the segment bitmaps");
    }
    segment.Levels =
        Unpack(bitmaps.data() + info.Data + kGnwBitmapHeaderSize, static_cast<size_t>(levels), h.Bits, where);
    // Records with the same offset read the same header and so write the same end, which means
    // they share one bitmap and one entry.
    extents[info.Data] = end;
    FSegments.push_back(std::move(segment));
  }
  // The bitmaps fill the blob: each starts at the first multiple of 4 after
  // the previous one, zeros in between, nothing after the last.
  uint64_t expected = 0;
  // The map walks the bitmaps in offset order. For example, a first bitmap at 0 that ends at 13
  // forces the next one to start at 16, with bytes 13 to 15 zero.
  for (const auto& [start, end] : extents) {
    if (start < expected) {
      Fail("segment bitmap at " + std::to_string(start) + " overlaps the bitmap before it (which ends at " +
           std::to_string(expected) + ")");
    }
    const uint64_t aligned = (expected + 3) / 4 * 4;
    if (start != aligned) {
      Fail("segment bitmap at " + std::to_string(start) + " does not follow the bitmap before it (expected at " +
           std::to_string(aligned) + ")");
    }
    for (uint64_t k = expected; k < start; ++k)
      if (bitmaps[k] != 0) Fail("alignment byte at " + std::to_string(k) + " of the segment bitmaps is not zero");
    expected = end;
  }
  // With no segments both sides are 0, so an empty blob passes.
  if (expected != bitmaps.size()) {
    Fail(std::to_string(bitmaps.size() - expected) + " bytes of the segment bitmaps at " + std::to_string(expected) +
         " belong to no segment");
  }
}

// Pictures are centred on the screen: a 200 x 100 picture lands at (60, 70).
void TGameFileReader::Render(TPreviewCanvas& Canvas) const {
  Canvas.Clear();
  const auto offsetOf = [](const TGameFilePicture& p) {
    return std::pair<int, int>{(kScreenWidth - p.Header.Width) / 2, (kScreenHeight - p.Header.Height) / 2};
  };
  const int mode = FHeader.DrawMode;
  // Segments are placed relative to the screen picture they were rendered for.
  const TGameFilePicture* screen = FBackground ? &*FBackground : FSegmentColors ? &*FSegmentColors : nullptr;
  // Segment positions are relative to the background when there is one, otherwise to the
  // segment-colour picture, otherwise to the screen corner.
  const auto [segX, segY] = screen ? offsetOf(*screen) : std::pair<int, int>{0, 0};
  // The canvas was cleared before this return, so such modes show an empty screen.
  if (mode > 2) return;  // as the preview: other drawing modes show nothing

  // Modes 0 and 2 draw the background.
  if (mode != 1 && FBackground)
    Canvas.Draw(*FBackground->ToPngImage(), offsetOf(*FBackground).first, offsetOf(*FBackground).second);
  std::unique_ptr<TPngImage> overlay;
  // Modes 1 and 2 take segment colours from the segment-colour picture, which is converted once
  // for all segments.
  if (mode != 0 && FSegmentColors) overlay = FSegmentColors->ToPngImage();
  const auto [overX, overY] = FSegmentColors ? offsetOf(*FSegmentColors) : std::pair<int, int>{0, 0};
  for (const TGameFileSegment& segment : FSegments) {
    if (segment.Header.Width == 0 || segment.Header.Height == 0) continue;
    const auto image = segment.ToPngImage();
    const int x = segX + segment.Info.X, y = segY + segment.Info.Y;
    // Mode 0 draws the segment images themselves. Modes 1 and 2 draw through the overlay and draw
    // nothing when there is no segment-colour picture.
    if (mode == 0) {
      DrawSegment(Canvas, x, y, *image);
    } else if (overlay) {
      DrawSegmentOverlay(Canvas, overX, overY, *overlay, x, y, *image);
    }
  }
}

// Reports the header, the descriptors, the decoded pictures, the segments' level widths and the
// warnings, one item per line.
std::string TGameFileReader::Summary() const {
  std::ostringstream out;
  out << "Game file: " << FFileSize << " bytes, version " << int{FHeader.Version} << ", drawing mode "
      << int{FHeader.DrawMode} << "\n";
  for (int i = 0; i < kBlobCount; ++i) {
    const TGnwFileBlob& b = FHeader.Blobs[i];
    // Pads each name to 18 columns so that the sizes line up.
    out << "  " << BlobName(i) << std::string(18 - BlobName(i).size(), ' ');
    if (b.Size1 == 0) {
      out << "absent\n";
      continue;
    }
    out << b.Size1 << " bytes";
    // The LZ4 size is shown only when the blob is stored compressed, that is, when Size2 is below
    // Size1.
    if (b.Size2 < b.Size1) out << ", " << b.Size2 << " as LZ4 block";
    out << ", at offset " << b.Data << "\n";
  }
  const auto describe = [&](const char* name, const std::optional<TGameFilePicture>& p) {
    if (!p) return;
    out << "  " << name << p->Header.Width << " x " << p->Header.Height;
    if (p->Header.Format == kFormatDirect16) {
      out << ", 16-bit colour\n";
    } else {
      out << ", palette of " << p->Header.PaletteCount << " colours, " << int{p->Header.Bits} << "-bit indices\n";
    }
  };
  describe("Background        ", FBackground);
  describe("Segment colours   ", FSegmentColors);
  out << "  Segments          " << FSegments.size();
  if (!FSegments.empty()) {
    // Starting at the opposite ends of the valid 1 to 8 range lets the first segment set both
    // values.
    int minBits = 8, maxBits = 1;
    for (const auto& s : FSegments) {
      minBits = std::min<int>(minBits, s.Header.Bits);
      maxBits = std::max<int>(maxBits, s.Header.Bits);
    }
    out << ", " << minBits;
    if (maxBits != minBits) out << " to " << maxBits;
    out << " bits per level";
  }
  out << "\n";
  for (const std::string& w : FWarnings) out << "  Warning: " << w << "\n";
  return out.str();
}

}  // namespace brisolt
