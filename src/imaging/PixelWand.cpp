// TPixelWand: one owned PixelWand.
#include "imaging/PixelWand.h"

#include "common/Error.h"
#include "imaging/ImageMagickLoader.h"

namespace brisolt {

TPixelWand::TPixelWand() {
  // Before start-up the library offers no functions at all.
  if (!ImageMagickLoaded()) throw Exception("NewPixelWand missing");
  FHandle = binding::NewPixelWand();
  if (!FHandle) throw Exception("NewPixelWand failed");
}

TPixelWand::~TPixelWand() {
  if (FHandle) binding::DestroyPixelWand(FHandle);
  FHandle = nullptr;
}

void TPixelWand::SetColor(const std::string& Color) {
  if (!binding::PixelSetColor(FHandle, Color.c_str())) throw Exception("PixelSetColor failed");
}

}  // namespace brisolt
