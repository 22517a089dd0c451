// The log lines of a run or preview as brisolt-cli prints them: all of them,
// only the errors (--quiet), and the imaging trace of --debug folded to one
// line per step with its time.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace brisolt::cli {

class TLogPrinter {
 public:
  TLogPrinter(bool Quiet, bool Debug) : FQuiet(Quiet), FDebug(Debug) {}

  // The lines to print now for the log line Line (none, one or two: a line of
  // the trace may wait for the next one to tell whether it is a step).
  std::vector<std::string> Take(const std::string& Line);

  // The line still waiting, if any, once the log has ended.
  std::vector<std::string> Flush();

 private:
  std::vector<std::string> Fold(const std::string& Line);
  std::vector<std::string> Keep(const std::string& Line) const;

  bool FQuiet, FDebug;
  // The imaging trace writes a step as its call ("Magick..."), its time
  // ("=> 12 ms" or "skip"; none for a quick call), the picture it left
  // ("Width [..] Height [..] ...") and an empty line; a phase marker
  // ("# SEGMENTS #") is followed by an empty line. A step becomes one
  // indented line: call, time, picture.
  std::optional<std::string> FCommand;  // a step's call, waiting for its time
  std::optional<std::string> FStep;     // a step folded so far, waiting for its end
  bool FAfterMarker = false;            // the empty line after a marker is dropped
};

}  // namespace brisolt::cli
