// PNG: the IHDR chunk that follows the signature. JPEG: the first
// start-of-frame marker.
#include "mame/PictureSize.h"

#include <pugixml.hpp>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>
#include <string_view>

namespace brisolt {

namespace {

uint32_t BigEndian32(const uint8_t* p) {
  return uint32_t{p[0]} << 24 | uint32_t{p[1]} << 16 | uint32_t{p[2]} << 8 | p[3];
}

}  // namespace

// PNG is recognised by its eight-byte signature followed by an "IHDR" chunk type at offset 12; the
// chunk's width sits at offset 16 and its height at offset 20, so at least 24 bytes are needed.
std::optional<std::pair<int, int>> PictureSize(const std::vector<uint8_t>& Bytes) {
  static const uint8_t kPng[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  if (Bytes.size() >= 24 && std::memcmp(Bytes.data(), kPng, 8) == 0 && std::memcmp(Bytes.data() + 12, "IHDR", 4) == 0) {
    const uint32_t w = BigEndian32(Bytes.data() + 16), h = BigEndian32(Bytes.data() + 20);
    // A zero size, or a value above the largest int, gives nullopt so that the cast below keeps
    // the number unchanged.
    if (w == 0 || h == 0 || w > 0x7FFFFFFF || h > 0x7FFFFFFF) return std::nullopt;
    return std::pair{static_cast<int>(w), static_cast<int>(h)};
  }
  // JPEG starts with FF D8. After that, each marker segment is the byte FF, a marker byte and a
  // two-byte big-endian length that counts itself but not the marker.
  if (Bytes.size() >= 4 && Bytes[0] == 0xFF && Bytes[1] == 0xD8) {
    size_t i = 2;
    // The walk also stops, with nullopt, at the first position that does not hold FF, for example
    // the coded data after a start-of-scan segment.
    while (i + 4 <= Bytes.size() && Bytes[i] == 0xFF) {
      const uint8_t marker = Bytes[i + 1];
      // A run such as FF FF C0 moves forward one byte at a time until the real marker comes into
      // place.
      if (marker == 0xFF) {  // fill byte
        ++i;
        continue;
      }
      const size_t length = size_t{Bytes[i + 2]} << 8 | Bytes[i + 3];
      // These are the start-of-frame markers C0 to CF, leaving out C4, C8 and CC, which share that
      // range but carry no frame header.
      const bool frame = marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
      if (frame) {
        if (i + 9 > Bytes.size()) return std::nullopt;
        // The frame header is the length (i+2), the precision (i+4), the height (i+5..6) and the
        // width (i+7..8). For example, FF C0 00 11 08 01 E0 02 80 gives a height of 480 and a
        // width of 640.
        const int h = Bytes[i + 5] << 8 | Bytes[i + 6], w = Bytes[i + 7] << 8 | Bytes[i + 8];
        if (w == 0 || h == 0) return std::nullopt;
        return std::pair{w, h};
      }
      // A length below 2 cannot cover itself. Rejecting it also means each step advances by at
      // least four bytes.
      if (length < 2) return std::nullopt;
      i += 2 + length;
    }
  }
  return std::nullopt;
}

namespace {

// An SVG length in pixels; nullopt for relative units and bad text.
std::optional<double> SvgLength(const char* Text) {
  // strtod skips leading white space and reads the number; what follows is the unit. The unit is
  // matched exactly and is case-sensitive, so "12pt" gives 16, while "50%" and "10 px" give
  // nullopt.
  char* end = nullptr;
  const double v = std::strtod(Text, &end);
  if (end == Text || !std::isfinite(v)) return std::nullopt;
  std::string unit(end);
  while (!unit.empty() && (unit.back() == ' ' || unit.back() == '\t')) unit.pop_back();
  static const std::pair<const char*, double> kUnits[] = {
      {"", 1}, {"px", 1}, {"pt", 96.0 / 72}, {"pc", 16}, {"mm", 96 / 25.4}, {"cm", 96 / 2.54}, {"in", 96}};
  for (const auto& [name, scale] : kUnits) {
    if (unit == name) return v * scale;
  }
  return std::nullopt;
}

}  // namespace

std::optional<std::pair<int, int>> SvgSize(const std::vector<uint8_t>& Bytes) {
  const std::string_view text(reinterpret_cast<const char*>(Bytes.data()), Bytes.size());
  // The root's start tag: after the declaration, comments and the document
  // type declaration (with its internal subset).
  size_t at = 0;
  // Each pass skips one prologue construct from the next '<'. For "<?" or "<!" with a '[' before
  // the first '>', the skip runs to "]>" so that the internal subset is passed over.
  while (true) {
    at = text.find('<', at);
    if (at == std::string_view::npos) return std::nullopt;
    const std::string_view rest = text.substr(at);
    size_t skip = std::string_view::npos;
    if (rest.substr(0, 4) == "<!--") {
      skip = text.find("-->", at);
    } else if (rest.substr(0, 2) == "<?" || rest.substr(0, 2) == "<!") {
      const size_t bracket = text.find('[', at), close = text.find('>', at);
      skip = bracket < close ? text.find("]>", bracket) : close;
    } else {
      break;
    }
    if (skip == std::string_view::npos) return std::nullopt;
    at = skip + 1;
  }
  // The character after "<svg" must be white space, '>' or '/', so "<svgx" and prefixed roots like
  // "<svg:svg" are refused.
  const size_t after = at + 4;
  if (text.compare(at, 4, "<svg") != 0 || after >= text.size() ||
      !(text[after] == ' ' || text[after] == '\t' || text[after] == '\r' || text[after] == '\n' || text[after] == '>' ||
        text[after] == '/')) {
    return std::nullopt;
  }
  const size_t close = text.find('>', at);
  if (close == std::string_view::npos) return std::nullopt;
  // Only the start tag up to its first '>' is kept. Any closing slash is dropped and "/>" is
  // appended, so pugixml parses a lone empty element.
  std::string tag(text.substr(at, close - at));
  if (!tag.empty() && tag.back() == '/') tag.pop_back();
  tag += "/>";
  pugi::xml_document doc;
  if (!doc.load_buffer(tag.data(), tag.size())) return std::nullopt;
  const pugi::xml_node svg = doc.document_element();
  std::optional<double> w = SvgLength(svg.attribute("width").value());
  std::optional<double> h = SvgLength(svg.attribute("height").value());
  // The viewBox is read only when width or height is absent or unusable, and it fills only the
  // missing one. For example, width="10cm" with viewBox="0 0 400 300" gives 378×300.
  if (!w || !h) {
    std::istringstream box(svg.attribute("viewBox").value());
    // The classic locale keeps '.' as the decimal point whatever the global locale is.
    box.imbue(std::locale::classic());
    double x = 0, y = 0, bw = 0, bh = 0;
    char comma = 0;
    // "x y w h", separated by white space and/or commas
    auto next = [&](double& v) {
      box >> std::ws;
      if (box.peek() == ',') box >> comma;
      return static_cast<bool>(box >> v);
    };
    if (!next(x) || !next(y) || !next(bw) || !next(bh)) return std::nullopt;
    if (!w) w = bw;
    if (!h) h = bh;
  }
  const long width = std::lround(*w), height = std::lround(*h);
  // Both sides must round to between 1 and 1000000, which keeps the casts to int exact.
  if (width <= 0 || height <= 0 || width > 1000000 || height > 1000000) return std::nullopt;
  return std::pair{static_cast<int>(width), static_cast<int>(height)};
}

}  // namespace brisolt
