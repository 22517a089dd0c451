// Rules for the catalogue's values.
#include "catalogue/CatalogueValues.h"

#include <charconv>

#include "common/GradientParams.h"

namespace brisolt {

namespace {

bool IsHexDigit(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }
bool IsLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// A fuzz: a whole decimal number (optional sign) from 0 to kMaxFuzz.
bool IsFuzzText(std::string_view Text) {
  // A minus sign followed only by zeros, as in "-0" or "-000", counts as zero; any other negative
  // text is refused, and a plus sign is dropped because std::from_chars does not take one.
  if (!Text.empty() && (Text.front() == '+' || Text.front() == '-')) {
    if (Text.size() > 1 && Text.front() == '-' && Text.find_first_not_of('0', 1) == std::string_view::npos)
      return true;  // "-0"
    if (Text.front() == '-') return false;
    Text.remove_prefix(1);
  }
  // A lone sign leaves nothing here and is refused.
  if (Text.empty()) return false;
  for (char c : Text)
    if (!IsDigit(c)) return false;
  int64_t value = 0;
  // std::from_chars reports out of range for digits past int64_t, so a long run of digits fails
  // instead of wrapping. "65536" parses but exceeds kMaxFuzz.
  const auto [end, ec] = std::from_chars(Text.data(), Text.data() + Text.size(), value);
  return ec == std::errc() && end == Text.data() + Text.size() && value <= kMaxFuzz;
}

}  // namespace

Exception ValueOutOfRange(const std::string& Where, const std::string& Allowed) {
  // With Where "[gnw_x] 005=7" and Allowed "0, 1 or 2", the detail reads "[gnw_x] 005=7: allowed
  // 0, 1 or 2" after the headline and the break.
  return Exception(std::string(kValueOutOfRange) + kMessageBreak + Where + ": allowed " + Allowed);
}

bool IsColourText(std::string_view Text) {
  if (Text.empty()) return false;
  if (Text.front() == '#') {
    const std::string_view digits = Text.substr(1);
    for (char c : digits)
      if (!IsHexDigit(c)) return false;
    // A bare "#" has zero digits and lands in the default case, as does "#12345" with five.
    switch (digits.size()) {
      case 3:
      case 4:
      case 6:
      case 8:
      case 9:
      case 12:
      case 16:
        return true;
      default:
        return false;
    }
  }
  // Names and functions both must start with a letter, so "50gray" is refused.
  if (!IsLetter(Text.front())) return false;
  const size_t open = Text.find('(');
  if (open == std::string_view::npos) {
    for (char c : Text)
      if (!IsLetter(c) && !IsDigit(c)) return false;
    return true;
  }
  // A function: letters (and hyphens, as in "icc-color"), then arguments in
  // one pair of parentheses that ends the text.
  for (char c : Text.substr(0, open))
    if (!IsLetter(c) && c != '-') return false;
  // The text must end in ")" with at least one character between the parentheses: "rgb()" is
  // refused, and "rgb(1)" passes.
  if (Text.back() != ')' || Text.size() < open + 3) return false;
  // Only the arguments, without the outer parentheses, are scanned. A nested pair, as in
  // "f(1,(2))", or a control character refuses the text.
  for (char c : Text.substr(open + 1, Text.size() - open - 2)) {
    if (c == '(' || c == ')' || (static_cast<unsigned char>(c) < 32)) return false;
  }
  return true;
}

TGradientProblem GradientParamsProblem(std::string_view Params) {
  const std::vector<std::string> items = SplitGradientParams(Params);
  // Items go in whole groups of three. With seven items the groups start at 0 and 3, and the
  // seventh item is never checked.
  for (size_t group = 0; group + 3 <= items.size(); group += 3) {
    for (size_t k = 0; k < 3; ++k) {
      const std::string& item = items[group + k];
      const bool fuzz = k == 2;
      if (fuzz ? IsFuzzText(item) : IsColourText(item)) continue;
      // Item numbers count from 1: the fuzz of the second group (group 3, k 2) is reported as
      // "item 6".
      return {"item " + std::to_string(group + k + 1) + " \"" + item + "\"",
              fuzz ? "as every third item a fuzz: a whole number from 0 to 65535"
                   : "as the first and second item of each group a colour: #RGB, #RRGGBB (3, 4, 6, 8, 9, 12 or 16 "
                     "hex digits), a function such as rgb(58, 60, 72) (in double quotes when it holds blanks) or "
                     "a colour name"};
    }
  }
  // An empty Item tells the caller that every group passed.
  return {};
}

}  // namespace brisolt
