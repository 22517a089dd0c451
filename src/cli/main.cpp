// brisolt-cli: converts MAME Game & Watch artwork into game files from the command line.
#include <CLI/CLI.hpp>

#include <iostream>

int main(int argc, char** argv) {
  CLI::App app{"Brisolt: converts MAME Game & Watch artwork and ROMs into game files"};
  app.require_subcommand(1);
  app.add_subcommand("list", "List the games of the catalogue");
  CLI11_PARSE(app, argc, argv);
  return 0;
}
