// import: builds catalogue sections from a MAME folder's ROM and artwork sets,
// or from ROM and artwork folders given apart (--roms, --artwork: ";"-separated
// lists, as MAME's rompath and artpath). A progress line on a terminal while
// it looks through the sets; Ctrl-C aborts without writing. One line per
// driver on standard output ("imported", "kept", "skipped: <reason>"), notes
// on standard error, then, when the catalogue holds any of the drivers, the
// command that converts them (without --input when the catalogue remembers
// its collection); exit 1 when any driver was skipped.
#include <algorithm>
#include <cctype>
#include <cstring>
#include <iostream>

#include "catalogue/CollectionRule.h"
#include "cli/CliCommon.h"
#include "cli/Commands.h"
#include "common/DisplayText.h"
#include "common/Error.h"
#include "mame/Import.h"
#include "mame/SetFiles.h"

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

// The import's progress on the terminal's status line; Ctrl-C cancels.
class TImportProgress : public TReporter {
 public:
  explicit TImportProgress(const std::atomic<bool>& Interrupted) : FInterrupted(Interrupted) {}
  void Log(const std::string& Line) override { FStatus.Line(Line); }
  void Progress(const TProgress& Progress) override {
    FStatus.Show("Import: " + std::to_string(Progress.Game) + " of " + std::to_string(Progress.GameCount) + " sets");
  }
  bool Cancelled() const override { return FInterrupted.load(); }
  void Clear() { FStatus.Clear(); }

 private:
  const std::atomic<bool>& FInterrupted;
  TStatusLine FStatus;
};

}  // namespace

TCommand AddImportCommand(CLI::App& App) {
  auto* cmd = App.add_subcommand("import", "Add sections for the games of a MAME folder to a catalogue");
  auto request = std::make_shared<TImportRequest>();
  request->ConfirmedCollections = ConfirmedCollectionsFile();
  auto roms = std::make_shared<std::string>();
  auto artwork = std::make_shared<std::string>();
  auto* input = cmd->add_option("--input", request->InputFolder, "MAME folder holding roms/ and artwork/");
  auto* romList = cmd->add_option("--roms", *roms, "Folders of ROM sets, separated by ';' (as MAME's rompath)");
  auto* artList =
      cmd->add_option("--artwork", *artwork, "Folders of artwork sets, separated by ';' (as MAME's artpath)");
  input->excludes(romList)->excludes(artList);
  romList->excludes(input);
  artList->excludes(input);
  cmd->add_option("--catalogue", request->CatalogueFile, "Catalogue file to write (created when missing)")->required();
  cmd->add_option("--dat", request->DatFile, "DAT or MAME -listxml file giving the games' titles");
  cmd->add_flag("--replace", request->Replace, "Replace sections the catalogue already has");
  cmd->add_option("--view-plain", request->Views.Plain, "Part of the name of the view without the unit");
  cmd->add_option("--view-unit", request->Views.Unit, "Part of the name of the view with the unit");
  return [request, roms, artwork]() {
    request->RomFolders = SplitFolderList(*roms);
    request->ArtworkFolders = SplitFolderList(*artwork);
    if (request->InputFolder.empty() && (request->RomFolders.empty() || request->ArtworkFolders.empty()))
      throw UsageError("Give --input FOLDER, or both --roms and --artwork.");
    TImportOutput output;
    {
      TImportProgress progress(InstallAbortOnInterrupt());
      try {
        output = ImportMame(*request, progress);
      } catch (const EAbort&) {
        progress.Clear();
        std::cerr << "Import aborted: the catalogue is unchanged.\n";
        return kExitInterrupted;
      }
    }
    const std::vector<TImportResult>& results = output.Results;
    bool skipped = false;
    for (const TImportResult& r : results) {
      for (const std::string& note : r.Notes)
        std::cerr << EscapeControlCharacters(r.Driver + ": note: " + note) << '\n';
      std::cout << EscapeControlCharacters(ImportLine(r)) << '\n';
      skipped = skipped || r.Outcome == TImportOutcome::Skipped;
    }
    std::cout.flush();
    const bool any = std::any_of(results.begin(), results.end(),
                                 [](const TImportResult& r) { return r.Outcome != TImportOutcome::Skipped; });
    if (any) {
      const std::string input = output.Remembered ? "" : " --input " + ShellQuoted(output.Collection);
      std::cerr << EscapeControlCharacters("Convert them with: brisolt-cli convert" + input + " --catalogue " +
                                           ShellQuoted(request->CatalogueFile) + " --all --output OUTPUT-FOLDER")
                << '\n';
    }
    return skipped ? kExitFailed : kExitOk;
  };
}

}  // namespace brisolt::cli
