/*
 * Resolves one thread budget for the whole list and applies it once, then hands RunConvertAll a
 * per-index step. That step loads the game from the catalogue, converts it into a fresh preview
 * canvas, and passes the game and the picture to the optional hooks.
 */
#include "runs/ConvertAll.h"

#include "conversion/Conversion.h"
#include "conversion/ThreadBudget.h"

namespace brisolt {

int ConvertGames(const TCatalogue& Catalogue, const std::vector<TGameListEntry>& Games, const TConversionRequest& Base,
                 TReporter& Reporter, const TConvertAllHooks& Hooks) {
  const int count = static_cast<int>(Games.size());
  const TThreadBudget budget = ResolveThreadBudget(Base.Options.Jobs, count);
  if (Base.Options.LogDebug) Reporter.Log(budget.Describe());
  // Once, before any game starts: the library's limit is the whole process's.
  ApplyThreadBudget(budget);
  const auto convert = [&](int Index, TReporter& GameReporter) {
    const TGameListEntry& entry = Games[static_cast<size_t>(Index)];
    // A copy for each game, so the LayerThreads and the loaded Game of games running at the same
    // time never touch Base or each other.
    TConversionRequest request = Base;
    request.LayerThreads = budget.LayerThreads(Index);
    Catalogue.LoadGame(entry.DriverName, request.Game);
    if (Hooks.OnGameStarted) Hooks.OnGameStarted(Index, request.Game);
    auto picture = std::make_shared<TPreviewCanvas>();
    ConvertGame(request, *picture, GameReporter);
    if (Hooks.OnGamePicture) Hooks.OnGamePicture(Index, std::move(picture));
  };
  return RunConvertAll(
      count, [&](int Index) { return Games[static_cast<size_t>(Index)].DisplayName; }, convert, budget.GamesAtOnce,
      Reporter, Hooks);
}

}  // namespace brisolt
