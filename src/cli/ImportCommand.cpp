// import: builds catalogue sections from a MAME folder's ROM and artwork sets.
// One line per driver on standard output ("imported", "kept", "skipped:
// <reason>"), notes on standard error, then, when the catalogue holds any of
// the drivers, the command that converts them; exit 1 when any driver was
// skipped.
#include <algorithm>
#include <cctype>
#include <cstring>
#include <iostream>

#include "cli/Commands.h"
#include "common/DisplayText.h"
#include "mame/Import.h"

namespace brisolt::cli {

namespace {

// Text as one word of a POSIX shell: left bare when it is plain, else in
// single quotes.
std::string ShellQuoted(const std::string& Text) {
  const bool plain = !Text.empty() && std::all_of(Text.begin(), Text.end(), [](char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || std::strchr("/._-+:,=@%", c) != nullptr;
  });
  if (plain) return Text;
  std::string out = "'";
  for (char c : Text) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

}  // namespace

TCommand AddImportCommand(CLI::App& App) {
  auto* cmd = App.add_subcommand("import", "Add sections for the games of a MAME folder to a catalogue");
  auto request = std::make_shared<TImportRequest>();
  cmd->add_option("--input", request->InputFolder, "MAME folder holding roms/ and artwork/")->required();
  cmd->add_option("--catalogue", request->CatalogueFile, "Catalogue file to write (created when missing)")->required();
  cmd->add_option("--dat", request->DatFile, "DAT or MAME -listxml file giving the games' titles");
  cmd->add_flag("--replace", request->Replace, "Replace sections the catalogue already has");
  cmd->add_option("--view-plain", request->Views.Plain, "Part of the name of the view without the unit");
  cmd->add_option("--view-unit", request->Views.Unit, "Part of the name of the view with the unit");
  return [request]() {
    const std::vector<TImportResult> results = ImportMameFolder(*request);
    bool skipped = false;
    for (const TImportResult& r : results) {
      for (const std::string& note : r.Notes) std::cerr << EscapeControlCharacters(r.Driver + ": note: " + note) << '\n';
      std::cout << EscapeControlCharacters(ImportLine(r)) << '\n';
      skipped = skipped || r.Outcome == TImportOutcome::Skipped;
    }
    std::cout.flush();
    const bool any = std::any_of(results.begin(), results.end(),
                                 [](const TImportResult& r) { return r.Outcome != TImportOutcome::Skipped; });
    if (any) {
      std::cerr << EscapeControlCharacters("Convert them with: brisolt-cli convert --input " +
                                           ShellQuoted(request->InputFolder) + " --catalogue " +
                                           ShellQuoted(request->CatalogueFile) + " --all --output OUTPUT-FOLDER")
                << '\n';
    }
    return skipped ? kExitFailed : kExitOk;
  };
}

}  // namespace brisolt::cli
