// How a run shares the cores the process may use: how many games convert at
// the same time, how many threads each game's segment layers get, and how many
// threads the imaging library keeps for itself. Resolved once, at the start of
// a run, for every front end alike: "Convert All" resolves the budget of its
// games; a build that is not part of such a run (one Convert, a preview) is a
// run of one game and resolves its own when it starts (BuildLayerThreads).
#pragma once

#include <string>

#include "conversion/ConversionRequest.h"
#include "common/Reporter.h"

namespace brisolt {

struct TThreadBudget {
  int Workers = 1;  // threads the run may use: "Jobs", or one per usable core
  int GameCount = 0;
  int GamesAtOnce = 1;     // games converting at the same time
  int ImagingThreads = 1;  // the imaging library's own threads, set once for the run

  // The layer threads of game Index: one while the games still to start keep
  // every worker busy, all of them for the last games, which would otherwise
  // leave cores idle. Either way the bytes are the same.
  int LayerThreads(int Index) const;
  // One line for the debug log: "Threads: 2 games at once, layers on 1 to 2
  // threads, imaging library 1".
  std::string Describe() const;
};

// The budget of a run of GameCount games with Jobs threads (0: one per core
// the process may run on). "Jobs" (TOptions::Jobs, the command line's --jobs,
// the window's setting) is resolved here and nowhere else.
TThreadBudget ResolveThreadBudget(int Jobs, int GameCount);

// Puts the budget in force for what the process-wide imaging library does:
// its thread limit. Every run applies its budget before its work starts
// (Convert All, one Convert, a preview build); all budgets give the library
// the same limit, so runs side by side agree.
void ApplyThreadBudget(const TThreadBudget& Budget);

// The layer threads of a build, taken where the build starts. A build of a
// run (Request.LayerThreads above 0) takes its run's share; the run has
// applied its budget. Any other build is a run of one game under
// Request.Options.Jobs: its budget is applied here and, with "Debug" on,
// logged to Reporter.
int BuildLayerThreads(const TConversionRequest& Request, TReporter& Reporter);

}  // namespace brisolt
