// Oversized compressed side chunks of a PNG, found with zlib and cut out.
#include "imaging/PngChunks.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <string_view>
#include <utility>

namespace brisolt {
namespace {

constexpr size_t kSignatureSize = 8;
constexpr size_t kChunkOverhead = 12;  // length, type, CRC

uint32_t BigEndian32(const uint8_t* p) {
  return (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | uint32_t{p[3]};
}

// How many bytes the zlib stream in Data inflates to, counted up to Limit + 1:
// a result above Limit means "more than Limit". A damaged stream counts what
// it gave before the damage.
size_t InflatedSize(const uint8_t* Data, size_t Size, size_t Limit) {
  z_stream stream{};
  if (inflateInit(&stream) != Z_OK) return 0;
  uint8_t buffer[64 * 1024];
  stream.next_in = const_cast<Bytef*>(Data);
  stream.avail_in = static_cast<uInt>(Size);
  size_t total = 0;
  for (;;) {
    stream.next_out = buffer;
    stream.avail_out = sizeof buffer;
    const int result = inflate(&stream, Z_NO_FLUSH);
    total += sizeof buffer - stream.avail_out;
    if (total > Limit || result != Z_OK) break;
    if (stream.avail_in == 0 && stream.avail_out != 0) break;
  }
  inflateEnd(&stream);
  return total;
}

// Where the zlib stream of a side chunk's data starts; npos for a chunk that
// holds none (an uncompressed iTXt, or a chunk of another type).
size_t CompressedStart(std::string_view Type, const uint8_t* Data, size_t Size) {
  constexpr size_t npos = static_cast<size_t>(-1);
  const auto* nul = static_cast<const uint8_t*>(std::memchr(Data, 0, Size));
  if (!nul) return npos;
  const size_t afterName = static_cast<size_t>(nul - Data) + 1;
  if (Type == "zTXt" || Type == "iCCP") return afterName + 1 <= Size ? afterName + 1 : npos;  // method byte
  if (Type == "iTXt") {
    if (afterName + 2 > Size || Data[afterName] == 0) return npos;  // not compressed
    size_t p = afterName + 2;                                       // flag, method
    for (int field = 0; field < 2; ++field) {                       // language tag, translated keyword
      const auto* end = static_cast<const uint8_t*>(std::memchr(Data + p, 0, Size - p));
      if (!end) return npos;
      p = static_cast<size_t>(end - Data) + 1;
    }
    return p;
  }
  return npos;
}

}  // namespace

std::optional<std::vector<uint8_t>> WithoutOversizedPngChunks(const uint8_t* Data, size_t Size) {
  if (Size < kSignatureSize || std::memcmp(Data, "\x89PNG\r\n\x1a\n", kSignatureSize) != 0) return std::nullopt;
  std::vector<std::pair<size_t, size_t>> dropped;  // [begin, end) of each dropped chunk
  size_t inflatedTotal = 0;
  for (size_t p = kSignatureSize; p + kChunkOverhead <= Size;) {
    const size_t length = BigEndian32(Data + p);
    if (length > Size - p - kChunkOverhead) return std::nullopt;  // broken layout: the decoder says so
    const std::string_view type(reinterpret_cast<const char*>(Data + p + 4), 4);
    const uint8_t* body = Data + p + 8;
    const size_t end = p + kChunkOverhead + length;
    const size_t start = CompressedStart(type, body, length);
    if (start != static_cast<size_t>(-1) && start <= length) {
      const size_t room = std::min(kPngSideChunkLimit, kPngSideChunksTotalLimit - inflatedTotal);
      const size_t inflated = InflatedSize(body + start, length - start, room);
      if (inflated > room) {
        dropped.emplace_back(p, end);
      } else {
        inflatedTotal += inflated;
      }
    }
    if (type == "IEND") break;
    p = end;
  }
  if (dropped.empty()) return std::nullopt;
  std::vector<uint8_t> kept;
  kept.reserve(Size);
  size_t from = 0;
  for (const auto& [begin, end] : dropped) {
    kept.insert(kept.end(), Data + from, Data + begin);
    from = end;
  }
  kept.insert(kept.end(), Data + from, Data + Size);
  return kept;
}

}  // namespace brisolt
