// The subcommands of brisolt-cli. Each adds its options to the parser and
// returns the action that runs it; the action returns the exit code.
#pragma once

#include "cli/CliCommon.h"

namespace brisolt::cli {

TCommand AddListCommand(CLI::App& App, const char* Argv0);
TCommand AddConvertCommand(CLI::App& App, const char* Argv0);
TCommand AddPreviewCommand(CLI::App& App, const char* Argv0);
TCommand AddInspectCommand(CLI::App& App);
TCommand AddCheckCommand(CLI::App& App, const char* Argv0);
TCommand AddImportCommand(CLI::App& App);
TCommand AddCacheCommand(CLI::App& App);

}  // namespace brisolt::cli
