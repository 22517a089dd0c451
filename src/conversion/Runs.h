// Conversion runs: "Convert" (one game) and "Convert All" (every game of the
// list), with their log lines, error count and abort.
#pragma once

#include <atomic>
#include <functional>
#include <string>

namespace brisolt {

struct TRunHooks {
  std::function<void(const std::string&)> AddLog;  // one line of the log pane
  std::function<void()> ProcessMessages;           // after every game; may be empty
  std::atomic<bool>* Abort = nullptr;              // FAbort; cleared at the start of a run
  // Optional reports of the games that did not convert, by index (0 for
  // "Convert"): a failure with its flattened message, a game skipped by the abort.
  std::function<void(int Index, const std::string& Message)> OnGameFailed;
  std::function<void(int Index)> OnGameSkipped;
};

// Replaces every CR LF pair of a failure message by one space.
std::string FlattenMessage(const std::string& Message);

// Every line is written with its control characters escaped
// (common/DisplayText.h), after the message's CR LF pairs are flattened.

// "Convert": logs DisplayName + " ...", runs Convert, logs "OK" or
// "ERROR => " + message, then an empty line. Returns true when it converted.
bool RunConvert(const std::string& DisplayName, const std::function<void()>& Convert,
                const TRunHooks& Hooks);

// "Convert All": for each game i in 0..Count-1 that is not skipped by the abort
// flag, calls Select(i) (which selects the game and returns its display name),
// logs the name + " ...", runs Convert(i) (load, preview, convert), logs "OK"
// or "ERROR => ...", and an empty line. Ends with "N ERROR(S)" and an empty
// line when any game failed, then "FINISHED". Returns the error count.
int RunConvertAll(int Count, const std::function<std::string(int)>& Select,
                  const std::function<void(int)>& Convert, const TRunHooks& Hooks);

}  // namespace brisolt
