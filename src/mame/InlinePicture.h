// Pictures held in a layout: the text of an image component's "<data>".
//
// MAME takes the text as SVG when it starts with "<" (after white space),
// else as base64 of the bytes of a picture file (PNG, JPEG). Base64 is read
// with white space between characters allowed and "=" padding optional.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace brisolt {

struct TInlinePicture {
  bool Svg = false;            // SVG text: Bytes hold the text as it is
  std::vector<uint8_t> Bytes;  // the decoded bytes
};

// The picture of Data, or nullopt when it is neither SVG text nor base64.
std::optional<TInlinePicture> DecodeInlinePicture(std::string_view Data);

}  // namespace brisolt
