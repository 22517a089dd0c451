#include "cli/Terminal.h"

#include <algorithm>
#include <cstdlib>
#include <sstream>
#include <vector>

namespace brisolt::cli {

bool ColourWanted(TStandardStream Stream) {
  const char* noColour = std::getenv("NO_COLOR");
  return IsTerminal(Stream) && (noColour == nullptr || *noColour == '\0');
}

int TerminalWidth() {
  if (const char* columns = std::getenv("COLUMNS")) {
    char* end = nullptr;
    const long width = std::strtol(columns, &end, 10);
    if (end != columns && *end == '\0' && width > 0) return static_cast<int>(std::min(width, 1000L));
  }
  const int columns = TerminalColumns(TStandardStream::Output);
  return columns > 0 ? columns : 80;
}

namespace {

bool StartsWith(const std::string& Text, const std::string& Prefix) { return Text.rfind(Prefix, 0) == 0; }

const char* ColourOf(const std::string& Line) {
  if (StartsWith(Line, "ERROR => ") || StartsWith(Line, "  FAILED ")) return "\033[1;31m";
  if (StartsWith(Line, "WARNING => ")) return "\033[1;33m";
  if (Line == "ABORTED" || StartsWith(Line, "  ABORTED ")) return "\033[1;36m";
  return nullptr;
}

// Text cut at spaces into pieces of at most Width columns (a single word
// longer than that stands alone).
std::vector<std::string> WrapWords(const std::string& Text, size_t Width) {
  std::vector<std::string> pieces{""};
  std::istringstream words(Text);
  for (std::string word; words >> word;) {
    std::string& last = pieces.back();
    if (last.empty())
      last = word;
    else if (last.size() + 1 + word.size() <= Width)
      last += " " + word;
    else
      pieces.push_back(word);
  }
  return pieces;
}

// Line in pieces of at most Width columns. Text from column Column on (a row's
// description) is refilled there; a line without such a column is refilled
// from its own indentation.
void WrapLine(const std::string& Line, size_t Width, size_t Column, std::ostream& Out) {
  if (Line.size() <= Width) {
    Out << Line << '\n';
    return;
  }
  const bool row = Column > 0 && Column < Width && Line.size() > Column && Line[Column - 1] == ' ';
  const size_t start = row ? Column : Line.find_first_not_of(' ');
  const std::vector<std::string> pieces = WrapWords(Line.substr(start), Width - start);
  for (size_t i = 0; i < pieces.size(); ++i)
    Out << (i == 0 ? Line.substr(0, start) : std::string(start, ' ')) << pieces[i] << '\n';
}

}  // namespace

std::string Painted(const std::string& Line, bool Colour) {
  const char* colour = Colour ? ColourOf(Line) : nullptr;
  return colour ? colour + Line + "\033[0m" : Line;
}

TWrappingFormatter::TWrappingFormatter(int Width) : FWidth(std::max(Width, 20)) {
  // The names take up to a third of a narrow terminal.
  column_width(static_cast<size_t>(std::clamp(FWidth / 3, 10, 30)));
}

std::string TWrappingFormatter::make_help(const CLI::App* App, std::string Name, CLI::AppFormatMode Mode) const {
  std::istringstream help(CLI::Formatter::make_help(App, std::move(Name), Mode));
  std::ostringstream out;
  for (std::string line; std::getline(help, line);) {
    // Rows of options and subcommands begin with spaces; their descriptions
    // go on under the description column.
    const bool row = !line.empty() && line[0] == ' ';
    WrapLine(line, static_cast<size_t>(FWidth), row ? get_column_width() : 0, out);
  }
  return out.str();
}

}  // namespace brisolt::cli
