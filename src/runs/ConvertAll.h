// "Convert All" in the core: a list of games of a catalogue converted with one
// base request, reported through one reporter, the cores shared by the run's
// thread budget. The command line, the window, the benchmarks and the tests
// all convert lists of games through it.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "catalogue/Catalogue.h"
#include "common/PreviewCanvas.h"
#include "conversion/ConversionRequest.h"
#include "common/Reporter.h"
#include "runs/Runs.h"

namespace brisolt {

// What a front end learns of each game of the run, by its index in the list.
// Started and Picture are called on the thread that converts the game; the
// hooks of TRunHooks (failed, aborted, skipped) under the run's log lock.
struct TConvertAllHooks : TRunHooks {
  // The game was loaded from the catalogue and its conversion starts.
  std::function<void(int Index, const TMameGame& Game)> OnGameStarted;
  // The game converted; Picture is its converted screen.
  std::function<void(int Index, std::shared_ptr<const TPreviewCanvas> Picture)> OnGamePicture;
};

// Converts every game of Games (entries of Catalogue), each with Base's screen
// and options, up to the budget's games at the same time, and writes the log
// of RunConvertAll (runs/Runs.h). With "Debug" on, the first line says
// the thread budget. Returns the error count.
int ConvertGames(const TCatalogue& Catalogue, const std::vector<TGameListEntry>& Games, const TConversionRequest& Base,
                 TReporter& Reporter, const TConvertAllHooks& Hooks = {});

}  // namespace brisolt
