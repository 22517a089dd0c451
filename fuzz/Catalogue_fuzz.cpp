// The catalogue reader on arbitrary text: the game list and every game's
// definition, and a few names that are not sections.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "catalogue/Catalogue.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  const brisolt::TCatalogue catalogue =
      brisolt::TCatalogue::FromText(std::string_view(reinterpret_cast<const char*>(Data), Size));
  for (const brisolt::TGameListEntry& entry : catalogue.GameList()) {
    brisolt::TMameGame game;
    catalogue.LoadGame(entry.DriverName, game);
  }
  for (const char* name : {"", "gnw_dkjr", "GNW_DKJR"}) {
    brisolt::TMameGame game;
    catalogue.LoadGame(name, game);
  }
  return 0;
}
