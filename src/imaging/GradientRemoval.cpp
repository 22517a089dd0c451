// Gradient removal through opaque painting.
#include "imaging/GradientRemoval.h"

#include <cerrno>
#include <climits>
#include <cstdlib>

#include "common/Error.h"
#include "imaging/MagickWand.h"
#include "imaging/PixelWand.h"

namespace brisolt {
namespace {

// A whole number in decimal notation, optionally signed, within 32 bits.
int ToInteger(const std::string& Item) {
  // Requires at least one digit after an optional sign and nothing else. strtoll then reads the
  // number, which must fit an int.
  const char* text = Item.c_str();
  const char* digits = (*text == '+' || *text == '-') ? text + 1 : text;
  bool valid = *digits != '\0';
  for (const char* p = digits; *p; ++p)
    if (*p < '0' || *p > '9') valid = false;
  long long value = 0;
  if (valid) {
    errno = 0;
    value = std::strtoll(text, nullptr, 10);
    valid = errno == 0 && value >= INT_MIN && value <= INT_MAX;
  }
  // The size check rejects items with an embedded NUL, where c_str would stop early. "+7" gives 7;
  // "-", "1.5" and " 3" throw.
  if (!valid || Item.size() != std::char_traits<char>::length(text))
    throw Exception("'" + Item + "' is not a valid integer value");
  return static_cast<int>(value);
}

}  // namespace

void RemoveGradient(TMagickWand& Wand, const std::string& Params) {
  TPixelWand target;
  TPixelWand fill;
  const std::vector<std::string> items = SplitGradientParams(Params);
  // group + 3 ≤ size leaves out one or two trailing items.
  for (size_t group = 0; group + 3 <= items.size(); group += 3) {
    target.SetColor(items[group]);
    fill.SetColor(items[group + 1]);
    // A bad fuzz throws after this group's colours are set but before it paints.
    const double fuzz = ToInteger(items[group + 2]);
    Wand.OpaquePaintImage(target, fill, fuzz, 0);
  }
}

}  // namespace brisolt
