/*
 * Turns two options into checked values and throws the catalogue's error text when an option lies
 * outside what the code accepts.
 */
#include "conversion/Options.h"

#include "common/Error.h"

namespace brisolt {

int PictureColourCount(const TOptions& Options) {
  switch (Options.PictureColours) {
    case TPictureColours::Colours32K:
      return 32768;
    case TPictureColours::Colours256:
      return 256;
  }
  // Reached only when PictureColours holds a value outside the enumeration.
  throw Exception("colors layer 1 error");
}

int CheckedSegmentBits(const TOptions& Options) {
  if (Options.SegmentBits < 1 || Options.SegmentBits > 4) throw Exception("colors layer 2 error");
  return Options.SegmentBits;
}

}  // namespace brisolt
