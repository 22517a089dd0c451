#include "conversion/ThreadBudget.h"

#include <algorithm>

#include "common/ParallelFor.h"
#include "imaging/ImageMagickLoader.h"

namespace brisolt {

TThreadBudget ResolveThreadBudget(int Jobs, int GameCount) {
  TThreadBudget budget;
  budget.Workers = EffectiveJobs(Jobs);
  budget.GameCount = std::max(0, GameCount);
  budget.GamesAtOnce = std::max(1, std::min(budget.Workers, budget.GameCount));
  // The run's own threads (games and layers) carry the parallel work; the
  // library's threads on top of them only oversubscribe the cores. Measured
  // on one game with the library at one thread against one per core: the
  // same wall time.
  budget.ImagingThreads = 1;
  return budget;
}

void ApplyThreadBudget(const TThreadBudget& Budget) { LimitImagingThreads(Budget.ImagingThreads); }

int BuildLayerThreads(const TConversionRequest& Request, TReporter& Reporter) {
  if (Request.LayerThreads > 0) return Request.LayerThreads;
  const TThreadBudget budget = ResolveThreadBudget(Request.Options.Jobs, 1);
  if (Request.Options.LogDebug) Reporter.Log(budget.Describe());
  ApplyThreadBudget(budget);
  return budget.LayerThreads(0);
}

int TThreadBudget::LayerThreads(int Index) const {
  if (GameCount <= 1) return Workers;
  return GameCount - Index >= Workers ? 1 : Workers;
}

std::string TThreadBudget::Describe() const {
  const int first = LayerThreads(0), last = LayerThreads(std::max(0, GameCount - 1));
  std::string layers = std::to_string(first);
  if (last != first) layers += " to " + std::to_string(last);
  return "Threads: " + std::to_string(GamesAtOnce) + (GamesAtOnce == 1 ? " game" : " games") + " at once, layers on " +
         layers + (last == 1 ? " thread" : " threads") + ", imaging library " + std::to_string(ImagingThreads);
}

}  // namespace brisolt
