// The input checks of a conversion environment.
#include "conversion/ConversionEnv.h"

#include "catalogue/Layout.h"

namespace brisolt {

// The returned handler captures this, so the environment must outlive every handler it hands out.
std::function<void(const std::string&)> TConversionEnv::HashMismatchWarning() const {
  if (!Options.IgnoreCrc) return {};
  return [this](const std::string& Message) { AddLog("WARNING => " + OneLineMessage(Message)); };
}

// Messages number screens from 1: the screen is "2" when IsSecondScreen holds for the game and the
// chosen screen, and "1" otherwise.
std::string ScreenFileRole(const std::string& What, const TConversionEnv& Env) {
  return What + " of screen " + (IsSecondScreen(Env.Game, Env.MultiScreen) ? "2" : "1");
}

}  // namespace brisolt
