// TPngImage: blank creation, pixel access and PNG encoding/decoding via libpng.
//
// libpng reports errors by longjmp. The functions that call into libpng under
// a setjmp hold only trivially destructible locals; every buffer is owned by
// the caller, so a jump never skips a destructor.
#include "common/PngImage.h"

#include <png.h>
#include <zlib.h>

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "common/AtomicFile.h"
#include "common/Error.h"
#include "common/PngIo.h"

namespace brisolt {

namespace {

// The largest picture accepted, by side and by pixel count (a 64-megapixel
// RGBA picture takes 256 MB). Artwork is a few thousand pixels wide at most.
constexpr int kMaxSide = TPngImage::kMaxSide;
// Callers compare Width * Height in 64 bits against this, so the product cannot overflow int.
constexpr int64_t kMaxPixels = TPngImage::kMaxPixels;
// The largest PNG file read.
constexpr std::uintmax_t kMaxFileSize = 512u * 1024u * 1024u;

void CheckSize(int Width, int Height) {
  // Zero sides pass. The product limit is stricter than the side limit: 16384 x 16384 = 268435456
  // fails against 67108864 although each side is allowed.
  if (Width < 0 || Height < 0 || Width > kMaxSide || Height > kMaxSide ||
      static_cast<int64_t>(Width) * Height > kMaxPixels) {
    throw Exception("PngImage size not supported (" + std::to_string(Width) + " x " + std::to_string(Height) + ")");
  }
}

// Owns libpng's read structures.
struct TPngReader {
  png_structp Png = nullptr;
  png_infop Info = nullptr;
  // Info's address is passed only when one was created, so a reader whose info creation failed
  // frees just the png structure.
  ~TPngReader() { png_destroy_read_struct(&Png, Info ? &Info : nullptr, nullptr); }
};

struct TPngWriter {
  png_structp Png = nullptr;
  png_infop Info = nullptr;
  ~TPngWriter() { png_destroy_write_struct(&Png, Info ? &Info : nullptr); }
};

// Creates Writer's structures, writing into Io.
void StartPngWriter(TPngWriter& Writer, TPngIo& Io) {
  // Io is also libpng's error pointer; after a failed read or write, the callers read io.Error for
  // the reason.
  Writer.Png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &Io, OnPngError, OnPngWarning);
  if (!Writer.Png) throw Exception("PngImage out of memory");
  Writer.Info = png_create_info_struct(Writer.Png);
  if (!Writer.Info) throw Exception("PngImage out of memory");
  // Output goes to Io through OnPngWrite, not to a FILE.
  png_set_write_fn(Writer.Png, &Io, OnPngWrite, OnPngFlush);
}

// Filled by ReadHeader or ReadRgbaHeader; RowBytes sizes the row buffers the callers allocate.
struct TPngHeader {
  png_uint_32 Width = 0, Height = 0;
  int ColorType = 0;
  size_t RowBytes = 0;
};

// Reads the header and sets up the transformations to 8-bit grey, grey with
// alpha, RGB or RGBA. Returns false on a libpng error.
bool ReadHeader(png_structp png, png_infop info, TPngHeader* header) {
  // Each group of libpng calls has its own function with its own setjmp, so the jump target is
  // always an active frame.
  if (setjmp(png_jmpbuf(png))) return false;
  // libpng itself rejects a wider or taller image before any row buffer is sized; one chunk may
  // take at most 8 MB.
  png_set_user_limits(png, kMaxSide, kMaxSide);
  png_set_chunk_malloc_max(png, 8u * 1024u * 1024u);
  png_read_info(png, info);
  png_set_expand(png);  // palette → RGB, low-bit grey → 8 bits, tRNS → alpha
  png_set_scale_16(png);
  // Lets png_read_image deliver de-interlaced full rows in a single call.
  png_set_interlace_handling(png);
  // Needed so the colour type and row bytes read next describe the transformed rows: a palette
  // file then reports RGB with 3 bytes a pixel.
  png_read_update_info(png, info);
  header->Width = png_get_image_width(png, info);
  header->Height = png_get_image_height(png, info);
  header->ColorType = png_get_color_type(png, info);
  header->RowBytes = png_get_rowbytes(png, info);
  // A depth other than 8 after the transforms also fails; io.Error is then empty and the message
  // has no reason.
  return png_get_bit_depth(png, info) == 8;
}

bool ReadRows(png_structp png, png_bytepp rows) {
  if (setjmp(png_jmpbuf(png))) return false;
  png_read_image(png, rows);
  // Reading the chunks after the image data means damage there also fails the decode.
  png_read_end(png, nullptr);
  return true;
}

bool WriteRows(png_structp png, png_infop info, png_uint_32 width, png_uint_32 height, int colorType, png_bytepp rows) {
  if (setjmp(png_jmpbuf(png))) return false;
  // Always 8-bit, never interlaced, whatever the caller's data.
  png_set_IHDR(png, info, width, height, 8, colorType, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  png_write_image(png, rows);
  png_write_end(png, info);
  return true;
}

// The private chunk of a stored box: the whole picture's width and height and
// the box's left and top, four big-endian 32-bit numbers.
const png_byte kFrameChunk[5] = {'b', 'r', 'S', 't', '\0'};
// Four 4-byte numbers.
constexpr size_t kFrameSize = 16;

void PutU32(png_byte* Out, uint32_t V) {
  // Big-endian, most significant byte first: 1000 (0x3E8) gives 00 00 03 E8; GetU32 reverses it.
  Out[0] = static_cast<png_byte>(V >> 24);
  Out[1] = static_cast<png_byte>(V >> 16);
  Out[2] = static_cast<png_byte>(V >> 8);
  Out[3] = static_cast<png_byte>(V);
}

uint32_t GetU32(const png_byte* In) {
  return (uint32_t{In[0]} << 24) | (uint32_t{In[1]} << 16) | (uint32_t{In[2]} << 8) | In[3];
}

// The header of a PNG that holds 8-bit RGBA rows as they are; false otherwise.
bool ReadRgbaHeader(png_structp png, png_infop info, TPngHeader* header) {
  if (setjmp(png_jmpbuf(png))) return false;
  png_set_user_limits(png, kMaxSide, kMaxSide);
  png_set_chunk_malloc_max(png, 8u * 1024u * 1024u);
  // Keeps the brSt chunk so png_get_unknown_chunks can find it after png_read_info.
  png_set_keep_unknown_chunks(png, PNG_HANDLE_CHUNK_ALWAYS, kFrameChunk, 1);
  png_read_info(png, info);
  header->Width = png_get_image_width(png, info);
  header->Height = png_get_image_height(png, info);
  header->ColorType = png_get_color_type(png, info);
  header->RowBytes = png_get_rowbytes(png, info);
  // Only RGBA, 8-bit and non-interlaced PNGs qualify, because their rows can be copied as stored
  // with no transformation.
  return header->ColorType == PNG_COLOR_TYPE_RGBA && png_get_bit_depth(png, info) == 8 &&
         png_get_interlace_type(png, info) == PNG_INTERLACE_NONE;
}

bool WriteFastRows(png_structp png, png_infop info, png_uint_32 width, png_uint_32 height, png_bytepp rows,
                   png_unknown_chunkp frame) {
  if (setjmp(png_jmpbuf(png))) return false;
  png_set_keep_unknown_chunks(png, PNG_HANDLE_CHUNK_ALWAYS, kFrameChunk, 1);
  png_set_unknown_chunks(png, info, frame, 1);
  // No row filter, with level 1 and run-length matching, trades file size for speed; runs of
  // identical pixels still shrink.
  png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_NONE);
  png_set_compression_level(png, 1);
  png_set_compression_strategy(png, Z_RLE);
  return WriteRows(png, info, width, height, PNG_COLOR_TYPE_RGBA, rows);
}

// Headline plus the file name, or the headline alone for data from memory.
std::string Message(const std::string& headline, const std::string& name) {
  // An empty name marks data from memory.
  return name.empty() ? headline : headline + kMessageBreak + name;
}

}  // namespace

void TPngImage::CreateBlank(int ColorType, int BitDepth, int Width, int Height) {
  if (ColorType != COLOR_GRAYSCALE && ColorType != COLOR_RGB && ColorType != COLOR_GRAYSCALEALPHA &&
      ColorType != COLOR_RGBALPHA) {
    throw Exception("PngImage color type " + std::to_string(ColorType) + " not supported");
  }
  if (BitDepth != 8) {
    throw Exception("PngImage bit depth " + std::to_string(BitDepth) + " not supported");
  }
  CheckSize(Width, Height);
  FWidth = Width;
  FHeight = Height;
  FColorType = ColorType;
  // CheckSize bounds this at 64M pixels, so FColor is at most 3 x 64M bytes.
  const size_t pixels = static_cast<size_t>(Width) * Height;
  FColor.assign(pixels * ColorBytes(), 0);
  // Alpha lives in its own plane, one byte a pixel, apart from the colour rows.
  if (HasAlpha()) {
    FAlpha.assign(pixels, 0);
  } else {
    FAlpha.clear();
  }
}

TBgra TPngImage::Pixel(int x, int y) const {
  TBgra p;
  const uint8_t* row = Scanline(y);
  if (IsGrey()) {
    p.B = p.G = p.R = row[x];
  } else {
    p.B = row[x * 3];
    p.G = row[x * 3 + 1];
    p.R = row[x * 3 + 2];
  }
  p.A = HasAlpha() ? AlphaScanline(y)[x] : 255;
  return p;
}

void TPngImage::SetPixel(int x, int y, TBgra p) {
  uint8_t* row = Scanline(y);
  if (IsGrey()) {
    // The sum is taken in int, so 765 cannot wrap. Pure red (255, 0, 0) stores 85.
    row[x] = static_cast<uint8_t>((p.R + p.G + p.B) / 3);
  } else {
    row[x * 3] = p.B;
    row[x * 3 + 1] = p.G;
    row[x * 3 + 2] = p.R;
  }
  if (HasAlpha()) AlphaScanline(y)[x] = p.A;
}

void TPngImage::RemoveAlpha() {
  if (FColorType == COLOR_RGBALPHA) FColorType = COLOR_RGB;
  // Only one of the two tests can match, since the first already changed an alpha type.
  if (FColorType == COLOR_GRAYSCALEALPHA) FColorType = COLOR_GRAYSCALE;
  FAlpha.clear();
  // clear alone would keep the plane's capacity; shrink_to_fit asks for it to be released.
  FAlpha.shrink_to_fit();
}

void TPngImage::LoadFromFile(const std::string& FileName) {
  std::error_code ec;
  // The size is checked before reading, so an oversized file is refused without allocating its
  // bytes.
  const auto size = std::filesystem::file_size(FileName, ec);
  if (ec) throw Exception(Message("Cannot open PNG file", FileName));
  if (size > kMaxFileSize) throw Exception(Message("PNG file is too large", FileName));
  std::ifstream in(FileName, std::ios::binary);
  if (!in) throw Exception(Message("Cannot open PNG file", FileName));
  std::vector<uint8_t> bytes(static_cast<size_t>(size));
  in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  // Fewer bytes than the size just measured means the read failed or the file shrank meanwhile.
  if (static_cast<size_t>(in.gcount()) != bytes.size()) {
    throw Exception(Message("Cannot read PNG file", FileName));
  }
  Decode(bytes.data(), bytes.size(), FileName);
}

void TPngImage::LoadFromMemory(const uint8_t* Data, size_t Size) { Decode(Data, Size, ""); }

void TPngImage::Decode(const uint8_t* Data, size_t Size, const std::string& Name) {
  // The signature is checked first, so non-PNG data gets "Not a PNG image" and not a libpng error.
  if (Data == nullptr || Size < 8 || png_sig_cmp(Data, 0, 8) != 0) {
    throw Exception(Message("Not a PNG image", Name));
  }
  TPngIo io;
  io.Data = Data;
  io.Size = Size;
  TPngReader reader;
  reader.Png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &io, OnPngError, OnPngWarning);
  if (!reader.Png) throw Exception("PngImage out of memory");
  reader.Info = png_create_info_struct(reader.Png);
  if (!reader.Info) throw Exception("PngImage out of memory");
  png_set_read_fn(reader.Png, &io, OnPngRead);

  TPngHeader header;
  if (!ReadHeader(reader.Png, reader.Info, &header)) {
    const std::string detail = io.Error[0] ? std::string(" (") + io.Error + ")" : "";
    throw Exception(Message("Damaged PNG image" + detail, Name));
  }
  // The header fields are unsigned 32-bit. Testing them before the int casts keeps a value above
  // INT_MAX from turning negative in CheckSize.
  if (header.Width > static_cast<png_uint_32>(kMaxSide) || header.Height > static_cast<png_uint_32>(kMaxSide)) {
    throw Exception(Message("PNG image is too large", Name));
  }
  CheckSize(static_cast<int>(header.Width), static_cast<int>(header.Height));
  int channels = 0;
  switch (header.ColorType) {
    case PNG_COLOR_TYPE_GRAY:
      channels = 1;
      break;
    case PNG_COLOR_TYPE_GRAY_ALPHA:
      channels = 2;
      break;
    case PNG_COLOR_TYPE_RGB:
      channels = 3;
      break;
    case PNG_COLOR_TYPE_RGB_ALPHA:
      channels = 4;
      break;
    default:
      throw Exception(Message("Damaged PNG image", Name));
  }
  // The buffer below is sized from RowBytes and walked with channels bytes a pixel, so both must
  // agree: 100 RGBA pixels must give 400.
  if (header.RowBytes != static_cast<size_t>(header.Width) * channels) {
    throw Exception(Message("Damaged PNG image", Name));
  }
  // Buffers are owned here, outside the setjmp functions, so a jump skips no destructor.
  std::vector<uint8_t> pixels(header.RowBytes * header.Height);
  std::vector<png_bytep> rows(header.Height);
  for (png_uint_32 y = 0; y < header.Height; ++y) rows[y] = pixels.data() + y * header.RowBytes;
  if (!ReadRows(reader.Png, rows.data())) {
    const std::string detail = io.Error[0] ? std::string(" (") + io.Error + ")" : "";
    throw Exception(Message("Damaged PNG image" + detail, Name));
  }

  // Built in a local image and moved into *this only at the end, so any failure above leaves this
  // image unchanged.
  TPngImage image(header.ColorType, 8, static_cast<int>(header.Width), static_cast<int>(header.Height));
  const int w = image.Width();
  for (int y = 0; y < image.Height(); ++y) {
    const uint8_t* src = rows[y];
    uint8_t* color = image.Scanline(y);
    // Null for 1 and 3 channels; it is used only in the cases with alpha.
    uint8_t* alpha = image.AlphaScanline(y);
    for (int x = 0; x < w; ++x, src += channels) {
      switch (channels) {
        case 1:
          color[x] = src[0];
          break;
        case 2:
          color[x] = src[0];
          alpha[x] = src[1];
          break;
        // Covers 3 and 4 channels: libpng gives red, green, blue, which is stored reversed as
        // blue, green, red.
        default:
          color[x * 3] = src[2];
          color[x * 3 + 1] = src[1];
          color[x * 3 + 2] = src[0];
          if (channels == 4) alpha[x] = src[3];
      }
    }
  }
  *this = std::move(image);
}

std::vector<uint8_t> TPngImage::SaveToMemory() const {
  if (FWidth <= 0 || FHeight <= 0) throw Exception("PngImage is empty");
  // Interleaved bytes a pixel for libpng: RGBA gives 3 + 1 = 4, grey gives 1.
  const int channels = ColorBytes() + (HasAlpha() ? 1 : 0);
  const size_t rowBytes = static_cast<size_t>(FWidth) * channels;
  std::vector<uint8_t> pixels(rowBytes * FHeight);
  std::vector<png_bytep> rows(FHeight);
  for (int y = 0; y < FHeight; ++y) {
    uint8_t* dst = pixels.data() + y * rowBytes;
    rows[y] = dst;
    const uint8_t* color = Scanline(y);
    const uint8_t* alpha = AlphaScanline(y);
    for (int x = 0; x < FWidth; ++x) {
      // Colour goes back from blue, green, red to libpng's red, green, blue.
      if (IsGrey()) {
        *dst++ = color[x];
      } else {
        *dst++ = color[x * 3 + 2];
        *dst++ = color[x * 3 + 1];
        *dst++ = color[x * 3];
      }
      if (alpha) *dst++ = alpha[x];
    }
  }

  std::vector<uint8_t> out;
  TPngIo io;
  io.Out = &out;
  TPngWriter writer;
  StartPngWriter(writer, io);
  // FColorType goes to libpng as it is, since COLOR_* equal the PNG colour type numbers.
  if (!WriteRows(writer.Png, writer.Info, static_cast<png_uint_32>(FWidth), static_cast<png_uint_32>(FHeight),
                 FColorType, rows.data())) {
    throw Exception(std::string("Cannot encode PNG image (") + io.Error + ")");
  }
  return out;
}

void TPngImage::SaveToFile(const std::string& FileName) const {
  const std::vector<uint8_t> bytes = SaveToMemory();
  // Through a locked temporary file renamed into place, so a failed or
  // interrupted save never leaves a half-written file under the name.
  try {
    // Any Exception from the atomic write is replaced by one naming the file; the inner message is
    // not passed on.
    WriteFileAtomic(FileName, bytes, TSync::None);
  } catch (const Exception&) {
    throw Exception(Message("Cannot write PNG file", FileName));
  }
}

std::vector<uint8_t> EncodeRgbaPng(const uint8_t* Rgba, int Width, int Height) {
  CheckSize(Width, Height);
  // CheckSize accepts zero sides, but libpng needs at least one pixel, so they are refused here.
  if (Width == 0 || Height == 0) throw Exception("PngImage is empty");
  const size_t rowBytes = static_cast<size_t>(Width) * 4;
  // The box around the pixels that are not all zero (one pixel for none).
  int left = Width, right = 0, top = Height, bottom = 0;
  for (int y = 0; y < Height; ++y) {
    const uint8_t* row = Rgba + y * rowBytes;
    // A pixel is blank only when all four bytes are zero. Comparing the bytes as one 32-bit word,
    // copied with memcpy, needs no aligned address.
    const auto blank = [row](int x) {
      uint32_t pixel;
      std::memcpy(&pixel, row + x * 4, 4);
      return pixel == 0;
    };
    int x0 = 0;
    while (x0 < Width && blank(x0)) ++x0;
    // A wholly blank row leaves the box unchanged.
    if (x0 == Width) continue;
    int x1 = Width;
    while (blank(x1 - 1)) --x1;
    left = std::min(left, x0);
    right = std::max(right, x1);
    top = std::min(top, y);
    // Rows come in order, so the last row with a mark sets bottom, one past it.
    bottom = y + 1;
  }
  // All blank: a 1 x 1 box at the corner is stored, and decoding yields the whole picture all
  // zero. Marks at (2,3) and (6,5) instead give left 2, right 7, top 3, bottom 6, a 5 x 3 box.
  if (top == Height) left = 0, right = 1, top = 0, bottom = 1;
  png_byte frameData[kFrameSize];
  PutU32(frameData, static_cast<uint32_t>(Width));
  PutU32(frameData + 4, static_cast<uint32_t>(Height));
  PutU32(frameData + 8, static_cast<uint32_t>(left));
  PutU32(frameData + 12, static_cast<uint32_t>(top));
  png_unknown_chunk frame{};
  // The chunk name is copied with its terminating zero.
  std::memcpy(frame.name, kFrameChunk, sizeof frame.name);
  frame.data = frameData;
  frame.size = kFrameSize;
  // Placed after IHDR, so the chunk comes before the image data.
  frame.location = PNG_HAVE_IHDR;
  std::vector<png_bytep> rows(bottom - top);
  // Row pointers index the caller's buffer at the box's left edge; the cast only matches libpng's
  // pointer type.
  for (int y = top; y < bottom; ++y) rows[y - top] = const_cast<png_bytep>(Rgba + y * rowBytes + left * 4);
  std::vector<uint8_t> out;
  TPngIo io;
  io.Out = &out;
  TPngWriter writer;
  StartPngWriter(writer, io);
  if (!WriteFastRows(writer.Png, writer.Info, static_cast<png_uint_32>(right - left),
                     static_cast<png_uint_32>(bottom - top), rows.data(), &frame))
    throw Exception(std::string("Cannot encode PNG image (") + io.Error + ")");
  return out;
}

bool DecodeRgbaPng(const uint8_t* Data, size_t Size, int& Width, int& Height, std::vector<uint8_t>& Rgba) {
  TPngIo io;
  io.Data = Data;
  io.Size = Size;
  TPngReader reader;
  reader.Png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &io, OnPngError, OnPngWarning);
  // Every failure is reported as false, never raised.
  if (!reader.Png) return false;
  reader.Info = png_create_info_struct(reader.Png);
  if (!reader.Info) return false;
  png_set_read_fn(reader.Png, &io, OnPngRead);
  TPngHeader header;
  if (!ReadRgbaHeader(reader.Png, reader.Info, &header)) return false;
  // The whole picture and where the stored box lies in it.
  uint32_t frameW = header.Width, frameH = header.Height, boxX = 0, boxY = 0;
  png_unknown_chunkp chunks = nullptr;
  // With several brSt chunks, the last one decides.
  const int chunkCount = png_get_unknown_chunks(reader.Png, reader.Info, &chunks);
  for (int i = 0; i < chunkCount; ++i) {
    if (std::memcmp(chunks[i].name, kFrameChunk, 4) != 0) continue;
    if (chunks[i].size != kFrameSize) return false;
    frameW = GetU32(chunks[i].data);
    frameH = GetU32(chunks[i].data + 4);
    boxX = GetU32(chunks[i].data + 8);
    boxY = GetU32(chunks[i].data + 12);
  }
  // The whole picture must be within limits and the stored box inside it: a 5 x 3 box at (2,3)
  // fits a 10 x 50 picture since 2 + 5 <= 10 and 3 + 3 <= 50. The sums are 64-bit, so a huge boxX
  // cannot wrap.
  if (frameW > static_cast<uint32_t>(kMaxSide) || frameH > static_cast<uint32_t>(kMaxSide) ||
      static_cast<int64_t>(frameW) * frameH > kMaxPixels || header.RowBytes != header.Width * 4 ||
      uint64_t{boxX} + header.Width > frameW || uint64_t{boxY} + header.Height > frameH)
    return false;
  const size_t frameRowBytes = size_t{frameW} * 4;
  // Zero-filled, so everything outside the box stays zero.
  std::vector<uint8_t> pixels(frameRowBytes * frameH, 0);
  std::vector<png_bytep> rows(header.Height);
  // Rows point into the whole picture at the box's place, so ReadRows writes the box in position
  // with no second copy.
  for (png_uint_32 y = 0; y < header.Height; ++y) rows[y] = pixels.data() + (boxY + y) * frameRowBytes + boxX * 4;
  if (!ReadRows(reader.Png, rows.data())) return false;
  // Outputs are written only after a full success; on false they are untouched.
  Width = static_cast<int>(frameW);
  Height = static_cast<int>(frameH);
  Rgba = std::move(pixels);
  return true;
}

}  // namespace brisolt
