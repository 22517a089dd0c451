// MAME layout reader over pugixml.
#include "common/AsciiText.h"
#include "mame/LayoutFile.h"

#include <pugixml.hpp>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <iomanip>
#include <numeric>
#include <optional>
#include <set>
#include <sstream>

#include "common/Error.h"

namespace brisolt {

namespace {

// ---------------------------------------------------------------------------
// Numbers

bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// Strips the same four white-space characters as IsSpace from both ends. Attribute numbers and
// image data are trimmed this way.
std::string_view Trim(std::string_view s) {
  while (!s.empty() && IsSpace(s.front())) s.remove_prefix(1);
  while (!s.empty() && IsSpace(s.back())) s.remove_suffix(1);
  return s;
}

bool StartsWithNoCase(std::string_view s, std::string_view prefix) { return StartsWithIgnoringCase(s, prefix); }

// An integer: optional "#", sign and decimal digits, or "$"/"0x" and hex digits.
std::optional<int64_t> ParseInteger(std::string_view s) {
  s = Trim(s);
  int base = 10;
  bool hex = false;
  // "$" and "0x" (any case) select hex, and then no sign is taken. "#" only marks decimal, so
  // "#-5" gives -5.
  if (!s.empty() && s.front() == '$') {
    s.remove_prefix(1);
    hex = true;
  } else if (StartsWithNoCase(s, "0x")) {
    s.remove_prefix(2);
    hex = true;
  } else if (!s.empty() && s.front() == '#') {
    s.remove_prefix(1);
  }
  if (hex) base = 16;
  bool negative = false;
  if (!hex && !s.empty() && (s.front() == '+' || s.front() == '-')) {
    negative = s.front() == '-';
    s.remove_prefix(1);
  }
  if (s.empty()) return std::nullopt;
  uint64_t value = 0;
  // The whole rest must be digits, so "12px" fails. from_chars into an unsigned type rejects a
  // sign and anything above the uint64 range.
  const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), value, base);
  if (ec != std::errc() || end != s.data() + s.size()) return std::nullopt;
  // Values above INT64_MAX keep their bit pattern: "$FFFFFFFFFFFFFFFF" gives -1.
  const int64_t result = static_cast<int64_t>(value);
  return negative ? -result : result;
}

// A floating-point number in the "C" locale; no integer prefixes.
std::optional<double> ParseFloat(std::string_view s) {
  // A '+' is removed because from_chars does not take it. from_chars ignores the locale, so "1,5"
  // fails at the comma. "inf" and "nan" parse but are refused by isfinite.
  s = Trim(s);
  if (!s.empty() && s.front() == '+') s.remove_prefix(1);
  if (s.empty()) return std::nullopt;
  double value = 0;
  const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), value);
  if (ec != std::errc() || end != s.data() + s.size() || !std::isfinite(value)) return std::nullopt;
  return value;
}

// A number that may be an integer or a float (generator parameters): integer
// prefixes make it an integer; a point or an exponent a float.
struct TNumber {
  bool IsFloat = false;
  int64_t I = 0;
  double F = 0;

  double AsFloat() const { return IsFloat ? F : static_cast<double>(I); }
  // A float value is truncated toward zero: 2.7 gives 2 and -2.7 gives -2.
  int64_t AsInteger() const { return IsFloat ? static_cast<int64_t>(F) : I; }
  std::string Text() const {
    if (!IsFloat) return std::to_string(I);
    std::ostringstream out;
    out.imbue(std::locale::classic());
    // The stream's default precision is six significant digits, so 1e20 prints as "1e+20" and 0.1
    // + 0.2 prints as "0.3".
    out << F;  // the default format, like printf's %g
    return out.str();
  }
};

// The prefix test comes first, so "0x1E" stays a hex integer despite its 'E'. "1e3" is the float
// 1000, and "#1.5" fails because the integer parse stops at the point.
std::optional<TNumber> ParseNumber(std::string_view s) {
  const std::string_view t = Trim(s);
  const bool prefixed = !t.empty() && (t.front() == '#' || t.front() == '$' || StartsWithNoCase(t, "0x"));
  if (!prefixed && t.find_first_of(".eE") != std::string_view::npos) {
    if (const auto f = ParseFloat(t)) return TNumber{true, 0, *f};
    return std::nullopt;
  }
  if (const auto i = ParseInteger(t)) return TNumber{false, *i, 0};
  return std::nullopt;
}

// ---------------------------------------------------------------------------
// Parameter scopes

class TScopes {
 public:
  // Push and Pop bracket a scope. Set writes only to the innermost scope, so an inner definition
  // shadows an outer one without changing it.
  void Push() { FScopes.emplace_back(); }
  void Pop() { FScopes.pop_back(); }
  void Set(const std::string& Name, std::string Value) { FScopes.back()[Name] = std::move(Value); }
  // Searches from the innermost scope outward and returns the first match. The pointer lasts only
  // until that scope is popped or written again.
  const std::string* Find(std::string_view Name) const {
    for (auto it = FScopes.rbegin(); it != FScopes.rend(); ++it) {
      const auto found = it->find(std::string(Name));
      if (found != it->end()) return &found->second;
    }
    return nullptr;
  }
  // Saves and restores the whole stack: a group instance's scope hangs below
  // the scope where it is instantiated.
  std::vector<std::map<std::string, std::string>> FScopes;
};

// Parameter names are ASCII letters, digits and '_'. Substitute, ValueParam and Repeat all check
// names against this set.
bool IsParamNameChar(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
}

// ---------------------------------------------------------------------------
// Rectangles and orientation

TLayRect Union(const TLayRect& a, const TLayRect& b) {
  // The smallest rectangle holding both: (0,0,1,1) and (2,3,1,1) give (0,0,3,4).
  const double x0 = std::min(a.X, b.X), y0 = std::min(a.Y, b.Y);
  const double x1 = std::max(a.Right(), b.Right()), y1 = std::max(a.Bottom(), b.Bottom());
  return {x0, y0, x1 - x0, y1 - y0};
}

struct TOrientation {
  int Rotate = 0;  // 0, 90, 180, 270 clockwise
  bool SwapXY = false, FlipX = false, FlipY = false;

  bool Identity() const { return Rotate == 0 && !SwapXY && !FlipX && !FlipY; }
  // A quarter turn and swapxy each exchange width and height, so together they cancel: rotate 90
  // with swapxy keeps the axes.
  bool SwapsAxes() const { return (Rotate == 90 || Rotate == 270) != SwapXY; }
  // Each of swapxy, flipx and flipy is one reflection, and an odd count leaves a mirror image.
  // Rotation never mirrors.
  bool Mirrors() const { return ((SwapXY ? 1 : 0) + (FlipX ? 1 : 0) + (FlipY ? 1 : 0)) % 2 == 1; }
};

// A rectangle of the unit square turned by an orientation (rotation first,
// then the mirrorings), still within the unit square.
TLayRect Orient(const TLayRect& r, const TOrientation& o) {
  // Works on the edges u0..u1 and v0..v1. set sorts each pair again after every step, because
  // turning or flipping can swap which edge is lower.
  double u0 = r.X, v0 = r.Y, u1 = r.Right(), v1 = r.Bottom();
  auto set = [&](double a0, double b0, double a1, double b1) {
    u0 = std::min(a0, a1);
    u1 = std::max(a0, a1);
    v0 = std::min(b0, b1);
    v1 = std::max(b0, b1);
  };
  switch (o.Rotate) {
    case 90:
      set(1 - v0, u0, 1 - v1, u1);
      break;
    case 180:
      set(1 - u0, 1 - v0, 1 - u1, 1 - v1);
      break;
    case 270:
      set(v0, 1 - u0, v1, 1 - u1);
      break;
    default:
      break;
  }
  // The mirrorings follow the rotation, in the order swapxy, flipx, flipy.
  if (o.SwapXY) set(v0, u0, v1, u1);
  if (o.FlipX) set(1 - u0, v0, 1 - u1, v1);
  if (o.FlipY) set(u0, 1 - v0, u1, 1 - v1);
  return {u0, v0, u1 - u0, v1 - v0};
}

// ---------------------------------------------------------------------------
// The reader

class TReader {
 public:
  TReader(std::string_view Text, const std::string& FileName, const TLayMachine& Machine)
      : FText(Text), FFile(FileName), FMachine(Machine) {
    for (size_t i = 0; i < Text.size(); ++i) {
      if (Text[i] == '\n') FLineStarts.push_back(i + 1);
    }
  }

  TLayout Read() {
    pugi::xml_document doc;
    // Comments are kept as nodes, so every loop over children skips nodes that are not elements.
    // Offsets from pugixml are byte offsets into FText, which LineOf turns into lines.
    const pugi::xml_parse_result parsed =
        doc.load_buffer(FText.data(), FText.size(), pugi::parse_default | pugi::parse_comments);
    if (!parsed) Fail(LineOf(parsed.offset), parsed.description());
    const pugi::xml_node root = doc.document_element();
    if (std::strcmp(root.name(), "mamelayout") != 0) Fail(LineOf(root.offset_debug()), "the root is not <mamelayout>");
    // A version other than "2" only warns, and a missing version is accepted silently.
    if (root.attribute("version") && std::strcmp(root.attribute("version").value(), "2") != 0) {
      Warn(root, std::string("layout version ") + root.attribute("version").value() + " read as version 2");
    }
    // The outermost scope holds the machine parameters and the layout-level params, and every view
    // reads below it.
    FScopes.Push();
    // The machine parameters go first and share one scope with the layout's params, so a layout
    // param of the same name replaces them. All definitions are read before any view, so a view
    // may use an element or group defined later in the file.
    DefineMachineParameters();
    ReadDefinitions(root, 0);
    for (const pugi::xml_node& view : root.children("view")) ReadView(view);
    FScopes.Pop();
    return std::move(FResult);
  }

 private:
  [[noreturn]] void Fail(int Line, const std::string& What) const {
    throw Exception("Layout file cannot be read." + std::string(kMessageBreak) + FFile + ":" + std::to_string(Line) +
                    ": " + What);
  }

  int LineOf(ptrdiff_t Offset) const {
    if (Offset < 0) return 0;
    return static_cast<int>(std::upper_bound(FLineStarts.begin(), FLineStarts.end(), static_cast<size_t>(Offset)) -
                            FLineStarts.begin()) +
           1;
  }
  int LineOf(const pugi::xml_node& Node) const { return LineOf(Node.offset_debug()); }

  void Warn(const pugi::xml_node& Node, const std::string& What) {
    // Warnings are collected in the result with file and line; only Fail throws.
    FResult.Warnings.push_back(FFile + ":" + std::to_string(LineOf(Node)) + ": " + What);
  }

  // Spends one unit of the file's work budget; false (with one warning) once spent.
  bool Spend(const pugi::xml_node& Node) {
    // One budget counts repeat iterations, items and group instances across the whole file. Once
    // it is spent, each caller stops its own loop and a single warning is given.
    if (FWork >= kLayMaxWork) {
      if (!FWorkWarned) Warn(Node, "layout too large: the rest is skipped");
      FWorkWarned = true;
      return false;
    }
    ++FWork;
    return true;
  }

  // The parameters MAME defines at layout scope for the machine. A screen's
  // aspect ratios are its size as a reduced fraction: the pixels of an LCD
  // or SVG screen are square.
  void DefineMachineParameters() {
    FScopes.Set("devicetag", ":");
    FScopes.Set("devicebasetag", "root");
    if (!FMachine.ShortName.empty()) FScopes.Set("deviceshortname", FMachine.ShortName);
    if (!FMachine.Description.empty()) FScopes.Set("devicename", FMachine.Description);
    // Screen i gets scr<i>width, scr<i>height and aspects reduced by their gcd: 160 by 120 has gcd
    // 40 and gives 4:3. Native and physical aspects are the same. A screen without a positive size
    // defines nothing, so its ~scr<i>...~ text stays as written.
    for (size_t i = 0; i < FMachine.Screens.size(); ++i) {
      const TLayMachine::TScreenSize& size = FMachine.Screens[i];
      if (size.Width <= 0 || size.Height <= 0) continue;
      const std::string scr = "scr" + std::to_string(i);
      const int divisor = std::gcd(size.Width, size.Height);
      FScopes.Set(scr + "width", std::to_string(size.Width));
      FScopes.Set(scr + "height", std::to_string(size.Height));
      for (const char* kind : {"native", "physical"}) {
        FScopes.Set(scr + kind + "xaspect", std::to_string(size.Width / divisor));
        FScopes.Set(scr + kind + "yaspect", std::to_string(size.Height / divisor));
      }
    }
  }

  // An attribute with ~name~ parameters substituted (no substitution for
  // undefined names); empty when missing.
  std::string Attr(const pugi::xml_node& Node, const char* Name) {
    const pugi::xml_attribute a = Node.attribute(Name);
    // A missing and an empty attribute both give an empty string; Has tells them apart.
    return a ? Substitute(Node, a.value()) : std::string();
  }
  bool Has(const pugi::xml_node& Node, const char* Name) const { return static_cast<bool>(Node.attribute(Name)); }

  // Only a ~name~ whose name is valid and defined is replaced; otherwise one '~' is kept and
  // scanning resumes just after it. With b defined and a not, "~a~b~" gives "~a" and then the
  // value of b. Values put in are not scanned again.
  std::string Substitute(const pugi::xml_node& Node, std::string_view Text) {
    std::string out;
    size_t i = 0;
    while (i < Text.size()) {
      const size_t open = Text.find('~', i);
      if (open == std::string_view::npos) {
        out.append(Text.substr(i));
        break;
      }
      out.append(Text.substr(i, open - i));
      const size_t close = Text.find('~', open + 1);
      const std::string_view name =
          close == std::string_view::npos ? std::string_view() : Text.substr(open + 1, close - open - 1);
      const std::string* value = nullptr;
      if (!name.empty() && std::all_of(name.begin(), name.end(), IsParamNameChar)) value = FScopes.Find(name);
      if (value != nullptr) {
        out.append(*value);
        i = close + 1;
      } else {
        out.push_back('~');
        i = open + 1;
      }
      // Checked after each step, so the text is cut at kLayMaxTextSize with one warning and the
      // rest of the attribute is dropped.
      if (out.size() > kLayMaxTextSize) {
        Warn(Node, "attribute text too long after parameter substitution: cut short");
        out.resize(kLayMaxTextSize);
        break;
      }
    }
    return out;
  }

  std::optional<double> FloatAttr(const pugi::xml_node& Node, const char* Name, double Default) {
    // A missing attribute gives Default. A present but bad one gives nullopt with a warning, and
    // the caller then drops the whole bounds instead of using the default.
    if (!Has(Node, Name)) return Default;
    const std::string text = Attr(Node, Name);
    const auto value = ParseFloat(text);
    if (!value) Warn(Node, std::string("<") + Node.name() + "> " + Name + "=\"" + text + "\" is not a number");
    return value;
  }

  // The bounds of Node at State: its "bounds" child, or, when several carry
  // a "state", the one for State, interpolated between the two nearest. An
  // unusable one gives nullopt with a warning; so does no bounds child.
  std::optional<TLayRect> BoundsOf(const pugi::xml_node& Node, int64_t State = 0) {
    // Only bounds with a usable state take part in interpolation. The first bounds child is kept
    // for the case where fewer than two of them carry a state.
    std::vector<std::pair<int64_t, pugi::xml_node>> keyed;
    pugi::xml_node first;
    for (const pugi::xml_node& b : Node.children("bounds")) {
      if (!first) first = b;
      if (!Has(b, "state")) continue;
      const auto s = ParseInteger(Attr(b, "state"));
      if (!s || *s < 0) {
        Warn(b, "bounds state=\"" + Attr(b, "state") + "\" is not a non-negative integer: ignored");
        continue;
      }
      keyed.emplace_back(*s, b);
    }
    if (!first) return std::nullopt;
    // With fewer than two stated bounds, the single stated one is used, else the first bounds
    // child; any other children are ignored.
    if (keyed.size() < 2) return ReadBounds(keyed.empty() ? first : keyed.front().second);
    // The stable sort keeps file order among equal states. A State outside the range clamps to the
    // nearest end.
    std::stable_sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    if (State <= keyed.front().first) return ReadBounds(keyed.front().second);
    if (State >= keyed.back().first) return ReadBounds(keyed.back().second);
    size_t upper = 1;
    while (keyed[upper].first < State) ++upper;
    const auto lo = ReadBounds(keyed[upper - 1].second), hi = ReadBounds(keyed[upper].second);
    if (!lo || !hi) return std::nullopt;
    const double t = static_cast<double>(State - keyed[upper - 1].first) /
                     static_cast<double>(keyed[upper].first - keyed[upper - 1].first);
    auto mix = [t](double a, double b) { return a + (b - a) * t; };
    return TLayRect{mix(lo->X, hi->X), mix(lo->Y, hi->Y), mix(lo->W, hi->W), mix(lo->H, hi->H)};
  }

  // One axis of a bounds element: Low/High edges ("left"/"right"), else
  // Centre and Size ("xc"/"width"), else Start and Size ("x"/"width").
  // Returns the start and the size.
  std::optional<std::pair<double, double>> ReadAxis(const pugi::xml_node& b, const char* Low, const char* High,
                                                    const char* Centre, const char* Start, const char* Size) {
    // With a low edge, the high edge defaults to 1 and a centre or start is ignored. High equal to
    // low gives a size of 0, which is allowed.
    if (Has(b, Low)) {
      const auto lo = FloatAttr(b, Low, 0), hi = FloatAttr(b, High, 1);
      if (!lo || !hi) return std::nullopt;
      if (*hi < *lo) {
        Warn(b, std::string("bounds with ") + High + " less than " + Low + " ignored");
        return std::nullopt;
      }
      return std::pair{*lo, *hi - *lo};
    }
    // The size defaults to 1 and the start to 0. A centre of 5 with size 2 starts at 4.
    const auto size = FloatAttr(b, Size, 1);
    if (!size) return std::nullopt;
    if (*size < 0) {
      Warn(b, std::string("bounds with a negative ") + Size + " ignored");
      return std::nullopt;
    }
    if (Has(b, Centre)) {
      const auto c = FloatAttr(b, Centre, 0);
      if (!c) return std::nullopt;
      return std::pair{*c - *size / 2, *size};
    }
    const auto start = FloatAttr(b, Start, 0);
    if (!start) return std::nullopt;
    return std::pair{*start, *size};
  }

  std::optional<TLayRect> ReadBounds(const pugi::xml_node& b) {
    const auto x = ReadAxis(b, "left", "right", "xc", "x", "width");
    const auto y = ReadAxis(b, "top", "bottom", "yc", "y", "height");
    if (!x || !y) return std::nullopt;
    return TLayRect{x->first, y->first, x->second, y->second};
  }

  std::optional<TOrientation> OrientationOf(const pugi::xml_node& Node) {
    TOrientation o;
    const pugi::xml_node n = Node.child("orientation");
    // No orientation child gives the identity. Only rotate can make the result nullopt; the flags
    // count only when exactly "yes".
    if (!n) return o;
    if (Has(n, "rotate")) {
      const auto r = ParseInteger(Attr(n, "rotate"));
      if (!r || (*r != 0 && *r != 90 && *r != 180 && *r != 270)) {
        Warn(n, "orientation rotate=\"" + Attr(n, "rotate") + "\" is not 0, 90, 180 or 270: ignored");
        return std::nullopt;
      }
      o.Rotate = static_cast<int>(*r);
    }
    o.SwapXY = Attr(n, "swapxy") == "yes";
    o.FlipX = Attr(n, "flipx") == "yes";
    o.FlipY = Attr(n, "flipy") == "yes";
    return o;
  }

  // "param" with "value": defines or reassigns a value parameter here.
  void ValueParam(const pugi::xml_node& Node) {
    const std::string name = Attr(Node, "name");
    if (name.empty() || !std::all_of(name.begin(), name.end(), IsParamNameChar)) {
      Warn(Node, "<param> without a usable name skipped");
      return;
    }
    if (!Has(Node, "value")) {
      Warn(Node, "<param name=\"" + name + "\"> without value skipped (generators belong in <repeat>)");
      return;
    }
    // Writes to the innermost scope, so a second param of the same name in one scope replaces the
    // first.
    FScopes.Set(name, Attr(Node, "value"));
  }

  // ---- layout level: params, elements, group definitions, repeats

  void ReadDefinitions(const pugi::xml_node& Parent, int Depth) {
    for (const pugi::xml_node& n : Parent.children()) {
      if (n.type() != pugi::node_element) continue;
      const std::string_view name = n.name();
      if (name == "param") {
        // Inside a repeat, a generator was already set in the iteration's scope by Repeat. At
        // layout level, a param with start falls to ValueParam, which warns unless it also has a
        // value.
        if (Has(n, "start") && Depth > 0) continue;  // generator, set by the repeat
        ValueParam(n);
      } else if (name == "element") {
        ReadElement(n);
      } else if (name == "group") {
        // Only the group's node is stored. Its body, params and ~...~ text are read at each
        // instantiation, in the scope of that instantiation.
        const std::string g = Attr(n, "name");
        if (g.empty())
          Warn(n, "<group> without name skipped");
        else if (FGroups.count(g))
          Warn(n, "group \"" + g + "\" defined twice: the first is used");
        else
          FGroups.emplace(g, n);
      } else if (name == "repeat") {
        // Each iteration defines elements and groups under their substituted names, which a
        // generator can make distinct.
        Repeat(n, Depth, [&](int d) { ReadDefinitions(n, d); });
      } else if (name == "view" || name == "script") {
        if (Depth > 0 && name == "view") Warn(n, "<view> inside <repeat> skipped");
      } else {
        Warn(n, "unknown element <" + std::string(name) + "> skipped");
      }
    }
  }

  void ReadElement(const pugi::xml_node& Node) {
    TLayElement e;
    e.Name = Attr(Node, "name");
    if (e.Name.empty()) {
      Warn(Node, "<element> without name skipped");
      return;
    }
    // The first definition of a name wins. A later one is dropped whole.
    if (FResult.Elements.count(e.Name)) {
      Warn(Node, "element \"" + e.Name + "\" defined twice: the first is used");
      return;
    }
    if (Has(Node, "defstate")) {
      const auto s = ParseInteger(Attr(Node, "defstate"));
      if (s && *s >= 0 && *s <= INT32_MAX)
        e.DefState = static_cast<int>(*s);
      else
        Warn(Node, "element defstate is not a non-negative integer: 0 used");
    }
    // Other components are recognised only for their bounds. Images are the only components kept
    // with their details.
    static const std::set<std::string_view> kShapes = {
        "rect",         "disk",     "text",       "dotmatrix", "dotmatrix5dot", "dotmatrixdot",  "led7seg",
        "led8seg_gts1", "led14seg", "led14segsc", "led16seg",  "led16segsc",    "simplecounter", "reel"};
    bool any = false;
    for (const pugi::xml_node& c : Node.children()) {
      if (c.type() != pugi::node_element) continue;
      const std::string_view kind = c.name();
      const bool image = kind == "image";
      if (!image && !kShapes.count(kind)) {
        Warn(c, "unknown component <" + std::string(kind) + "> of element \"" + e.Name + "\" skipped");
        continue;
      }
      // A component without bounds covers the unit square.
      TLayRect bounds{0, 0, 1, 1};
      if (c.child("bounds")) {
        // Animated component bounds are taken at the element's defstate. A component with unusable
        // bounds adds nothing to the element.
        const auto b = BoundsOf(c, e.DefState);
        if (!b) continue;
        bounds = *b;
      }
      // The element's bounds are the union of its components' bounds.
      e.Bounds = any ? Union(e.Bounds, bounds) : bounds;
      any = true;
      if (!image) continue;
      TLayImage img;
      img.File = Attr(c, "file");
      img.AlphaFile = Attr(c, "alphafile");
      img.Bounds = bounds;
      img.Line = LineOf(c);
      // Both values stay negative unless given, which DrawnIn reads as "any state".
      for (const auto& [attr, field] : {std::pair{"state", &img.State}, std::pair{"statemask", &img.StateMask}}) {
        if (!Has(c, attr)) continue;
        const auto s = ParseInteger(Attr(c, attr));
        if (s && *s >= 0)
          *field = *s;
        else
          Warn(c, std::string("image ") + attr + "=\"" + Attr(c, attr) + "\" is not a non-negative integer: ignored");
      }
      const pugi::xml_node data = c.child("data");
      // A data child with no text leaves Data empty, so an image without a file is then skipped.
      if (data) img.Data = std::string(Trim(data.text().get()));
      if (img.File.empty() && img.Data.empty()) {
        Warn(c, "image of element \"" + e.Name + "\" without file or data skipped");
        continue;
      }
      if (!img.File.empty() && data)
        Warn(c, "image of element \"" + e.Name + "\" with both file and data: the file is used");
      // A file takes precedence, so Data is cleared when both are present.
      if (!img.File.empty()) img.Data.clear();
      e.Images.push_back(std::move(img));
    }
    // An element with no usable component spans the unit square.
    if (!any) e.Bounds = {0, 0, 1, 1};
    FResult.Elements.emplace(e.Name, std::move(e));
  }

  // Runs Body once per iteration of a <repeat>, each in its own scope with
  // the generator parameters' current values.
  template <typename TBody>
  void Repeat(const pugi::xml_node& Node, int Depth, TBody&& Body) {
    // Depth counts nesting across repeats, collections and group instances, so all three share one
    // limit.
    if (Depth + 1 > kLayMaxDepth) {
      Warn(Node, "nesting deeper than " + std::to_string(kLayMaxDepth) + " levels skipped");
      return;
    }
    const auto count = ParseInteger(Attr(Node, "count"));
    if (!count || *count <= 0) {
      Warn(Node, "<repeat> count=\"" + Attr(Node, "count") + "\" is not a positive integer: skipped");
      return;
    }
    long iterations = static_cast<long>(*count);
    if (*count > kLayMaxRepeat) {
      Warn(Node, "<repeat> count " + std::to_string(*count) + " cut to " + std::to_string(kLayMaxRepeat));
      iterations = kLayMaxRepeat;
    }
    struct TGenerator {
      std::string Name;
      TNumber Value;
      std::optional<TNumber> Increment;
      int Shift = 0;  // positive: left
    };
    std::vector<TGenerator> generators;
    // Generators start from the enclosing scope's values.
    for (const pugi::xml_node& p : Node.children("param")) {
      if (!Has(p, "start")) continue;
      TGenerator g;
      g.Name = Attr(p, "name");
      if (g.Name.empty() || !std::all_of(g.Name.begin(), g.Name.end(), IsParamNameChar)) {
        Warn(p, "<param> without a usable name skipped");
        continue;
      }
      if (Has(p, "value")) {
        Warn(p, "<param name=\"" + g.Name + "\"> with both value and start skipped");
        continue;
      }
      const auto start = ParseNumber(Attr(p, "start"));
      if (!start) {
        Warn(p, "<param name=\"" + g.Name + "\"> start=\"" + Attr(p, "start") + "\" is not a number: skipped");
        continue;
      }
      g.Value = *start;
      if (Has(p, "increment")) {
        g.Increment = ParseNumber(Attr(p, "increment"));
        if (!g.Increment) Warn(p, "<param name=\"" + g.Name + "\"> increment is not a number: ignored");
      }
      // lshift and rshift add into one signed shift: lshift 2 with rshift 1 gives a net shift of 1
      // to the left.
      for (const auto& [attr, sign] : {std::pair{"lshift", 1}, std::pair{"rshift", -1}}) {
        if (!Has(p, attr)) continue;
        const auto s = ParseInteger(Attr(p, attr));
        if (!s || *s < 0 || *s > 63) {
          Warn(p, "<param name=\"" + g.Name + "\"> " + attr + " is not a shift of 0 to 63 bits: ignored");
          continue;
        }
        g.Shift += sign * static_cast<int>(*s);
      }
      generators.push_back(std::move(g));
    }
    // Each iteration spends the budget, binds every generator's current text in a fresh scope,
    // runs Body, pops the scope, then steps each generator: increment first, then shift. Start 1,
    // increment 1 and lshift 1 give 1, 4, 10.
    for (long i = 0; i < iterations; ++i) {
      if (!Spend(Node)) return;
      FScopes.Push();
      for (const TGenerator& g : generators) FScopes.Set(g.Name, g.Value.Text());
      Body(Depth + 1);
      FScopes.Pop();
      for (TGenerator& g : generators) {
        if (g.Increment) {
          // A float start or increment makes the value a float from then on: start 0 with
          // increment 0.5 gives the texts "0", "0.5", "1".
          if (g.Value.IsFloat || g.Increment->IsFloat)
            g.Value = TNumber{true, 0, g.Value.AsFloat() + g.Increment->AsFloat()};
          else
            g.Value.I = static_cast<int64_t>(static_cast<uint64_t>(g.Value.I) + static_cast<uint64_t>(g.Increment->I));
        }
        // A float value is truncated before shifting. A right shift works on the signed value, so
        // a negative value stays negative.
        if (g.Shift != 0) {
          const uint64_t v = static_cast<uint64_t>(g.Value.AsInteger());
          g.Value =
              TNumber{false,
                      static_cast<int64_t>(g.Shift > 0 ? v << g.Shift
                                                       : static_cast<uint64_t>(static_cast<int64_t>(v) >> -g.Shift)),
                      0};
        }
      }
    }
  }

  // ---- views and groups

  struct TContext {
    // Visible turns false under a collection with visible="no". Depth counts nesting for
    // kLayMaxDepth.
    bool Visible = true;
    int Depth = 0;
  };

  void ReadView(const pugi::xml_node& Node) {
    TLayView view;
    view.Name = Attr(Node, "name");
    view.Line = LineOf(Node);
    // The view's own scope keeps its params from reaching later views. Bounds are read before it
    // is popped, so they can use params defined among the view's items.
    FScopes.Push();
    FScopes.Set("viewname", view.Name);
    ReadItems(Node, view.Items, TContext{true, 1});
    if (Node.child("bounds")) {
      if (const auto b = ReadBounds(Node.child("bounds"))) {
        view.Bounds = *b;
        view.ExplicitBounds = true;
      }
    }
    FScopes.Pop();
    // Without usable explicit bounds, the view spans its items.
    if (!view.ExplicitBounds) view.Bounds = VisibleUnionOf(view.Items);
    FResult.Views.push_back(std::move(view));
  }

  // A view spans what it shows: items of a collection hidden by default take
  // no part, unless nothing at all is shown.
  static TLayRect VisibleUnionOf(const std::vector<TLayItem>& Items) {
    // Copies the visible items. When none is visible, all items are used.
    std::vector<TLayItem> shown;
    for (const TLayItem& i : Items)
      if (i.Visible) shown.push_back(i);
    return UnionOf(shown.empty() ? Items : shown);
  }

  static TLayRect UnionOf(const std::vector<TLayItem>& Items) {
    // No items give a default-constructed rectangle.
    TLayRect r;
    bool any = false;
    for (const TLayItem& i : Items) {
      r = any ? Union(r, i.Bounds) : i.Bounds;
      any = true;
    }
    return r;
  }

  // overlay multiplies and backdrop adds. The other layer tags and element items blend by alpha.
  static TLayBlend BlendFromLayer(std::string_view Layer) {
    if (Layer == "overlay") return TLayBlend::Multiply;
    if (Layer == "backdrop") return TLayBlend::Add;
    return TLayBlend::Alpha;
  }

  // Items of a view, group definition, repeat or collection, in the
  // coordinates of Parent.
  void ReadItems(const pugi::xml_node& Parent, std::vector<TLayItem>& Out, const TContext& Context) {
    // Out is shared through nested repeats and collections, so their items are flattened into the
    // parent's list in document order.
    static const std::set<std::string_view> kLayers = {"backdrop", "overlay", "bezel", "cpanel", "marquee"};
    for (const pugi::xml_node& n : Parent.children()) {
      if (n.type() != pugi::node_element) continue;
      const std::string_view name = n.name();
      if (name == "param") {
        // Inside a repeat, generators were set by Repeat. Elsewhere, a param with start reaches
        // ValueParam, which warns unless it also has a value.
        if (Has(n, "start") && std::strcmp(Parent.name(), "repeat") == 0) continue;  // generator, set by the repeat
        ValueParam(n);
      } else if (name == "bounds") {
        // the parent's own bounds, read by the parent
      } else if (name == "screen" || name == "element" || kLayers.count(name)) {
        // Once the budget is spent, the rest of this parent is dropped.
        if (!Spend(n)) return;
        if (auto item = ReadItem(n, Context)) Out.push_back(std::move(*item));
      } else if (name == "group") {
        if (!Spend(n)) return;
        Instantiate(n, Out, Context);
      } else if (name == "repeat") {
        // A repeat keeps the current visibility; Repeat itself raises the depth and pushes a scope
        // per iteration.
        Repeat(n, Context.Depth, [&](int d) { ReadItems(n, Out, TContext{Context.Visible, d}); });
      } else if (name == "collection") {
        if (Context.Depth + 1 > kLayMaxDepth) {
          Warn(n, "nesting deeper than " + std::to_string(kLayMaxDepth) + " levels skipped");
          continue;
        }
        // Visibility is inherited: a hidden collection hides everything below it, whatever the
        // inner collections say.
        const bool visible = Context.Visible && Attr(n, "visible") != "no";
        // A collection's params stay within it.
        FScopes.Push();
        ReadItems(n, Out, TContext{visible, Context.Depth + 1});
        FScopes.Pop();
      } else {
        Warn(n, "unknown element <" + std::string(name) + "> skipped");
      }
    }
  }

  std::optional<TLayItem> ReadItem(const pugi::xml_node& Node, const TContext& Context) {
    const std::string_view kind = Node.name();
    TLayItem item;
    item.Line = LineOf(Node);
    item.Visible = Context.Visible;
    // A screen blends by adding unless a blend attribute is given. index is preferred over tag; a
    // bad index skips the item.
    if (kind == "screen") {
      item.Kind = TLayItemKind::Screen;
      item.Blend = TLayBlend::Add;
      if (Has(Node, "index")) {
        const auto i = ParseInteger(Attr(Node, "index"));
        if (!i || *i < 0 || *i > INT32_MAX) {
          Warn(Node, "<screen> index=\"" + Attr(Node, "index") + "\" is not a screen number: skipped");
          return std::nullopt;
        }
        item.ScreenIndex = static_cast<int>(*i);
      } else if (Has(Node, "tag")) {
        item.ScreenTag = Attr(Node, "tag");
      } else {
        Warn(Node, "<screen> without index or tag skipped");
        return std::nullopt;
      }
    } else {
      item.Kind = TLayItemKind::Element;
      // An element item names its element with "ref", while the layer tags use "element".
      item.Element = Attr(Node, kind == "element" ? "ref" : "element");
      item.Blend = BlendFromLayer(kind);
      // All layout-level definitions are read before views, so any defined element is found
      // whatever its place in the file.
      if (!FResult.Elements.count(item.Element)) {
        Warn(Node, "<" + std::string(kind) + "> refers to undefined element \"" + item.Element + "\": skipped");
        return std::nullopt;
      }
    }
    // An explicit blend overrides the default from the kind. An unknown mode keeps that default.
    if (Has(Node, "blend")) {
      const std::string blend = Attr(Node, "blend");
      if (blend == "none")
        item.Blend = TLayBlend::None;
      else if (blend == "alpha")
        item.Blend = TLayBlend::Alpha;
      else if (blend == "multiply")
        item.Blend = TLayBlend::Multiply;
      else if (blend == "add")
        item.Blend = TLayBlend::Add;
      else
        Warn(Node, "unknown blend mode \"" + blend + "\" ignored");
    }
    item.Bounds = {0, 0, 1, 1};
    if (Node.child("bounds")) {
      // An element item's animated bounds follow its element's state.
      const int64_t state = item.Kind == TLayItemKind::Element ? FResult.Elements.at(item.Element).DefState : 0;
      const auto b = BoundsOf(Node, state);
      if (!b) {
        Warn(Node, "<" + std::string(kind) + "> without usable bounds skipped");
        return std::nullopt;
      }
      item.Bounds = *b;
    }
    const auto o = OrientationOf(Node);
    // A bad orientation only warns; the item keeps no rotation and no mirroring.
    if (o) {
      item.Rotate = o->Rotate;
      item.Mirrored = o->Mirrors();
    }
    // color, animate and the scroll children are accepted without being read.
    for (const pugi::xml_node& c : Node.children()) {
      if (c.type() != pugi::node_element) continue;
      const std::string_view child = c.name();
      if (child != "bounds" && child != "orientation" && child != "color" && child != "animate" && child != "xscroll" &&
          child != "yscroll") {
        Warn(c, "unknown element <" + std::string(child) + "> inside <" + std::string(kind) + "> skipped");
      }
    }
    return item;
  }

  void Instantiate(const pugi::xml_node& Ref, std::vector<TLayItem>& Out, const TContext& Context) {
    const std::string name = Attr(Ref, "ref");
    const auto found = FGroups.find(name);
    if (found == FGroups.end()) {
      Warn(Ref, "<group> refers to undefined group \"" + name + "\": skipped");
      return;
    }
    // FGroupStack holds the groups being instantiated, so a group that reaches itself, directly or
    // through others, is skipped.
    if (std::find(FGroupStack.begin(), FGroupStack.end(), name) != FGroupStack.end()) {
      Warn(Ref, "group \"" + name + "\" contains itself: skipped");
      return;
    }
    if (Context.Depth + 1 > kLayMaxDepth) {
      Warn(Ref, "nesting deeper than " + std::to_string(kLayMaxDepth) + " levels skipped");
      return;
    }
    // A group reference with bounds places the group there. Without bounds, the group keeps its
    // own place.
    const std::optional<TLayRect> dest = Ref.child("bounds") ? BoundsOf(Ref) : std::nullopt;
    if (Ref.child("bounds") && !dest) {
      Warn(Ref, "<group> without usable bounds skipped");
      return;
    }
    const TOrientation orientation = OrientationOf(Ref).value_or(TOrientation{});

    const pugi::xml_node def = found->second;
    std::vector<TLayItem> items;
    FGroupStack.push_back(name);
    FScopes.Push();
    // The body is read in a new scope above the caller's, so it sees the caller's params. It is
    // read again at every instantiation.
    ReadItems(def, items, TContext{Context.Visible, Context.Depth + 1});
    std::optional<TLayRect> own;
    // The group's own bounds are read before the scope is popped, so they can use params defined
    // in its body.
    if (def.child("bounds")) own = ReadBounds(def.child("bounds"));
    FScopes.Pop();
    FGroupStack.pop_back();
    // A group with no items adds nothing, even when it has bounds.
    if (items.empty()) return;
    const TLayRect bounds = own ? *own : UnionOf(items);

    // Without a destination, the group keeps its top-left corner, and a swap of axes exchanges its
    // width and height.
    TLayRect target = bounds;
    if (dest) {
      target = *dest;
    } else if (orientation.SwapsAxes()) {
      target = {bounds.X, bounds.Y, bounds.H, bounds.W};
    }
    // Example: group bounds (0,0,2,1) and item (1,0,1,1) give u (0.5,0,0.5,1). A quarter turn
    // makes this (0,0.5,1,0.5), and the swapped target (0,0,1,2) gives the item (0,1,1,1).
    for (TLayItem& item : items) {
      // Group bounds onto the unit square, orient, unit square onto the target.
      TLayRect u{bounds.W != 0 ? (item.Bounds.X - bounds.X) / bounds.W : 0,
                 bounds.H != 0 ? (item.Bounds.Y - bounds.Y) / bounds.H : 0,
                 bounds.W != 0 ? item.Bounds.W / bounds.W : 0, bounds.H != 0 ? item.Bounds.H / bounds.H : 0};
      u = Orient(u, orientation);
      item.Bounds = {target.X + u.X * target.W, target.Y + u.Y * target.H, u.W * target.W, u.H * target.H};
      // Rotations add modulo 360. Mirrorings combine by parity, so mirroring twice restores the
      // item.
      item.Rotate = (item.Rotate + orientation.Rotate) % 360;
      item.Mirrored = item.Mirrored != orientation.Mirrors();
      Out.push_back(std::move(item));
    }
  }

  // A view of the caller's text, which must outlive the reader.
  std::string_view FText;
  std::string FFile;
  const TLayMachine& FMachine;
  std::vector<size_t> FLineStarts;
  TLayout FResult;
  TScopes FScopes;
  // Nodes of the document parsed in Read, used only while Read runs.
  std::map<std::string, pugi::xml_node> FGroups;
  std::vector<std::string> FGroupStack;
  // Units of kLayMaxWork spent so far, counted across the whole file.
  long FWork = 0;
  bool FWorkWarned = false;
};

}  // namespace

bool TLayImage::DrawnIn(int64_t ElementState) const {
  // With a mask, only the masked bits are compared, and a missing State means all masked bits set.
  // With mask 6 and State 2, state 3 is drawn and state 4 is not. Without a mask, a missing State
  // matches every state.
  if (StateMask >= 0) return (ElementState & StateMask) == ((State >= 0 ? State : StateMask) & StateMask);
  return State < 0 || State == ElementState;
}

// Throws Exception when the XML does not parse or the root is not <mamelayout>; every other
// problem becomes a warning in the result.
TLayout ReadLayout(std::string_view Text, const std::string& FileName, const TLayMachine& Machine) {
  TReader reader(Text, FileName, Machine);
  return reader.Read();
}

}  // namespace brisolt
