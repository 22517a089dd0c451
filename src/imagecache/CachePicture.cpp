/*
 * Cuts RGBA pictures down to the box around their non-zero pixels and converts them to and from a
 * 32-byte header plus one LZ4 block. InkBox finds the box row by row. CutInkBox copies the box
 * out, or keeps the buffer when the box is the whole picture. EncodeCachePicture writes the header
 * fields and compresses the box's rows. DecodeCachePicture checks every header field against the
 * bounds before it decompresses into a zero-filled picture of full size.
 */
#include "imagecache/CachePicture.h"

#include <lz4.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <string>

#include "common/Error.h"
#include "gamefile/Lz4.h"
#include "common/PngImage.h"

namespace brisolt {

namespace {

constexpr char kMagic[8] = {'B', 'R', 'S', 'L', 'T', 'P', 'X', '1'};
constexpr size_t kFields = 6;
// The 8 magic bytes plus six 4-byte fields make 32 bytes.
constexpr size_t kHeaderSize = sizeof kMagic + kFields * 4;

// Writes little-endian, lowest byte first, which matches GetU32 below.
void PutU32(uint8_t* Out, uint32_t Value) {
  for (int i = 0; i < 4; ++i) Out[i] = static_cast<uint8_t>(Value >> (8 * i));
}

uint32_t GetU32(const uint8_t* In) {
  return uint32_t{In[0]} | uint32_t{In[1]} << 8 | uint32_t{In[2]} << 16 | uint32_t{In[3]} << 24;
}

// The sides are 64-bit, so their product cannot overflow, even for values read from a file.
bool WithinBounds(uint64_t Width, uint64_t Height) {
  return Width > 0 && Height > 0 && Width <= TPngImage::kMaxSide && Height <= TPngImage::kMaxSide &&
         Width * Height <= static_cast<uint64_t>(TPngImage::kMaxPixels);
}

struct TBox {
  int Left = 0, Top = 0, Width = 0, Height = 0;
};

// True when every byte is zero. Whole 8-byte words are read through memcpy, which allows any
// alignment, and the tail is read byte by byte.
bool BlankRow(const uint8_t* Row, size_t Bytes) {
  uint64_t any = 0;  // an OR over whole words, which the compiler vectorises
  size_t i = 0;
  for (; i + 8 <= Bytes; i += 8) {
    uint64_t word;
    std::memcpy(&word, Row + i, 8);
    any |= word;
  }
  for (; i < Bytes; ++i) any |= Row[i];
  return any == 0;
}

// The box around the pixels that are not all zero; empty when there are none.
// Most stage pictures are mostly blank: a row is first tested whole, and only
// the parts of an inked row outside the box found so far are searched.
TBox InkBox(const uint8_t* Rgba, int Width, int Height) {
  const size_t rowBytes = static_cast<size_t>(Width) * 4;
  int left = Width, right = 0, top = Height, bottom = 0;
  for (int y = 0; y < Height; ++y) {
    const uint8_t* row = Rgba + y * rowBytes;
    if (BlankRow(row, rowBytes)) continue;
    const auto blank = [row](int x) {
      uint32_t pixel;
      std::memcpy(&pixel, row + static_cast<size_t>(x) * 4, 4);
      return pixel == 0;
    };
    // Each scan stops at the box found so far, since columns already inside it need no test.
    // Example: width 10 and a first inked row with ink at 4..6 give left 4 and right 7; a later
    // row inked at 2 and 5 moves left to 2 and leaves right at 7.
    int x0 = 0;
    while (x0 < left && blank(x0)) ++x0;
    left = x0;
    int x1 = Width;
    while (x1 > right && blank(x1 - 1)) --x1;
    right = x1;
    // top keeps the first inked row, and bottom ends one past the last.
    top = std::min(top, y);
    bottom = y + 1;
  }
  // With no inked row, top stays at Height and the box is all zeros.
  if (top == Height) return {};
  return {left, top, right - left, bottom - top};
}

}  // namespace

TInkedPicture CutInkBox(std::vector<uint8_t>&& Rgba, int Width, int Height) {
  // Also rejects a buffer that does not hold exactly Width × Height × 4 bytes.
  if (Width < 0 || Height < 0 || !WithinBounds(static_cast<uint64_t>(Width), static_cast<uint64_t>(Height)) ||
      Rgba.size() != static_cast<size_t>(Width) * Height * 4)
    throw Exception("Cannot store a picture of " + std::to_string(Width) + " x " + std::to_string(Height) +
                    " pixels in the image cache");
  const TBox box = InkBox(Rgba.data(), Width, Height);
  TInkedPicture picture{Width, Height, box.Left, box.Top, box.Width, box.Height, {}};
  // When the ink reaches every edge, the buffer is moved rather than copied.
  if (box.Width == Width && box.Height == Height) {
    picture.Pixels = std::move(Rgba);
    return picture;
  }
  const size_t rowBytes = static_cast<size_t>(Width) * 4;
  const size_t boxRowBytes = static_cast<size_t>(box.Width) * 4;
  // An empty box leaves Pixels empty.
  picture.Pixels.resize(boxRowBytes * box.Height);
  for (int y = 0; y < box.Height; ++y)
    std::memcpy(picture.Pixels.data() + y * boxRowBytes, Rgba.data() + (box.Top + y) * rowBytes + box.Left * 4,
                boxRowBytes);
  return picture;
}

std::vector<uint8_t> EncodeCachePicture(const TInkedPicture& Picture) {
  std::vector<uint8_t> out(kHeaderSize);
  std::memcpy(out.data(), kMagic, sizeof kMagic);
  const int fields[kFields] = {Picture.Width, Picture.Height,   Picture.Left,
                               Picture.Top,   Picture.BoxWidth, Picture.BoxHeight};
  for (size_t i = 0; i < kFields; ++i) PutU32(out.data() + sizeof kMagic + 4 * i, static_cast<uint32_t>(fields[i]));
  // Within LZ4_MAX_INPUT_SIZE: at most kMaxPixels × 4 bytes.
  AppendLZ4FastBlock(Picture.Pixels.data(), Picture.Pixels.size(), out);
  return out;
}

std::vector<uint8_t> EncodeCachePicture(const uint8_t* Rgba, int Width, int Height) {
  const bool fits =
      Width > 0 && Height > 0 && WithinBounds(static_cast<uint64_t>(Width), static_cast<uint64_t>(Height));
  // bytes stays 0 for sizes out of bounds, so nothing is read from Rgba before CutInkBox raises.
  const size_t bytes = fits ? static_cast<size_t>(Width) * Height * 4 : 0;  // CutInkBox refuses the others
  return EncodeCachePicture(CutInkBox(std::vector<uint8_t>(Rgba, Rgba + bytes), Width, Height));
}

bool DecodeCachePicture(const uint8_t* Data, size_t Size, int& Width, int& Height, std::vector<uint8_t>& Rgba) {
  // The outputs are assigned only at the end, so they keep their old values on every false.
  if (Size < kHeaderSize || std::memcmp(Data, kMagic, sizeof kMagic) != 0) return false;
  uint32_t fields[kFields];
  for (size_t i = 0; i < kFields; ++i) fields[i] = GetU32(Data + sizeof kMagic + 4 * i);
  // Widening to 64 bits keeps left + boxWidth and the byte counts from wrapping for any stored
  // value.
  const uint64_t width = fields[0], height = fields[1], left = fields[2], top = fields[3];
  const uint64_t boxWidth = fields[4], boxHeight = fields[5];
  if (!WithinBounds(width, height) || left + boxWidth > width || top + boxHeight > height) return false;
  const size_t block = Size - kHeaderSize;
  const size_t boxRowBytes = boxWidth * 4;
  const size_t boxBytes = boxRowBytes * boxHeight;
  // An empty box must come without a block, and a non-empty box with one; LZ4's API takes int
  // sizes.
  if ((boxBytes == 0) != (block == 0) || block > static_cast<size_t>(INT_MAX)) return false;

  const size_t rowBytes = width * 4;
  std::vector<uint8_t> pixels(rowBytes * height, 0);
  if (boxBytes > 0) {
    // A box as wide as the picture is decoded in place; any other through a
    // buffer whose rows then go to their places.
    std::vector<uint8_t> buffer;
    uint8_t* target = pixels.data() + top * rowBytes;
    // A box as wide as the picture has left 0, so its rows are contiguous from row top and decode
    // straight into place.
    if (boxWidth != width) {
      buffer.resize(boxBytes);
      target = buffer.data();
    }
    const int n =
        LZ4_decompress_safe(reinterpret_cast<const char*>(Data + kHeaderSize), reinterpret_cast<char*>(target),
                            static_cast<int>(block), static_cast<int>(boxBytes));
    // The block must fill the box exactly; any other length counts as damage.
    if (n < 0 || static_cast<size_t>(n) != boxBytes) return false;
    if (boxWidth != width)
      for (size_t y = 0; y < boxHeight; ++y)
        std::memcpy(pixels.data() + (top + y) * rowBytes + left * 4, buffer.data() + y * boxRowBytes, boxRowBytes);
  }
  Width = static_cast<int>(width);
  Height = static_cast<int>(height);
  Rgba = std::move(pixels);
  return true;
}

}  // namespace brisolt
