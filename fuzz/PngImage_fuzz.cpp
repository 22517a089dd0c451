// The PNG loader on arbitrary bytes; a picture it accepts is read pixel by
// pixel and, when small, written back.
#include <cstddef>
#include <cstdint>

#include "common/Error.h"
#include "common/PngImage.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  brisolt::TPngImage image;
  try {
    image.LoadFromMemory(Data, Size);
  } catch (const brisolt::Exception&) {
    return 0;
  }
  unsigned sum = 0;
  for (int y = 0; y < image.Height(); ++y)
    for (int x = 0; x < image.Width(); ++x) sum += image.Pixel(x, y).A;
  // Writing back is slow for large pictures; small ones cover the writer.
  if (image.Width() > 0 && image.Height() > 0 && image.Width() * image.Height() <= 65536) (void)image.SaveToMemory();
  return static_cast<int>(sum & 0);
}
