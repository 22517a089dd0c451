// import: builds catalogue sections from a MAME folder's ROM and artwork sets,
// or from ROM and artwork folders given apart (--roms, --artwork: ";"-separated
// lists, as MAME's rompath and artpath), or, with neither, from the folders
// the user's MAME uses (mame/UserMame.h). Without --dat the installed MAME is
// asked about the drivers found (mame/InstalledMame.h). A progress line on a
// terminal while it looks through the sets; Ctrl-C aborts without writing.
// One line per driver on standard output ("imported", "kept", "skipped:
// <reason>"); notes, where titles and CRCs came from, and the summary line
// on standard error, then, when the catalogue holds any of the drivers, the
// command that converts them, as it runs when pasted (without --input when the
// catalogue remembers its collection; into the default output folder); exit 1
// when any driver was skipped, 2 for a usage error or a folder that is not there.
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
#include "mame/InstalledMame.h"
#include "mame/SetFiles.h"
#include "mame/UserMame.h"
#include "platform/Platform.h"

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
  cmd->add_option("--dat", request->DatFile,
                  "DAT or MAME -listxml file giving titles, CRCs and screen sizes (without it: the installed MAME)");
  cmd->add_flag("--replace", request->Replace, "Replace sections the catalogue already has");
  cmd->add_option("--view-plain", request->Views.Plain, "Name (or its start, or a part) of the view without the unit");
  cmd->add_option("--view-unit", request->Views.Unit, "Name (or its start, or a part) of the view with the unit");
  return [request, roms, artwork]() {
    request->RomFolders = SplitFolderList(*roms);
    request->ArtworkFolders = SplitFolderList(*artwork);
    const bool noFolders = request->InputFolder.empty() && request->RomFolders.empty() && request->ArtworkFolders.empty();
    if (noFolders) {
      // The folders the user's MAME uses.
      const std::string home = HomeFolder();
      const TUserMameFolders found = FindUserMameFolders(home, MameIniFolders(home));
      if (found.RomFolders.empty() || found.ArtworkFolders.empty()) {
        const std::string where = found.From == "the default folders"
                                      ? "~/mame/roms and ~/mame/artwork (no mame.ini was found)"
                                      : "the rompath and artpath of " + found.From;
        throw UsageError("Give --input FOLDER, or both --roms and --artwork: no MAME folders with sets were found in " +
                         where + ".");
      }
      request->RomFolders = found.RomFolders;
      request->ArtworkFolders = found.ArtworkFolders;
      std::string list;
      for (const auto* folders : {&found.RomFolders, &found.ArtworkFolders}) {
        for (const std::string& f : *folders) list += (list.empty() ? "" : ", ") + f;
      }
      std::cerr << EscapeControlCharacters("MAME folders from " + found.From + ": " + list) << '\n';
    } else if (request->InputFolder.empty() && (request->RomFolders.empty() || request->ArtworkFolders.empty())) {
      throw UsageError("Give --input FOLDER, or both --roms and --artwork.");
    }
    // A folder that is not there is a usage error, as for every subcommand.
    if (!request->InputFolder.empty()) CheckInputFolder(request->InputFolder);
    for (const std::vector<std::string>* list : {&request->RomFolders, &request->ArtworkFolders})
      for (const std::string& folder : *list) CheckFolder(folder);
    if (request->DatFile.empty()) request->MameProgram = FindMameProgram();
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
    if (!output.MameNote.empty()) {
      std::cerr << EscapeControlCharacters("MAME was not used: " + output.MameNote) << '\n';
    }
    for (const TImportResult& r : results) {
      for (const std::string& note : r.Notes)
        std::cerr << EscapeControlCharacters(r.Driver + ": note: " + note) << '\n';
      if (!r.Sources.empty()) std::cerr << EscapeControlCharacters(r.Driver + ": data: " + r.Sources) << '\n';
      std::cerr.flush();
      std::cout << EscapeControlCharacters(ImportLine(r)) << '\n';
      std::cout.flush();
      skipped = skipped || r.Outcome == TImportOutcome::Skipped;
    }
    std::cerr << EscapeControlCharacters(ImportSummary(output)) << '\n';
    const bool any = std::any_of(results.begin(), results.end(),
                                 [](const TImportResult& r) { return r.Outcome != TImportOutcome::Skipped; });
    if (any) {
      const std::string input = output.Remembered ? "" : " --input " + ShellQuoted(output.Collection);
      std::cerr << EscapeControlCharacters("Convert them with: brisolt-cli convert" + input + " --catalogue " +
                                           ShellQuoted(request->CatalogueFile) + " --all --output " +
                                           ShellQuoted(TLocations().OutputFolder()))
                << '\n';
    }
    return skipped ? kExitFailed : kExitOk;
  };
}

}  // namespace brisolt::cli
