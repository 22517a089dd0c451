// The records of the game file: header, blob descriptors, segment records and
// the picture header, their sizes, the limits and little-endian helpers.
//
// File: an 80-byte header, then the stored bytes of each present blob in the
// order of the header's descriptors, with no gaps. All numbers little-endian.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace brisolt {

inline constexpr uint32_t kGnwMagic = 0x454D4147;  // "GAME"
inline constexpr uint8_t kGnwVersion = 1;
inline constexpr size_t kGnwHeaderSize = 80;
inline constexpr size_t kGnwBlobSize = 12;
inline constexpr size_t kGnwSegmentInfoSize = 12;
inline constexpr size_t kGnwBitmapHeaderSize = 8;

// Size limits of the picture blobs (raw = content, stored = bytes in the file).
inline constexpr uint32_t kBitmapRawLimit = 320 * 240 * 2 + 8;  // 153608
inline constexpr uint32_t kBitmapStoredLimit = 320 * 240 * 2;   // 153600
inline constexpr uint32_t kSegmentBitmapsRawLimit = 0x20000;    // 131072
inline constexpr uint32_t kSegmentBitmapsStoredLimit = 320 * 240 * 2;

// Picture formats of TGnwBitmapHeader.Format.
enum : uint8_t { kFormatDirect16 = 0, kFormatPalette = 1, kFormatAlphaLevels = 2 };

struct TGnwFileBlob {
  uint32_t Size1 = 0;  // content length before compression
  uint32_t Size2 = 0;  // bytes in the file; < Size1 means one raw LZ4 block
  uint32_t Data = 0;   // offset of the first stored byte from the file start
};

// The six blobs in file order.
enum TGnwBlobIndex : int {
  kBlobRomProgram,
  kBlobRomMelody,
  kBlobBitmapBackground,
  kBlobSegmentBitmaps,
  kBlobSegmentInfo,
  kBlobBitmapSegments,
  kBlobCount
};

inline constexpr std::array<const char*, kBlobCount> kGnwBlobNames = {
    "RomProgram", "RomMelody", "BitmapBackground", "SegmentBitmaps", "SegmentInfo", "BitmapSegments"};

struct TGnwFileHeader {
  uint32_t Magic = kGnwMagic;
  uint8_t Version = kGnwVersion;
  uint8_t DrawMode = 0;
  uint8_t Padding[2] = {0, 0};
  TGnwFileBlob Blobs[kBlobCount];  // at offset 8 + 12 × index
};

struct TGnwSegmentInfo {
  uint8_t Title[3] = {0, 0, 0};
  uint8_t Reserved = 0;
  uint16_t X = 0;
  uint16_t Y = 0;
  uint32_t Data = 0;  // offset of the segment's bitmap within the SegmentBitmaps content
};

struct TGnwBitmapHeader {
  uint16_t Width = 0;
  uint16_t Height = 0;
  uint8_t Format = 0;
  uint8_t Bits = 0;
  uint16_t PaletteCount = 0;
};

// Little-endian access to byte buffers.
inline uint16_t GetWord(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }
inline uint32_t GetLong(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
         static_cast<uint32_t>(p[3]) << 24;
}
inline void PutWord(uint8_t* p, uint16_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
}
inline void PutLong(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}

// The header as its 80 file bytes, and back.
inline std::array<uint8_t, kGnwHeaderSize> EncodeHeader(const TGnwFileHeader& h) {
  std::array<uint8_t, kGnwHeaderSize> b{};
  PutLong(&b[0], h.Magic);
  b[4] = h.Version;
  b[5] = h.DrawMode;
  b[6] = h.Padding[0];
  b[7] = h.Padding[1];
  for (int i = 0; i < kBlobCount; ++i) {
    uint8_t* d = &b[8 + kGnwBlobSize * i];
    PutLong(d, h.Blobs[i].Size1);
    PutLong(d + 4, h.Blobs[i].Size2);
    PutLong(d + 8, h.Blobs[i].Data);
  }
  return b;
}

// Needs kGnwHeaderSize readable bytes.
inline TGnwFileHeader DecodeHeader(const uint8_t* b) {
  TGnwFileHeader h;
  h.Magic = GetLong(b);
  h.Version = b[4];
  h.DrawMode = b[5];
  h.Padding[0] = b[6];
  h.Padding[1] = b[7];
  for (int i = 0; i < kBlobCount; ++i) {
    const uint8_t* d = b + 8 + kGnwBlobSize * i;
    h.Blobs[i] = {GetLong(d), GetLong(d + 4), GetLong(d + 8)};
  }
  return h;
}

inline std::array<uint8_t, kGnwSegmentInfoSize> EncodeSegmentInfo(const TGnwSegmentInfo& s) {
  std::array<uint8_t, kGnwSegmentInfoSize> b{};
  b[0] = s.Title[0];
  b[1] = s.Title[1];
  b[2] = s.Title[2];
  b[3] = s.Reserved;
  PutWord(&b[4], s.X);
  PutWord(&b[6], s.Y);
  PutLong(&b[8], s.Data);
  return b;
}

// Needs kGnwSegmentInfoSize readable bytes.
inline TGnwSegmentInfo DecodeSegmentInfo(const uint8_t* b) {
  TGnwSegmentInfo s;
  s.Title[0] = b[0];
  s.Title[1] = b[1];
  s.Title[2] = b[2];
  s.Reserved = b[3];
  s.X = GetWord(b + 4);
  s.Y = GetWord(b + 6);
  s.Data = GetLong(b + 8);
  return s;
}

// Needs kGnwBitmapHeaderSize readable bytes.
inline TGnwBitmapHeader DecodeBitmapHeader(const uint8_t* b) {
  return {GetWord(b), GetWord(b + 2), b[4], b[5], GetWord(b + 6)};
}

}  // namespace brisolt
