// The input checks of a conversion environment.
#include "catalogue/Layout.h"
#include "conversion/Conversion.h"
#include "conversion/FileChecks.h"
#include "conversion/Runs.h"

namespace brisolt {

std::function<void(const std::string&)> TConversionEnv::HashMismatchWarning() const {
  if (!Options.IgnoreCrc) return {};
  return [this](const std::string& Message) {
    if (AddLog) AddLog("WARNING => " + FlattenMessage(Message));
  };
}

void TConversionEnv::CheckInputHash(const std::string& FileName, const std::string& Hash,
                                    const std::string& Role) const {
  CheckFileHash(FileName, Hash, Role, HashMismatchWarning());
}

std::string ScreenFileRole(const std::string& What, const TConversionEnv& Env) {
  return What + " of screen " + (IsSecondScreen(Env.Game, Env.MultiScreen) ? "2" : "1");
}

}  // namespace brisolt
