// The game-file reader on arbitrary bytes: every rule checked, then the
// summary and the rendering of whatever it accepted.
#include <cstddef>
#include <cstdint>

#include "common/Error.h"
#include "common/PreviewCanvas.h"
#include "gamefile/GameFileReader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  brisolt::TGameFileReader reader;
  try {
    reader.LoadFromMemory(Data, Size);
  } catch (const brisolt::Exception&) {
    return 0;
  }
  (void)reader.Summary();
  brisolt::TPreviewCanvas canvas;
  reader.Render(canvas);
  return 0;
}
