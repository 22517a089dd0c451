/*
 * Runs conversions and writes their log lines. Each game's work goes through RunOne, which turns
 * an Exception into an "ERROR =>" line and an optional failure report and a normal return into
 * "OK". RunConvert and RunConvertAll add the name line, the empty line and the summary around it.
 * Both clear the abort flag at the start, and RunConvertAll checks it before each game.
 */
#include "conversion/Runs.h"

#include "common/DisplayText.h"
#include "common/Error.h"

namespace brisolt {

std::string FlattenMessage(const std::string& Message) {
  std::string out;
  out.reserve(Message.size());
  for (size_t i = 0; i < Message.size(); ++i) {
    // Only CR LF pairs are joined; a lone CR or LF stays, so "a\r\nb" becomes "a b".
    if (Message[i] == '\r' && i + 1 < Message.size() && Message[i + 1] == '\n') {
      out += ' ';
      ++i;
    } else {
      out += Message[i];
    }
  }
  return out;
}

namespace {

void Say(const TRunHooks& Hooks, const std::string& Line) {
  if (Hooks.AddLog) Hooks.AddLog(EscapeControlCharacters(Line));
}

bool Aborted(const TRunHooks& Hooks) { return Hooks.Abort && Hooks.Abort->load(); }

// Runs one game's work and logs its result line; true when it succeeded.
bool RunOne(int Index, const std::function<void()>& Work, const TRunHooks& Hooks) {
  try {
    Work();
  } catch (const Exception& e) {
    const std::string message = FlattenMessage(e.what());
    Say(Hooks, "ERROR => " + message);
    if (Hooks.OnGameFailed) Hooks.OnGameFailed(Index, message);
    return false;
  }
  Say(Hooks, "OK");
  return true;
}

}  // namespace

bool RunConvert(const std::string& DisplayName, const std::function<void()>& Convert,
                const TRunHooks& Hooks) {
  // Cleared first, so an abort left over from an earlier run does not stop this one.
  if (Hooks.Abort) Hooks.Abort->store(false);
  Say(Hooks, DisplayName + " ...");
  const bool ok = RunOne(0, Convert, Hooks);
  Say(Hooks, "");
  return ok;
}

int RunConvertAll(int Count, const std::function<std::string(int)>& Select,
                  const std::function<void(int)>& Convert, const TRunHooks& Hooks) {
  if (Hooks.Abort) Hooks.Abort->store(false);
  int errors = 0;
  for (int i = 0; i < Count; ++i) {
    if (Aborted(Hooks)) {  // remaining games are skipped without a line
      if (Hooks.OnGameSkipped) Hooks.OnGameSkipped(i);
      continue;
    }
    Say(Hooks, Select(i) + " ...");
    // A failed game is counted and the loop goes on with the next one.
    if (!RunOne(i, [&] { Convert(i); }, Hooks)) ++errors;
    Say(Hooks, "");
    if (Hooks.ProcessMessages) Hooks.ProcessMessages();
  }
  if (errors > 0) {
    Say(Hooks, std::to_string(errors) + " ERROR(S)");
    Say(Hooks, "");
  }
  Say(Hooks, "FINISHED");
  return errors;
}

}  // namespace brisolt
