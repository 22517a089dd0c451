/*
 * TLogPrinter filters the log lines and, in debug mode, folds them. Take sends each line through
 * Fold (only with debug) and then Keep, which with quiet keeps only lines starting "ERROR => ".
 * Fold keeps state between calls: a line starting "Magick" waits in FCommand; if the next line is
 * a time, the two become one indented step in FStep. That step can take in a following "Width ["
 * line before it is printed. Flush prints whatever is still waiting and resets the state, so it
 * belongs after the last line.
 */
#include "cli/LogPrinter.h"

#include <cstdio>

namespace brisolt::cli {

namespace {

bool StartsWith(const std::string& Text, const std::string& Prefix) { return Text.rfind(Prefix, 0) == 0; }
bool EndsWith(const std::string& Text, const std::string& Suffix) {
  return Text.size() >= Suffix.size() && Text.compare(Text.size() - Suffix.size(), Suffix.size(), Suffix) == 0;
}

// "=> 12 ms" becomes "12 ms", "skip" "skipped"; anything else is no time.
std::optional<std::string> StepTime(const std::string& Line) {
  // A step the log reports as "skip" shows "skipped" in place of a time.
  if (Line == "skip") return std::string("skipped");
  // substr(3) drops the leading "=> ", so "=> 12 ms" becomes "12 ms".
  if (StartsWith(Line, "=> ") && EndsWith(Line, " ms")) return Line.substr(3);
  return std::nullopt;
}

// "Width [320] Height [240] Colorspace [sRGB] Type [TrueColor] Depth [8]"
// becomes "320x240 sRGB TrueColor depth 8"; other text stays as it is.
std::string PictureSummary(const std::string& Line) {
  unsigned width = 0, height = 0, depth = 0;
  char colourspace[64] = {}, type[64] = {};
  // Each %63[^]] reads up to 63 characters up to the closing bracket. All five fields must match,
  // or the line is returned unchanged.
  if (std::sscanf(Line.c_str(), "Width [%u] Height [%u] Colorspace [%63[^]]] Type [%63[^]]] Depth [%u]", &width,
                  &height, colourspace, type, &depth) != 5)
    return Line;
  return std::to_string(width) + "x" + std::to_string(height) + " " + colourspace + " " + type + " depth " +
         std::to_string(depth);
}

// The length must be over 4, so some text must sit between "# " and " #"; "# #" alone is no
// marker.
bool IsMarker(const std::string& Line) { return Line.size() > 4 && StartsWith(Line, "# ") && EndsWith(Line, " #"); }

}  // namespace

std::vector<std::string> TLogPrinter::Keep(const std::string& Line) const {
  if (FQuiet && !StartsWith(Line, "ERROR => ")) return {};
  return {Line};
}

std::vector<std::string> TLogPrinter::Take(const std::string& Line) {
  std::vector<std::string> out;
  // Without debug, each line goes straight to Keep unfolded.
  for (const std::string& line : FDebug ? Fold(Line) : std::vector<std::string>{Line})
    for (const std::string& kept : Keep(line)) out.push_back(kept);
  return out;
}

std::vector<std::string> TLogPrinter::Flush() {
  std::vector<std::string> out;
  if (FStep) out = Keep(*FStep);
  if (FCommand) out = Keep("  " + *FCommand);
  FStep.reset();
  FCommand.reset();
  FAfterMarker = false;
  return out;
}

std::vector<std::string> TLogPrinter::Fold(const std::string& Line) {
  std::vector<std::string> out;
  if (FStep) {
    if (StartsWith(Line, "Width [")) {
      *FStep += "  " + PictureSummary(Line);
      return out;
    }
    // Any line other than "Width [" ends the step: the step is printed first, then the line is
    // handled.
    out.push_back(*FStep);
    FStep.reset();
    // Example: "Magick x", "=> 12 ms", "Width [320] Height [240] Colorspace [sRGB] Type
    // [TrueColor] Depth [8]", "" give one line, "  Magick x  12 ms  320x240 sRGB TrueColor depth
    // 8", and the blank line is dropped.
    if (Line.empty()) return out;  // the step's separator
  }
  if (FCommand) {
    const std::string step = "  " + *FCommand;
    FCommand.reset();
    if (const std::optional<std::string> time = StepTime(Line)) {
      FStep = step + "  " + *time;
      return out;
    }
    // The command is printed alone, and the same line then goes on through the checks below.
    out.push_back(step);  // a step too quick to be timed
    if (Line.empty()) return out;
  }
  if (FAfterMarker) {
    FAfterMarker = false;
    // Only the one blank line straight after a marker is dropped.
    if (Line.empty()) return out;
  }
  if (IsMarker(Line)) {
    out.push_back(Line);
    FAfterMarker = true;
  } else if (StartsWith(Line, "Magick")) {  // the imaging library's call names the step
    FCommand = Line;
  } else {
    out.push_back(Line);
  }
  return out;
}

}  // namespace brisolt::cli
