// The catalogue reader on arbitrary text: the game list and every game's
// definition, and a few names that are not sections. Text that is not UTF-8
// and values out of range are refused with the system's error; anything else
// escaping is a finding.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

#include "catalogue/Catalogue.h"
#include "common/Error.h"

namespace {

void LoadRefusingCleanly(const brisolt::TCatalogue& Catalogue, const std::string& Name) {
  brisolt::TMameGame game;
  try {
    Catalogue.LoadGame(Name, game);
  } catch (const brisolt::Exception&) {
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  std::optional<brisolt::TCatalogue> catalogue;
  try {
    catalogue.emplace(brisolt::TCatalogue::FromText(std::string_view(reinterpret_cast<const char*>(Data), Size)));
  } catch (const brisolt::Exception&) {
    return 0;
  }
  for (const brisolt::TGameListEntry& entry : catalogue->GameList()) LoadRefusingCleanly(*catalogue, entry.DriverName);
  for (const char* name : {"", "gnw_dkjr", "GNW_DKJR"}) LoadRefusingCleanly(*catalogue, name);
  return 0;
}
