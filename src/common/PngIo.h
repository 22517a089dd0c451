// Memory that libpng reads from or writes into, and the callbacks that give
// it to libpng. An error is kept in Error and ends libpng's call by longjmp,
// back to the caller's setjmp; warnings are dropped.
#pragma once

#include <png.h>

#include <cstddef>
#include <cstdint>
#include <vector>

namespace brisolt {

struct TPngIo {
  const uint8_t* Data = nullptr;  // reading
  size_t Size = 0;
  size_t Pos = 0;
  std::vector<uint8_t>* Out = nullptr;  // writing
  char Error[256] = {};
};

// For png_create_read_struct / png_create_write_struct (error pointer: a TPngIo).
void OnPngError(png_structp Png, png_const_charp Message);
void OnPngWarning(png_structp Png, png_const_charp Message);
// For png_set_read_fn / png_set_write_fn (io pointer: a TPngIo).
void OnPngRead(png_structp Png, png_bytep Data, size_t Length);
void OnPngWrite(png_structp Png, png_bytep Data, size_t Length);
void OnPngFlush(png_structp Png);

}  // namespace brisolt
