// brisolt-cli: converts MAME Game & Watch artwork into game files from the command line.

#include <algorithm>
#include <cctype>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "cli/Commands.h"
#include "cli/Terminal.h"
#include "platform/Platform.h"
#include "common/DisplayText.h"
#include "common/Error.h"

namespace brisolt::cli {
namespace {

// The names of Command's options ("--output", "-q").
std::vector<std::string> OptionNames(const CLI::App& Command) {
  std::vector<std::string> names;
  for (const CLI::Option* option : Command.get_options()) {
    for (const std::string& name : option->get_lnames()) names.push_back("--" + name);
    for (const std::string& name : option->get_snames()) names.push_back("-" + name);
  }
  return names;
}

// What is wrong with the first option of Args that Command does not take,
// with the closest option it does take; empty when every option is known.
std::string UnknownOptionProblem(const CLI::App& App, const CLI::App& Command, const std::vector<std::string>& Args) {
  const std::vector<std::string> known = OptionNames(Command);
  for (const std::string& arg : Args) {
    if (arg == "--") break;
    if (arg.size() < 2 || arg[0] != '-' || std::isdigit(static_cast<unsigned char>(arg[1]))) continue;
    const std::string name = arg.substr(0, arg.find('='));
    if (name.size() > 2 && name[1] != '-') continue;  // several short flags in one word
    if (std::find(known.begin(), known.end(), name) != known.end()) continue;
    const std::string command = &Command == &App ? std::string("brisolt-cli") : Command.get_name();
    // An option of another subcommand is named as such.
    for (const CLI::App* other : App.get_subcommands([](const CLI::App*) { return true; })) {
      const std::vector<std::string> names = OptionNames(*other);
      if (other != &Command && std::find(names.begin(), names.end(), name) != names.end())
        return command + " does not take " + name + ".";
    }
    const std::string close = SuggestName(known, name);
    return "Unknown option " + name + (close.empty() ? "." : ": did you mean " + close + "?");
  }
  return "";
}

int Run(int argc, char** argv) {
  CLI::App app{"Brisolt: converts MAME Game & Watch artwork and ROMs into game files"};
  // Set before the subcommands are added, which take it over.
  app.formatter(std::make_shared<TWrappingFormatter>(TerminalWidth()));
  app.require_subcommand(1);
  app.set_version_flag("-V,-v,--version", std::string("brisolt-cli ") + BRISOLT_VERSION);
  const std::vector<std::pair<std::string, TCommand>> commands = {
      {"list", AddListCommand(app, argv[0])},
      {"convert", AddConvertCommand(app, argv[0])},
      {"preview", AddPreviewCommand(app, argv[0])},
      {"inspect", AddInspectCommand(app)},
      {"check", AddCheckCommand(app, argv[0])},
      {"import", AddImportCommand(app)},
      {"cache", AddCacheCommand(app)},
  };
  std::vector<std::string> names;
  for (const auto& entry : commands) names.push_back(entry.first);
  names.push_back("help");
  // "help [SUBCOMMAND]": the help of the program, or of one subcommand.
  std::string topic;
  app.add_subcommand("help", "Print the help of brisolt-cli, or of one subcommand")
      ->add_option("SUBCOMMAND", topic, "The subcommand to explain");
  // A first word that is no option and no subcommand is a mistyped subcommand;
  // so is the subcommand that help is asked about.
  const auto unknownSubcommand = [&](const std::string& Word) {
    std::string valid;
    for (const std::string& name : names) valid += (valid.empty() ? "" : ", ") + name;
    const std::string close = SuggestName(names, Word);
    std::cerr << "Unknown subcommand \"" << Word << "\"" << (close.empty() ? "" : ": did you mean " + close + "?")
              << " Valid subcommands: " << valid << ".\n"
              << "Run brisolt-cli help for more information.\n";
    return kExitUsage;
  };
  if (argc > 1 && argv[1][0] != '-' && std::find(names.begin(), names.end(), argv[1]) == names.end())
    return unknownSubcommand(argv[1]);
  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& e) {
    // An unknown option is told before anything else is missing, with the option meant.
    const bool help = e.get_exit_code() == static_cast<int>(CLI::ExitCodes::Success);
    const CLI::App* command = argc > 1 && argv[1][0] != '-' ? app.get_subcommand(argv[1]) : &app;
    const std::string problem =
        help ? std::string() : UnknownOptionProblem(app, *command, std::vector<std::string>(argv + 1, argv + argc));
    if (!problem.empty()) {
      std::cerr << problem << "\nRun " << (command == &app ? "brisolt-cli" : "brisolt-cli " + command->get_name())
                << " --help for its options.\n";
      return kExitUsage;
    }
    const int code = app.exit(e);
    return code == 0 ? kExitOk : kExitUsage;
  }
  // "help [SUBCOMMAND]" answers as "[SUBCOMMAND] --help" does.
  if (app.got_subcommand("help")) {
    if (!topic.empty() && std::find(names.begin(), names.end(), topic) == names.end())
      return unknownSubcommand(topic);
    std::string program = argv[0];
    std::string option = "--help";
    std::vector<char*> asked = {program.data()};
    if (!topic.empty()) asked.push_back(topic.data());
    asked.push_back(option.data());
    return Run(static_cast<int>(asked.size()), asked.data());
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
    // A usage error may list several lines (the catalogues of a folder).
    std::istringstream lines(e.what());
    for (std::string line; std::getline(lines, line);) std::cerr << brisolt::EscapeControlCharacters(line) << '\n';
    return brisolt::cli::kExitUsage;
  } catch (const std::exception& e) {
    std::cerr << brisolt::cli::Painted("ERROR => " + brisolt::cli::OneLine(e.what()),
                                       brisolt::cli::ColourWanted(brisolt::TStandardStream::Error))
              << '\n';
    return brisolt::cli::kExitFailed;
  }
}
