/*
 * Connects libpng to memory. OnPngRead takes bytes from Data between Pos and Size, and OnPngWrite
 * appends to Out. OnPngError stores the message in Error and longjmps back to the caller's setjmp.
 */
#include "common/PngIo.h"

#include <cstdio>
#include <cstring>

namespace brisolt {

void OnPngError(png_structp Png, png_const_charp Message) {
  auto* io = static_cast<TPngIo*>(png_get_error_ptr(Png));
  std::snprintf(io->Error, sizeof io->Error, "%s", Message ? Message : "unknown error");
  png_longjmp(Png, 1);
}

void OnPngWarning(png_structp, png_const_charp) {}

void OnPngRead(png_structp Png, png_bytep Data, size_t Length) {
  auto* io = static_cast<TPngIo*>(png_get_io_ptr(Png));
  // Comparing against Size - Pos avoids overflow in Pos + Length, since Pos never passes Size.
  if (Length > io->Size - io->Pos) png_error(Png, "unexpected end of data");
  std::memcpy(Data, io->Data + io->Pos, Length);
  io->Pos += Length;
}

void OnPngWrite(png_structp Png, png_bytep Data, size_t Length) {
  auto* io = static_cast<TPngIo*>(png_get_io_ptr(Png));
  io->Out->insert(io->Out->end(), Data, Data + Length);
}

void OnPngFlush(png_structp) {}

}  // namespace brisolt
