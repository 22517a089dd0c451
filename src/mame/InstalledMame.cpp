// The installed MAME asked for the machine data of the drivers found.
#include "mame/InstalledMame.h"

#include <cstdlib>
#include <sstream>
#include <vector>

#include "common/Error.h"
#include "platform/Platform.h"
#include "platform/ScratchFolder.h"

namespace brisolt {

namespace {
constexpr const char* kMameHomeStem = "brisolt-mame-home";
}  // namespace

std::string FindMameProgram() {
  if (const char* chosen = std::getenv("BRISOLT_MAME")) {
    const std::string program = chosen;
    if (program.empty() || program == "none") return {};
    return FindProgram(program);
  }
  return FindProgram("mame", {"/usr/games"});
}

std::optional<TMachineData> AskMame(const std::string& Program, const std::set<std::string>& Drivers,
                                    std::string& Why) {
  std::vector<std::string> arguments{"-norc", "-listxml"};
  std::set<std::string> asked;
  for (const std::string& driver : Drivers) {
    const bool plain = !driver.empty() && driver.find_first_not_of("abcdefghijklmnopqrstuvwxyz0123456789_") ==
                                              std::string::npos;
    if (plain && asked.insert(driver).second) arguments.push_back(driver);
  }
  if (asked.empty()) {
    Why = "no driver to ask about";
    return std::nullopt;
  }
  // A home of its own for the run, which a later import removes if this
  // process is killed before it can.
  RemoveAbandonedScratchFolders(kMameHomeStem);
  const TScratchFolder home(kMameHomeStem);
  if (home.Path().empty()) {
    Why = "no scratch folder for it";
    return std::nullopt;
  }
  // MAME's configuration folders all lie below the scratch home.
  const auto run = RunProgram(Program, arguments, {{"HOME", home.Path()}}, kMameMaxOutput);
  if (!run) {
    Why = Program + " cannot be started";
    return std::nullopt;
  }
  if (run->Truncated) {
    Why = Program + " wrote more than " + std::to_string(kMameMaxOutput) + " bytes";
    return std::nullopt;
  }
  // MAME ends with an error when it does not know some of the names, after
  // listing the others.
  if (run->Output.find("<mame") == std::string::npos) {
    Why = Program + " knows none of the drivers (exit code " + std::to_string(run->ExitCode) + ")";
    return std::nullopt;
  }
  try {
    std::istringstream in(run->Output);
    TMachineFilter filter;
    filter.Only = &asked;
    TMachineData data = ReadMachineData(in, Program + " -listxml", filter);
    if (data.Source.empty()) data.Source = "MAME";
    return data;
  } catch (const Exception& e) {
    Why = OneLineMessage(e.what());
    return std::nullopt;
  }
}

}  // namespace brisolt
