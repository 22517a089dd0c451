// What brisolt-cli makes of the terminal: whether a stream gets colours
// (only a terminal, and never when NO_COLOR is set), how wide the help may be,
// the colour of a log line, and a help formatter that wraps to that width.
#pragma once

#include <CLI/CLI.hpp>

#include <string>

#include "platform/Platform.h"

namespace brisolt::cli {

// True when Stream goes to a terminal and the environment variable NO_COLOR
// is unset or empty.
bool ColourWanted(TStandardStream Stream);

// The width for help text: COLUMNS when it holds a number, else the width of
// the terminal on standard output, else 80.
int TerminalWidth();

// Line with the colour its kind has: "ERROR => " lines and failed games red,
// "WARNING => " lines yellow, "ABORTED" and aborted games cyan; others as
// they are. Without Colour the line comes back unchanged.
std::string Painted(const std::string& Line, bool Colour);

// CLI11's help, every line wrapped at word boundaries to Width columns:
// option rows continue under their description column.
class TWrappingFormatter : public CLI::Formatter {
 public:
  explicit TWrappingFormatter(int Width);
  std::string make_help(const CLI::App* App, std::string Name, CLI::AppFormatMode Mode) const override;

 private:
  int FWidth;
};

}  // namespace brisolt::cli
