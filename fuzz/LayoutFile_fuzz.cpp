// The MAME layout reader on arbitrary text: every view resolved, with its
// warnings; only the reader's own error may escape.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "common/Error.h"
#include "mame/LayoutFile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  try {
    const brisolt::TLayout layout =
        brisolt::ReadLayout(std::string_view(reinterpret_cast<const char*>(Data), Size), "fuzz.lay");
    size_t items = 0;
    for (const brisolt::TLayView& view : layout.Views) items += view.Items.size();
    return static_cast<int>(items & 0);
  } catch (const brisolt::Exception&) {
    return 0;
  }
}
