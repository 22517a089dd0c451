// TPixelWand: owner of one PixelWand (one colour of the imaging library).
//
// Created, given a colour with SetColor, handed to TMagickWand operations and
// released by its owner. It does not log. The imaging library must be started
// (LoadImageMagick) before one is created.
#pragma once

#include <string>

#include "imaging/MagickBinding.h"

namespace brisolt {

class TPixelWand {
 public:
  // Raises "NewPixelWand missing" when the library is not started and
  // "NewPixelWand failed" when no pixel wand results.
  TPixelWand();
  virtual ~TPixelWand();
  TPixelWand(const TPixelWand&) = delete;
  TPixelWand& operator=(const TPixelWand&) = delete;

  // Sets the colour from any colour text the library accepts ("black",
  // "transparent", "#FF000080", "rgb(1,2,3)" ...); raises "PixelSetColor failed"
  // for a text that is not a colour.
  void SetColor(const std::string& Color);

  PPixelWand Handle() const { return FHandle; }

 private:
  PPixelWand FHandle = nullptr;
};

}  // namespace brisolt
