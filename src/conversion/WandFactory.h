// Wands of a conversion or preview build: every one reports through the
// debug log of its environment.
#pragma once

#include <memory>

#include "conversion/Conversion.h"
#include "imaging/MagickWand.h"

namespace brisolt {

inline std::unique_ptr<TMagickWand> NewLoggedWand(const TConversionEnv& Env) {
  auto wand = std::make_unique<TMagickWand>();
  if (Env.Options.LogDebug && Env.AddLog) {
    auto addLog = Env.AddLog;
    wand->OnLog = [addLog](const void*, const std::string& Text) { addLog(Text); };
  }
  return wand;
}

}  // namespace brisolt
