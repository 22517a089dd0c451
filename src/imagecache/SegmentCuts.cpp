/*
 * Converts a title-to-cut map to and from a magic, a 32-bit raw length and one LZ4 block. The
 * block holds a flat stream of little-endian words and pixel rows. Encoding walks the map and
 * writes each cut's title, placement, box, picture format and rows. Decoding decompresses to
 * exactly the stated length. TReader then walks that stream with every read bounded, rebuilding
 * each picture and rejecting any count, size, colour type or trailing byte that does not fit.
 */
#include "imagecache/SegmentCuts.h"

#include <cstring>

#include "common/Error.h"
#include "gamefile/Lz4.h"

namespace brisolt {
namespace {

constexpr char kMagic[8] = {'B', 'R', 'C', 'U', 'T', 'S', '0', '1'};
// The bound on the raw form, checked on both sides before any buffer of that size is built.
constexpr size_t kMaxRaw = size_t{256} * 1024 * 1024;

// Keeps only the low 32 bits, written lowest byte first.
void PutWord(std::vector<uint8_t>& Out, int64_t Value) {
  const auto v = static_cast<uint32_t>(Value);
  for (int i = 0; i < 4; ++i) Out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

// Reads the raw form front to back; every read is checked against the end.
class TReader {
 public:
  TReader(const uint8_t* Data, size_t Size) : FData(Data), FEnd(Data + Size) {}
  bool Word(uint32_t& Value) {
    // Compares the remaining distance, so a short stream fails without moving past the end.
    if (FEnd - FData < 4) return false;
    Value = static_cast<uint32_t>(FData[0]) | static_cast<uint32_t>(FData[1]) << 8 |
            static_cast<uint32_t>(FData[2]) << 16 | static_cast<uint32_t>(FData[3]) << 24;
    FData += 4;
    return true;
  }
  bool Int(int& Value) {
    uint32_t word;
    if (!Word(word)) return false;
    // Reinterprets the word as two's complement, so negative placements and bounds round-trip.
    Value = static_cast<int32_t>(word);
    return true;
  }
  bool Bytes(void* Out, size_t Size) {
    if (static_cast<size_t>(FEnd - FData) < Size) return false;
    // A zero-length read copies nothing but still succeeds.
    if (Size) std::memcpy(Out, FData, Size);
    FData += Size;
    return true;
  }
  bool AtEnd() const { return FData == FEnd; }

 private:
  const uint8_t* FData;
  const uint8_t* FEnd;
};

}  // namespace

std::vector<uint8_t> EncodeSegmentCuts(const TSegmentCuts& Cuts) {
  std::vector<uint8_t> raw;
  PutWord(raw, static_cast<int64_t>(Cuts.size()));
  // The map iterates in title order, so the same cuts always give the same bytes.
  for (const auto& [title, cut] : Cuts) {
    PutWord(raw, static_cast<int64_t>(title.size()));
    raw.insert(raw.end(), title.begin(), title.end());
    for (int v : {cut.PlaceX, cut.PlaceY, cut.Bounds.Left, cut.Bounds.Top, cut.Bounds.Right, cut.Bounds.Bottom})
      PutWord(raw, v);
    // Every cut must carry a picture, because it is dereferenced here.
    const TPngImage& p = *cut.Picture;
    for (int v : {p.ColorType(), p.Width(), p.Height()}) PutWord(raw, v);
    for (int y = 0; y < p.Height(); ++y)
      raw.insert(raw.end(), p.Scanline(y), p.Scanline(y) + static_cast<size_t>(p.Width()) * p.ColorBytes());
    // The alpha rows follow all the colour rows, one byte per pixel.
    if (p.HasAlpha())
      for (int y = 0; y < p.Height(); ++y) raw.insert(raw.end(), p.AlphaScanline(y), p.AlphaScanline(y) + p.Width());
  }
  if (raw.size() > kMaxRaw) throw Exception("segment cuts too large to store");
  std::vector<uint8_t> out(kMagic, kMagic + sizeof kMagic);
  // The raw length comes first, so the decoder knows the exact output size of the block.
  PutWord(out, static_cast<int64_t>(raw.size()));
  AppendLZ4FastBlock(raw.data(), raw.size(), out);
  return out;
}

bool DecodeSegmentCuts(const uint8_t* Data, size_t Size, TSegmentCuts& Cuts) {
  // Cuts is cleared first; on false it may still hold the cuts read before the failure.
  Cuts.clear();
  if (Size < sizeof kMagic + 4 || std::memcmp(Data, kMagic, sizeof kMagic) != 0) return false;
  TReader head(Data + sizeof kMagic, 4);
  uint32_t rawSize = 0;
  // The raw form always holds at least the count word, so a length of 0 is damage.
  if (!head.Word(rawSize) || rawSize == 0 || rawSize > kMaxRaw) return false;
  std::vector<uint8_t> raw;
  if (!LZ4DecompressBlock(Data + sizeof kMagic + 4, Size - sizeof kMagic - 4, rawSize, raw)) return false;
  TReader in(raw.data(), raw.size());
  uint32_t count = 0;
  if (!in.Word(count)) return false;
  try {
    for (uint32_t i = 0; i < count; ++i) {
      uint32_t titleSize = 0;
      // A title longer than the whole raw form cannot be valid, so it is refused before any
      // allocation.
      if (!in.Word(titleSize) || titleSize > rawSize) return false;
      std::string title(titleSize, '\0');
      TSegmentCut cut;
      int colorType = 0, width = 0, height = 0;
      if (!in.Bytes(title.data(), titleSize) || !in.Int(cut.PlaceX) || !in.Int(cut.PlaceY) ||
          !in.Int(cut.Bounds.Left) || !in.Int(cut.Bounds.Top) || !in.Int(cut.Bounds.Right) ||
          !in.Int(cut.Bounds.Bottom) || !in.Int(colorType) || !in.Int(width) || !in.Int(height))
        return false;
      if (colorType != COLOR_GRAYSCALE && colorType != COLOR_RGB && colorType != COLOR_GRAYSCALEALPHA &&
          colorType != COLOR_RGBALPHA)
        return false;
      if (width < 0 || height < 0 || width > TPngImage::kMaxSide || height > TPngImage::kMaxSide) return false;
      // Each pixel takes at least one raw byte, so a larger claim is refused before the picture is
      // allocated.
      if (static_cast<uint64_t>(width) * height > rawSize) return false;
      // An Exception from building the picture is caught below and turned into false.
      cut.Picture = std::make_unique<TPngImage>(colorType, 8, width, height);
      TPngImage& p = *cut.Picture;
      for (int y = 0; y < height; ++y)
        if (!in.Bytes(p.Scanline(y), static_cast<size_t>(width) * p.ColorBytes())) return false;
      if (p.HasAlpha())
        for (int y = 0; y < height; ++y)
          if (!in.Bytes(p.AlphaScanline(y), static_cast<size_t>(width))) return false;
      // The encoder writes from a map, so a repeated title means damage.
      if (!Cuts.emplace(std::move(title), std::move(cut)).second) return false;
    }
  } catch (const Exception&) {
    return false;
  }
  // Trailing bytes after the last cut also make the file unusable.
  return in.AtEnd();
}

}  // namespace brisolt
