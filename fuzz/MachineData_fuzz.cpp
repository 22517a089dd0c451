// The DAT reader on arbitrary bytes, both forms and every encoding: only the
// reader's own error may escape, and every title it keeps is UTF-8 text
// without control characters.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>

#include "catalogue/CatalogueText.h"
#include "common/Error.h"
#include "mame/MachineData.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  brisolt::TMachineData data;
  try {
    std::istringstream in(std::string(reinterpret_cast<const char*>(Data), Size));
    data = brisolt::ReadMachineData(in, "fuzz.dat");
  } catch (const brisolt::Exception&) {
    return 0;
  }
  for (const auto& [name, machine] : data.Machines) {
    try {
      brisolt::CheckCatalogueText(machine.Title, "");
    } catch (const brisolt::Exception&) {
      std::abort();  // a title that is not UTF-8 text was kept
    }
    for (const char c : machine.Title) {
      if (static_cast<unsigned char>(c) < 0x20) std::abort();
    }
  }
  return 0;
}
