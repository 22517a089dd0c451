// Catalogue sections written as text, the rest of the file left alone.
#include "catalogue/CatalogueWriter.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <random>

#include "common/Error.h"

namespace brisolt {

namespace {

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

std::string ToLower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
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

std::vector<TLine> SplitLines(const std::string& Data) {
  std::vector<TLine> lines;
  size_t i = 0;
  while (i < Data.size()) {
    const size_t nl = Data.find('\n', i);
    if (nl == std::string::npos) {
      lines.push_back({Data.substr(i), ""});
      break;
    }
    std::string text = Data.substr(i, nl - i);
    std::string end = "\n";
    if (!text.empty() && text.back() == '\r') {
      text.pop_back();
      end = "\r\n";
    }
    lines.push_back({std::move(text), std::move(end)});
    i = nl + 1;
  }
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

void WriteAtomically(const std::string& File, const std::string& Text) {
  namespace fs = std::filesystem;
  const fs::path target(File);
  const fs::path folder = target.has_parent_path() ? target.parent_path() : fs::path(".");
  std::random_device rd;
  const fs::path temp = folder / ("." + target.filename().string() + ".tmp-" + std::to_string(rd()));
  const std::string failure = "Cannot write the catalogue." + std::string(kMessageBreak) + File;
  {
    std::ofstream out(temp, std::ios::binary | std::ios::trunc);
    if (!out) throw Exception(failure);
    out.write(Text.data(), static_cast<std::streamsize>(Text.size()));
    out.flush();
    if (!out) {
      out.close();
      std::error_code ec;
      fs::remove(temp, ec);
      throw Exception(failure);
    }
  }
  std::error_code ec;
  fs::rename(temp, target, ec);
  if (ec) {
    fs::remove(temp, ec);
    throw Exception(failure);
  }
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
                                                  const std::vector<TCatalogueSection>& Sections, bool Replace) {
  std::string data;
  {
    std::error_code ec;
    if (std::filesystem::exists(File, ec)) {
      std::ifstream in(File, std::ios::binary);
      if (!in) throw Exception("Cannot read the catalogue." + std::string(kMessageBreak) + File);
      data.assign(std::istreambuf_iterator<char>(in), {});
    }
  }
  std::vector<TLine> lines = SplitLines(data);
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
    const std::string want = ToLower(Name);
    for (size_t i = 0; i < lines.size(); ++i) {
      const auto name = SectionName(lines[i].Text);
      if (!name || ToLower(*name) != want) continue;
      size_t end = i + 1;
      while (end < lines.size() && !SectionName(lines[end].Text)) ++end;
      return TRange{i, end};
    }
    return std::nullopt;
  };

  std::vector<TSectionWrite> outcome;
  bool changed = false;
  for (const TCatalogueSection& section : Sections) {
    const auto range = findSection(section.Name);
    if (!range) {
      if (!lines.empty() && lines.back().End.empty()) lines.back().End = eol;
      if (!lines.empty() && !TrimText(lines.back().Text).empty()) lines.push_back({"", eol});
      lines.push_back({"[" + section.Name + "]", eol});
      for (const auto& [key, value] : section.Keys) lines.push_back({key + "=" + value, eol});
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
      if (kv && newKeys.count(kv->first)) {
        if (!IsDerivedKey(kv->first) && !kept.count(kv->first)) kept[kv->first] = kv->second;
        continue;
      }
      others.push_back(lines[i]);
    }
    std::vector<TLine> body;
    for (const auto& [key, value] : section.Keys) {
      const auto old = kept.find(key);
      body.push_back({key + "=" + (old != kept.end() ? old->second : value), eol});
    }
    for (TLine& l : others) {
      if (l.End.empty()) l.End = eol;
      body.push_back(std::move(l));
    }
    lines.erase(lines.begin() + static_cast<ptrdiff_t>(range->Begin + 1), lines.begin() + static_cast<ptrdiff_t>(bodyEnd));
    if (lines[range->Begin].End.empty()) lines[range->Begin].End = eol;
    lines.insert(lines.begin() + static_cast<ptrdiff_t>(range->Begin + 1), body.begin(), body.end());
    outcome.push_back(TSectionWrite::Replaced);
    changed = true;
  }
  if (!changed) return outcome;

  std::string text;
  for (const TLine& l : lines) text += l.Text + l.End;
  WriteAtomically(File, text);
  return outcome;
}

}  // namespace brisolt
