#include "conversion/Conversion.h"

#include "common/Error.h"

namespace brisolt {

// The conversion pipeline is being assembled; until then both entry points
// refuse clearly instead of pretending to work.
void ConvertGame(const TConversionEnv&) { throw Exception("conversion not available in this build"); }
void RefreshPreview(const TConversionEnv&) { throw Exception("preview not available in this build"); }

}  // namespace brisolt
