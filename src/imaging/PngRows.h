// The rows of an 8-bit RGB PNG, decoded one after another by libpng, without
// the imaging library: a picture's pixels never need to be held whole, and
// each value is the file's own byte (the library reads such a picture to the
// same values, each byte times 257).
//
// Only the plain form is taken: colour type 2 (RGB) at 8 bits, not
// interlaced, without a transparent colour (tRNS). `OpenPngRows` says why
// when a picture has another form; the caller then reads it with the
// imaging library, which gives its own messages for broken files.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace brisolt {

class TPngRows {
 public:
  struct TState;  // libpng's, kept in the source file
  ~TPngRows();
  TPngRows(const TPngRows&) = delete;
  TPngRows& operator=(const TPngRows&) = delete;

  uint32_t Width() const { return FWidth; }
  uint32_t Height() const { return FHeight; }
  // The next row, Width() × 3 bytes (red, green, blue), valid until the next
  // call; null when the data is broken (Error() then gives libpng's reason)
  // or every row has been read.
  const uint8_t* NextRow();
  std::string Error() const;
  // The rows read so far.
  uint32_t RowsRead() const { return FRowsRead; }
  // Reads the rest of the file: the rows not asked for and the end chunks;
  // false when they are broken or missing.
  bool Finish();

 private:
  friend std::unique_ptr<TPngRows> OpenPngRows(const uint8_t* Data, size_t Size, std::string& WhyNot);
  TPngRows() = default;
  std::unique_ptr<TState> FState;
  std::vector<uint8_t> FRow;
  uint32_t FWidth = 0, FHeight = 0, FRowsRead = 0;
};

// The rows of the PNG in Data (which must outlive the reader); null with
// WhyNot set when Data is no PNG of the plain form or its header is broken.
std::unique_ptr<TPngRows> OpenPngRows(const uint8_t* Data, size_t Size, std::string& WhyNot);

}  // namespace brisolt
