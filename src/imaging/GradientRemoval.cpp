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

bool IsBlankOrControl(char c) {
  const auto code = static_cast<unsigned char>(c);
  return code >= 1 && code <= 32;
}

// A whole number in decimal notation, optionally signed, within 32 bits.
int ToInteger(const std::string& Item) {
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
  if (!valid || Item.size() != std::char_traits<char>::length(text))
    throw Exception("'" + Item + "' is not a valid integer value");
  return static_cast<int>(value);
}

}  // namespace

std::vector<std::string> SplitGradientParams(const std::string& Params) {
  std::vector<std::string> items;
  const size_t n = Params.size();
  size_t i = 0;
  auto skipBlanks = [&] {
    while (i < n && IsBlankOrControl(Params[i])) ++i;
  };
  skipBlanks();
  while (i < n) {
    std::string item;
    if (Params[i] == '"') {
      ++i;
      while (i < n) {
        if (Params[i] == '"') {
          if (i + 1 < n && Params[i + 1] == '"') {
            item += '"';
            i += 2;
            continue;
          }
          ++i;
          break;
        }
        item += Params[i++];
      }
    } else {
      const size_t start = i;
      while (i < n && Params[i] != ';' && !IsBlankOrControl(Params[i])) ++i;
      item = Params.substr(start, i - start);
    }
    items.push_back(std::move(item));
    skipBlanks();
    if (i < n && Params[i] == ';') {
      if (i + 1 == n) items.emplace_back();
      ++i;
      skipBlanks();
    }
  }
  return items;
}

void RemoveGradient(TMagickWand& Wand, const std::string& Params) {
  TPixelWand target;
  TPixelWand fill;
  const std::vector<std::string> items = SplitGradientParams(Params);
  for (size_t group = 0; group + 3 <= items.size(); group += 3) {
    target.SetColor(items[group]);
    fill.SetColor(items[group + 1]);
    const double fuzz = ToInteger(items[group + 2]);
    Wand.OpaquePaintImage(target, fill, fuzz, 0);
  }
}

}  // namespace brisolt
