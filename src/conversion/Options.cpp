#include "conversion/Options.h"

#include "common/Error.h"

namespace brisolt {

int GetColorsLayer1(const TOptions& Options) {
  switch (Options.ColorsLayer1) {
    case 0: return 32768;
    case 1: return 256;
    default: throw Exception("colors layer 1 error");
  }
}

int GetColorsLayer2(const TOptions& Options) {
  switch (Options.ColorsLayer2) {
    case 0: return 16;
    case 1: return 8;
    case 2: return 4;
    case 3: return 2;
    default: throw Exception("colors layer 2 error");
  }
}

}  // namespace brisolt
