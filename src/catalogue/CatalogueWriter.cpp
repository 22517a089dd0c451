// Catalogue sections written as text, the rest of the file left alone.
#include "common/AsciiText.h"
#include "catalogue/CatalogueWriter.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <string_view>

#include "catalogue/CollectionLine.h"
#include "catalogue/DriverName.h"
#include "common/AtomicFile.h"
#include "common/Error.h"
#include "platform/Platform.h"

namespace brisolt {

namespace {

namespace fs = std::filesystem;

constexpr std::string_view kUtf8Bom = "\xEF\xBB\xBF";

std::string KeyName(int Number) {
  char key[16];
  std::snprintf(key, sizeof key, "%.3d", Number);
  return key;
}

// The number of a key written as "%.3d", or nullopt.
std::optional<int> KeyNumber(const std::string& Key) {
  if (Key.size() != 3 || !std::all_of(Key.begin(), Key.end(), [](char c) { return c >= '0' && c <= '9'; })) {
    return std::nullopt;
  }
  return std::stoi(Key);
}

// Offsets of a screen block that the game's files and geometry decide.
bool IsDerivedOffset(int Offset) {
  return (Offset >= 0 && Offset <= 3) || (Offset >= 6 && Offset <= 17) || (Offset >= 24 && Offset <= 41) ||
         (Offset >= 46 && Offset <= 49);
}

std::string TrimText(const std::string& s) {
  const size_t b = s.find_first_not_of(" \t");
  if (b == std::string::npos) return "";
  const size_t e = s.find_last_not_of(" \t");
  return s.substr(b, e - b + 1);
}

// One line of the file: its text and its own ending ("\r\n", "\n" or none).
struct TLine {
  std::string Text;
  std::string End;
};

// Lines end at CR LF, LF or a lone CR, each keeping its own ending.
std::vector<TLine> SplitLines(std::string_view Data) {
  std::vector<TLine> lines;
  size_t start = 0;
  for (size_t i = 0; i < Data.size(); ++i) {
    if (Data[i] != '\n' && Data[i] != '\r') continue;
    const bool crlf = Data[i] == '\r' && i + 1 < Data.size() && Data[i + 1] == '\n';
    lines.push_back({std::string(Data.substr(start, i - start)), crlf ? "\r\n" : std::string(1, Data[i])});
    if (crlf) ++i;
    start = i + 1;
  }
  if (start < Data.size()) lines.push_back({std::string(Data.substr(start)), ""});
  return lines;
}

// The name of a section header line, or nullopt.
std::optional<std::string> SectionName(const std::string& Line) {
  const std::string t = TrimText(Line);
  if (t.size() < 2 || t.front() != '[') return std::nullopt;
  const size_t close = t.find(']');
  if (close == std::string::npos) return std::nullopt;
  return TrimText(t.substr(1, close - 1));
}

// The key of a "key=value" line, or nullopt for comments and other lines.
std::optional<std::pair<std::string, std::string>> KeyValue(const std::string& Line) {
  const std::string t = TrimText(Line);
  if (t.empty() || t.front() == ';' || t.front() == '#') return std::nullopt;
  const size_t eq = t.find('=');
  if (eq == std::string::npos) return std::nullopt;
  return std::pair{TrimText(t.substr(0, eq)), TrimText(t.substr(eq + 1))};
}

// The key of a comment line written as a key (";brisolt-view=..." gives
// ";brisolt-view"); empty for other lines.
std::string CommentKey(const std::string& Line) {
  const std::string t = TrimText(Line);
  const size_t eq = t.find('=');
  if (t.empty() || t.front() != ';' || eq == std::string::npos) return "";
  return TrimText(t.substr(0, eq));
}

// "Cannot write the catalogue.", the file and why not (where known).
[[noreturn]] void CannotWrite(const std::string& File, const std::string& Reason) {
  throw Exception("Cannot write the catalogue.", Reason.empty() ? File : File + kMessageBreak + Reason);
}

// The file a catalogue path stands for: a symbolic link (or a chain of them)
// is followed to its target, so that the target is updated and the link
// stays.
fs::path ResolvedTarget(const std::string& File) {
  std::error_code ec;
  if (!fs::is_symlink(File, ec)) return fs::path(File);
  const fs::path target = fs::weakly_canonical(fs::absolute(File, ec), ec);
  if (ec) CannotWrite(File, ec.message());
  return target;
}

// Removes what writers killed before their rename left beside Target: the
// locked temporaries of the atomic writer that no writer holds any more, and
// the unlocked ".<name>.tmp-<digits>" files of earlier versions of this
// writer once they have lain untouched for five minutes.
void RemoveLeftovers(const fs::path& Target) {
  const fs::path folder = Target.has_parent_path() ? Target.parent_path() : fs::path(".");
  RemoveStaleTemporaries(folder.string(),
                         [&Target](const TTemporaryName& T) { return T.Target == Target.filename().string(); });
  const std::string prefix = "." + Target.filename().string() + ".tmp-";
  std::error_code ec;
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    if (name.size() <= prefix.size() || name.compare(0, prefix.size(), prefix) != 0) continue;
    if (!std::all_of(name.begin() + static_cast<ptrdiff_t>(prefix.size()), name.end(),
                     [](char c) { return c >= '0' && c <= '9'; })) {
      continue;
    }
    std::error_code fec;
    if (!it->is_regular_file(fec) || it->is_symlink(fec)) continue;
    const auto written = fs::last_write_time(it->path(), fec);
    if (!fec && fs::file_time_type::clock::now() - written > std::chrono::minutes(5)) fs::remove(it->path(), fec);
  }
}

// Replaces Target with Text through the atomic writer (common/AtomicFile.h),
// which hands the old file's mode and owner on to the new one.
void WriteAtomically(const std::string& File, const fs::path& Target, const std::string& Text) {
  RemoveLeftovers(Target);
  TFileStatus old;
  int error = 0;
  if (StatusOfPath(Target.string(), true, old, error) && old.Kind != TPathKind::File)
    CannotWrite(File, "It is not a regular file.");
  try {
    WriteFileAtomic(Target.string(), Text.data(), Text.size(), TSync::Durable);
  } catch (const EWriteFailed& e) {
    CannotWrite(File, e.Reason());
  }
}

// Whether Name can be a section of the catalogue: a valid driver name that
// its header "[Name]" gives back unchanged.
bool IsWritableSectionName(const std::string& Name) {
  return IsValidDriverName(Name) && Name.find_first_of("[]") == std::string::npos && TrimText(Name) == Name;
}

// A key or value as one line of text.
std::string OneLine(std::string Text) {
  std::replace(Text.begin(), Text.end(), '\r', ' ');
  std::replace(Text.begin(), Text.end(), '\n', ' ');
  return Text;
}

}  // namespace

bool IsDerivedKey(const std::string& Key) {
  const auto n = KeyNumber(Key);
  if (!n) return false;
  if (*n >= 0 && *n <= 7) return true;
  if ((*n >= 100 && *n <= 149) || (*n >= 200 && *n <= 249)) return IsDerivedOffset(*n % 100);
  return false;
}

TCatalogueSection GameSection(const TMameGame& Game, const std::string& DisplayName) {
  TCatalogueSection section;
  section.Name = Game.DriverName;
  int counter = 0;
  auto add = [&](std::string Value) {
    // A value is one line of text.
    std::replace(Value.begin(), Value.end(), '\r', ' ');
    std::replace(Value.begin(), Value.end(), '\n', ' ');
    section.Keys.emplace_back(KeyName(counter++), std::move(Value));
  };
  auto num = [&](int32_t v) { add(std::to_string(v)); };
  auto file = [&](const TMameFile& f) {
    add(f.Name);
    add(f.Hash);
  };
  auto rect = [&](const TMameRect& r) {
    num(r.X);
    num(r.Y);
    num(r.W);
    num(r.H);
  };
  auto crop = [&](const TCropRect& c) {
    num(c.L);
    num(c.R);
    num(c.T);
    num(c.B);
  };
  add(DisplayName);
  file(Game.FileRomProgram);
  file(Game.FileRomMelody);
  num(Game.ScreenType);
  num(Game.ScreenCount);
  num(Game.ScreenRotate);
  const int screens = std::clamp<int32_t>(Game.ScreenCount, 0, 2);
  for (int s = 0; s < screens; ++s) {
    const TMameScreen& sc = Game.Screen[s];
    counter = 100 * (s + 1);
    file(sc.FileImage1);
    file(sc.FileSegments);
    num(sc.SegmentsW);
    num(sc.SegmentsH);
    rect(sc.View1);
    rect(sc.Screen1);
    rect(sc.Background1);
    crop(sc.ViewCrop1);
    add(sc.OpaquePaintParams);
    add("");
    file(sc.FileImageUnit);
    rect(sc.View2);
    rect(sc.Screen2);
    rect(sc.Background2);
    rect(sc.Unit2);
    crop(sc.ViewCrop2);
    file(sc.FileImage2);
    file(sc.FileImage3);
  }
  return section;
}

std::vector<TSectionWrite> WriteCatalogueSections(const std::string& File,
                                                  const std::vector<TCatalogueSection>& Sections, bool Replace,
                                                  const std::string& Collection,
                                                  const std::function<void(std::string_view Text)>& BeforeReplace) {
  const fs::path target = ResolvedTarget(File);
  std::string data;
  {
    std::error_code ec;
    if (fs::exists(target, ec)) {
      std::ifstream in(target, std::ios::binary);
      if (!in) throw Exception("Cannot read the catalogue." + std::string(kMessageBreak) + File);
      data.assign(std::istreambuf_iterator<char>(in), {});
    }
  }
  // A UTF-8 byte-order mark is kept in front of the text; UTF-16 text (or
  // any text holding NUL) cannot take UTF-8 lines and is left alone.
  const bool bom = std::string_view(data).substr(0, kUtf8Bom.size()) == kUtf8Bom;
  if (data.find('\0') != std::string::npos)
    CannotWrite(File, "It holds NUL bytes (UTF-16 text?), which UTF-8 lines cannot join.");
  std::vector<TLine> lines = SplitLines(std::string_view(data).substr(bom ? kUtf8Bom.size() : 0));
  // New lines take the ending of the file's first line; CR LF in a new file.
  std::string eol = "\r\n";
  for (const TLine& l : lines) {
    if (!l.End.empty()) {
      eol = l.End;
      break;
    }
  }

  // Where each section starts (first occurrence) and ends.
  struct TRange {
    size_t Begin, End;
  };
  auto findSection = [&](const std::string& Name) -> std::optional<TRange> {
    const std::string want = LowerAscii(Name);
    for (size_t i = 0; i < lines.size(); ++i) {
      const auto name = SectionName(lines[i].Text);
      if (!name || LowerAscii(*name) != want) continue;
      size_t end = i + 1;
      while (end < lines.size() && !SectionName(lines[end].Text)) ++end;
      return TRange{i, end};
    }
    return std::nullopt;
  };

  std::vector<TSectionWrite> outcome;
  bool changed = false;
  for (const TCatalogueSection& section : Sections) {
    if (!IsWritableSectionName(section.Name)) {
      outcome.push_back(TSectionWrite::Refused);
      continue;
    }
    const auto range = findSection(section.Name);
    if (!range) {
      if (!lines.empty() && lines.back().End.empty()) lines.back().End = eol;
      if (!lines.empty() && !TrimText(lines.back().Text).empty()) lines.push_back({"", eol});
      lines.push_back({"[" + section.Name + "]", eol});
      for (const auto& [key, value] : section.Keys) lines.push_back({OneLine(key) + "=" + OneLine(value), eol});
      lines.push_back({"", eol});
      outcome.push_back(TSectionWrite::Added);
      changed = true;
      continue;
    }
    if (!Replace) {
      outcome.push_back(TSectionWrite::Kept);
      continue;
    }
    // The old body: values of the keys that stay, and lines that are no keys
    // of the new blocks.
    std::map<std::string, std::string> kept;
    std::vector<TLine> others;
    std::map<std::string, bool> newKeys;
    for (const auto& kv : section.Keys) newKeys[kv.first] = true;
    size_t bodyEnd = range->End;
    while (bodyEnd > range->Begin + 1 && TrimText(lines[bodyEnd - 1].Text).empty()) --bodyEnd;
    for (size_t i = range->Begin + 1; i < bodyEnd; ++i) {
      const auto kv = KeyValue(lines[i].Text);
      if (!kv && newKeys.count(CommentKey(lines[i].Text))) continue;  // a comment line written anew
      if (kv && newKeys.count(kv->first)) {
        if (!IsDerivedKey(kv->first) && !kept.count(kv->first)) kept[kv->first] = kv->second;
        continue;
      }
      others.push_back(lines[i]);
    }
    std::vector<TLine> body;
    for (const auto& [key, value] : section.Keys) {
      const auto old = kept.find(key);
      body.push_back({OneLine(key) + "=" + (old != kept.end() ? old->second : OneLine(value)), eol});
    }
    for (TLine& l : others) {
      if (l.End.empty()) l.End = eol;
      body.push_back(std::move(l));
    }
    lines.erase(lines.begin() + static_cast<ptrdiff_t>(range->Begin + 1),
                lines.begin() + static_cast<ptrdiff_t>(bodyEnd));
    if (lines[range->Begin].End.empty()) lines[range->Begin].End = eol;
    lines.insert(lines.begin() + static_cast<ptrdiff_t>(range->Begin + 1), body.begin(), body.end());
    outcome.push_back(TSectionWrite::Replaced);
    changed = true;
  }
  if (!Collection.empty()) {
    // The collection line before the first section is replaced, else a new
    // one goes first.
    std::optional<size_t> at;
    for (size_t i = 0; i < lines.size() && !SectionName(lines[i].Text); ++i) {
      if (CollectionLineValue(lines[i].Text)) {
        at = i;
        break;
      }
    }
    if (!at) {
      lines.insert(lines.begin(), TLine{OneLine(Collection), eol});
      changed = true;
    } else if (lines[*at].Text != OneLine(Collection)) {
      lines[*at].Text = OneLine(Collection);
      changed = true;
    }
  }
  if (!changed) return outcome;

  std::string text = bom ? std::string(kUtf8Bom) : std::string();
  for (const TLine& l : lines) text += l.Text + l.End;
  if (BeforeReplace) BeforeReplace(text);
  WriteAtomically(File, target, text);
  return outcome;
}

}  // namespace brisolt
