// brisolt-cli: converts MAME Game & Watch artwork into game files from the command line.
#include <iostream>

#include "cli/Commands.h"
#include "common/Allocator.h"
#include "common/DisplayText.h"
#include "common/Error.h"

namespace brisolt::cli {
namespace {

int Run(int argc, char** argv) {
  CLI::App app{"Brisolt: converts MAME Game & Watch artwork and ROMs into game files"};
  app.require_subcommand(1);
  app.set_version_flag("--version", std::string("brisolt-cli ") + BRISOLT_VERSION);
  const std::vector<std::pair<std::string, TCommand>> commands = {
      {"list", AddListCommand(app, argv[0])},
      {"convert", AddConvertCommand(app, argv[0])},
      {"preview", AddPreviewCommand(app, argv[0])},
      {"inspect", AddInspectCommand(app)},
      {"check", AddCheckCommand(app, argv[0])},
      {"import", AddImportCommand(app)},
      {"cache", AddCacheCommand(app)},
  };
  // A first word that is no option and no subcommand is a mistyped subcommand.
  if (argc > 1 && argv[1][0] != '-') {
    const std::string word = argv[1];
    bool known = false;
    std::string valid;
    for (const auto& entry : commands) {
      known = known || entry.first == word;
      valid += (valid.empty() ? "" : ", ") + entry.first;
    }
    if (!known) {
      std::cerr << "Unknown subcommand \"" << word << "\". Valid subcommands: " << valid << ".\n"
                << "Run with --help for more information.\n";
      return kExitUsage;
    }
  }
  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& e) {
    const int code = app.exit(e);
    return code == 0 ? kExitOk : kExitUsage;
  }
  for (const auto& [name, command] : commands) {
    if (app.got_subcommand(name)) return command();
  }
  return kExitUsage;
}

}  // namespace
}  // namespace brisolt::cli

int main(int argc, char** argv) {
  brisolt::TuneAllocatorForPictures();
  try {
    return brisolt::cli::Run(argc, argv);
  } catch (const brisolt::cli::UsageError& e) {
    std::cerr << brisolt::EscapeControlCharacters(e.what()) << '\n';
    return brisolt::cli::kExitUsage;
  } catch (const std::exception& e) {
    std::cerr << "ERROR => " << brisolt::cli::OneLine(e.what()) << '\n';
    return brisolt::cli::kExitFailed;
  }
}
