/*
 * Splits a gradient-removal text into items in one left-to-right scan, with the index i shared
 * between the loop and the skipBlanks lambda.
 */
#include "common/GradientParams.h"

namespace brisolt {

namespace {

bool IsBlankOrControl(char c) {
  const auto code = static_cast<unsigned char>(c);
  // Zero is excluded, so a NUL byte separates nothing and stays inside an unquoted item.
  return code >= 1 && code <= 32;
}

}  // namespace

std::vector<std::string> SplitGradientParams(std::string_view Params) {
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
      // A quoted item with no closing quote runs to the end of the text.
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
      // Only an item's first character decides quoting; a quote later in an unquoted item is kept
      // as an ordinary character.
      const size_t start = i;
      while (i < n && Params[i] != ';' && !IsBlankOrControl(Params[i])) ++i;
      item = std::string(Params.substr(start, i - start));
    }
    items.push_back(std::move(item));
    skipBlanks();
    // At most one semicolon is taken after an item, so "a;;b" gives "a", "", "b": the second
    // semicolon ends an empty unquoted item.
    if (i < n && Params[i] == ';') {
      // Only a semicolon that is the very last character adds the empty item: "a;" gives "a" and
      // "", but "a; " gives only "a".
      if (i + 1 == n) items.emplace_back();
      ++i;
      skipBlanks();
    }
  }
  return items;
}

}  // namespace brisolt
