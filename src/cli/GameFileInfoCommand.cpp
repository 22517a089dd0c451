// inspect: reads a game file, checks every rule of the format, prints its
// summary and optionally renders the emulator's screen with every segment lit.
#include <iostream>

#include <sstream>

#include "cli/Commands.h"
#include "common/DisplayText.h"
#include "common/PreviewCanvas.h"
#include "gamefile/GameFileReader.h"

namespace brisolt::cli {

TCommand AddInspectCommand(CLI::App& App) {
  auto* cmd = App.add_subcommand("inspect", "Check a game file and print what it holds");
  auto file = std::make_shared<std::string>();
  auto render = std::make_shared<std::string>();
  cmd->add_option("file", *file, "Game file (.bin)")->required();
  cmd->add_option("--render", *render, "Also write the screen with every segment lit as PNG");
  return [file, render]() {
    TGameFileReader reader;
    reader.LoadFromFile(*file);
    // The summary ends with the reader's warnings; each line is shown safely.
    std::istringstream summary(reader.Summary());
    for (std::string line; std::getline(summary, line);) std::cout << EscapeControlCharacters(line) << '\n';
    if (!render->empty()) {
      TPreviewCanvas canvas;
      reader.Render(canvas);
      canvas.SaveToPngFile(*render);
    }
    return kExitOk;
  };
}

}  // namespace brisolt::cli
