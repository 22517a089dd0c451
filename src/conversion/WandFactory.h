// Wands of a conversion or preview build: every one reports through the
// debug log of its environment.
#pragma once

#include <memory>

#include "conversion/ConversionEnv.h"
#include "imaging/MagickWand.h"

namespace brisolt {

inline std::unique_ptr<TMagickWand> NewLoggedWand(const TConversionEnv& Env) {
  auto wand = std::make_unique<TMagickWand>();
  if (Env.Options.LogDebug) {
    TReporter* reporter = Env.Reporter;
    wand->OnLog = [reporter](const void*, const std::string& Text) { reporter->Log(Text); };
  }
  return wand;
}

}  // namespace brisolt
