// Conversion runs: "Convert" (one game) and "Convert All" (every game of the
// list, several at the same time), with their log lines, error count and abort.
#pragma once

#include <functional>
#include <string>

#include "common/Reporter.h"

namespace brisolt {

// Optional reports of the games that did not convert, by index (0 for
// "Convert"): a failure with its flattened message, a game stopped in its
// middle because the run was cancelled, a game skipped because the run was
// cancelled before it started.
struct TRunHooks {
  std::function<void(int Index, const std::string& Message)> OnGameFailed;
  std::function<void(int Index)> OnGameAborted;
  std::function<void(int Index)> OnGameSkipped;
};

// Every line is written with its control characters escaped
// (common/DisplayText.h), after the message's CR LF pairs are flattened.

// "Convert": logs DisplayName + " ...", runs Convert with Reporter, logs "OK",
// "ABORTED" (the conversion raised EAbort) or "ERROR => " + message, then an
// empty line. Returns true when it converted.
bool RunConvert(const std::string& DisplayName, const std::function<void(TReporter&)>& Convert, TReporter& Reporter,
                const TRunHooks& Hooks = {});

// "Convert All": runs Convert(i, GameReporter) for every game i in
// 0..Count-1, up to GamesAtOnce games at the same time (at least one; the
// run's thread budget says how many, conversion/ThreadBudget.h); a game
// that has not started when Reporter is cancelled is skipped without a line.
// Each game's lines — DisplayName(i) + " ...", what its conversion logs, "OK",
// "ABORTED" or "ERROR => ...", an empty line — are written together and in
// list order, those of the earliest unfinished game as they come. When any
// game failed or was aborted, a count line follows ("1 ERROR", "2 ERRORS",
// "1 ABORTED", "1 ERROR, 2 ABORTED") and an empty line; then "FINISHED".
// Reports progress with Game = games finished. Convert must be safe to call
// from several threads at once. Returns the error count (aborted games not
// included).
int RunConvertAll(int Count, const std::function<std::string(int)>& DisplayName,
                  const std::function<void(int Index, TReporter& GameReporter)>& Convert, int GamesAtOnce,
                  TReporter& Reporter,
                  const TRunHooks& Hooks = {});

}  // namespace brisolt
