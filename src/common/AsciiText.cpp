/*
 * Case folding here lowers only A to Z and leaves every other byte, UTF-8 bytes included, as it
 * is, so comparisons never depend on the locale. SplitRelativeName walks the name once and treats
 * both slash kinds as separators.
 */
#include "common/AsciiText.h"

#include <algorithm>

namespace brisolt {

char LowerAscii(char C) { return (C >= 'A' && C <= 'Z') ? static_cast<char>(C - 'A' + 'a') : C; }

std::string LowerAscii(std::string_view Text) {
  std::string lower(Text);
  for (char& c : lower) c = LowerAscii(c);
  return lower;
}

bool SameTextIgnoringCase(std::string_view A, std::string_view B) {
  return A.size() == B.size() &&
         std::equal(A.begin(), A.end(), B.begin(), [](char a, char b) { return LowerAscii(a) == LowerAscii(b); });
}

bool StartsWithIgnoringCase(std::string_view Text, std::string_view Prefix) {
  return Text.size() >= Prefix.size() && SameTextIgnoringCase(Text.substr(0, Prefix.size()), Prefix);
}

bool TLessIgnoringCase::operator()(std::string_view A, std::string_view B) const {
  return std::lexicographical_compare(A.begin(), A.end(), B.begin(), B.end(),
                                      [](char x, char y) { return LowerAscii(x) < LowerAscii(y); });
}

std::vector<std::string> SplitRelativeName(std::string_view Name, bool& Leaves) {
  const auto separator = [](char c) { return c == '\\' || c == '/'; };
  // A letter and colon at the start count as a drive even without a separator after them, as in
  // "C:x".
  const bool drive =
      Name.size() >= 2 && Name[1] == ':' && ((Name[0] >= 'A' && Name[0] <= 'Z') || (Name[0] >= 'a' && Name[0] <= 'z'));
  Leaves = (!Name.empty() && separator(Name.front())) || drive;
  std::vector<std::string> parts;
  std::string part;
  // Each part ends here: ".." sets Leaves but is still kept, so "a/../b" gives a, .., b with
  // Leaves true.
  const auto flush = [&] {
    if (part == "..") Leaves = true;
    if (!part.empty() && part != ".") parts.push_back(part);
    part.clear();
  };
  for (char c : Name) {
    if (separator(c)) {
      flush();
    } else {
      part += c;
    }
  }
  flush();
  return parts;
}

}  // namespace brisolt
