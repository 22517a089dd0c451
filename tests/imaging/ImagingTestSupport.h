// Helpers for the imaging tests: a started library, a log recorder and small
// pictures built from known pixels.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "imaging/ImageMagickLoader.h"
#include "imaging/MagickWand.h"
#include "imaging/PixelWand.h"

namespace brisolt::test {

// Starts the library before the fixture's members are built.
class ImagingTest : public ::testing::Test {
 protected:
  ImagingTest() { LoadImageMagick(); }
  void SetUp() override { ASSERT_TRUE(LoadImageMagick()); }
};

// Records every log entry of the wands it is attached to.
struct LogRecorder {
  std::vector<std::string> Lines;
  std::vector<const void*> Senders;
  TLogEvent Event() {
    return [this](const void* Sender, const std::string& Text) {
      Senders.push_back(Sender);
      Lines.push_back(Text);
    };
  }
};

// A wand holding a Width × Height picture with the given straight RGBA bytes.
inline void FillRgba(TMagickWand& Wand, uint32_t Width, uint32_t Height, const std::vector<uint8_t>& Rgba) {
  TPixelWand background;
  background.SetColor("transparent");
  Wand.NewImage(Width, Height, background);
  Wand.ImportImagePixels(0, 0, Width, Height, "RGBA", StorageType::CharPixel, Rgba.data());
}

// The same without an alpha channel: RGB bytes on an opaque picture.
inline void FillRgb(TMagickWand& Wand, uint32_t Width, uint32_t Height, const std::vector<uint8_t>& Rgb) {
  TPixelWand background;
  background.SetColor("black");
  Wand.NewImage(Width, Height, background);
  Wand.ImportImagePixels(0, 0, Width, Height, "RGB", StorageType::CharPixel, Rgb.data());
}

inline std::vector<uint8_t> ExportRgba(TMagickWand& Wand) {
  const uint32_t w = Wand.GetImageWidth(), h = Wand.GetImageHeight();
  std::vector<uint8_t> rgba(static_cast<size_t>(w) * h * 4);
  Wand.ExportImagePixels(0, 0, w, h, "RGBA", StorageType::CharPixel, rgba.data());
  return rgba;
}

}  // namespace brisolt::test
