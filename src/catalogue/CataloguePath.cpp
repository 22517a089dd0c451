// Resolution of catalogue file names under the input folder.
#include "common/AsciiText.h"
#include "catalogue/CataloguePath.h"

#include <algorithm>
#include <filesystem>
#include <optional>
#include <vector>

#include "archive/ZipArchive.h"
#include "common/Error.h"

namespace brisolt {

namespace fs = std::filesystem;

namespace {

[[noreturn]] void RaiseLeaves(const std::string& Name) {
  throw Exception(std::string("File name leaves the input folder.") + kMessageBreak + Name);
}

// The parts of Name, without empty and "." parts; refuses names that leave
// the folder they are relative to.
std::vector<std::string> SplitName(const std::string& Name) {
  bool leaves = false;
  std::vector<std::string> parts = SplitRelativeName(Name, leaves);
  if (leaves) RaiseLeaves(Name);
  return parts;
}

bool Exists(const fs::path& Path) {
  std::error_code ec;
  return fs::exists(fs::symlink_status(Path, ec));
}

// Whether Path lies in Root or below it (both canonical).
bool IsWithin(const fs::path& Path, const fs::path& Root) {
  auto p = Path.begin();
  for (auto r = Root.begin(); r != Root.end(); ++r, ++p) {
    if (r->empty()) continue;  // the trailing separator of a folder
    if (p == Path.end() || *p != *r) return false;
  }
  return true;
}

// Refuses a file that a catalogue name reaches through a link to a file
// outside the input folder. Walking Parts from Folder, each link to a folder
// brings that folder in: the files it holds may be read, and so may files
// that links below it lead to within it. A link to a file must lead into the
// input folder or into a folder brought in on the way. Parts that do not
// exist, or dangling links, end the walk: the existence check reports them.
void CheckLinksStayInside(const std::string& Folder, const std::vector<std::string>& Parts) {
  std::error_code ec;
  fs::path current(Folder.empty() ? "." : Folder);
  std::vector<fs::path> roots{fs::canonical(current, ec)};
  if (ec) return;
  for (const std::string& part : Parts) {
    current /= part;
    const fs::file_status status = fs::symlink_status(current, ec);
    if (ec || !fs::is_symlink(status)) continue;
    const fs::path real = fs::canonical(current, ec);
    if (ec) return;
    if (fs::is_directory(real, ec)) {
      roots.push_back(real);
      continue;
    }
    if (std::none_of(roots.begin(), roots.end(), [&](const fs::path& root) { return IsWithin(real, root); }))
      throw Exception(std::string("File lies outside the input folder.") + kMessageBreak + current.string() + " -> " +
                      real.string() + kMessageBreak +
                      "A link to a file must stay in the input folder; link its folder in instead.");
  }
}

// The entry of Folder whose name equals Part without regard to case; of
// several, the first in byte order. A missing folder holds nothing;
// a folder that cannot be listed raises Exception("Folder cannot be read." +
// kMessageBreak + Folder + kMessageBreak + the system's reason).
std::optional<std::string> FindNoCase(const fs::path& Folder, const std::string& Part) {
  std::error_code ec;
  fs::directory_iterator it(Folder.empty() ? fs::path(".") : Folder, ec);
  if (ec == std::errc::no_such_file_or_directory || ec == std::errc::not_a_directory) return std::nullopt;
  if (ec)
    throw Exception(std::string("Folder cannot be read.") + kMessageBreak + Folder.string() + kMessageBreak +
                    ec.message());
  std::optional<std::string> best;
  for (const fs::directory_entry& entry : it) {
    const std::string name = entry.path().filename().string();
    if (SameTextIgnoringCase(name, Part) && (!best || name < *best)) best = name;
  }
  return best;
}

// The entry of Folder named Part: as written when it exists, else without
// regard to case.
std::optional<std::string> FindEntry(const fs::path& Folder, const std::string& Part) {
  if (Exists(Folder / Part)) return Part;
  return FindNoCase(Folder, Part);
}

}  // namespace

std::string TInputFile::DisplayName() const { return InArchive() ? ZipMemberDisplayName(Path, Member) : Path; }

TInputFile ResolveInputFile(const std::string& InputFolder, const std::string& Name) {
  TInputFile file;
  file.Path = ResolveInputPath(InputFolder, Name);
  if (Exists(file.Path)) return file;

  const std::string folder = IncludeTrailingPathDelimiter(InputFolder);
  const std::vector<std::string> parts = SplitName(Name);
  fs::path current(folder);
  std::string resolved;  // relative to folder, "/"-separated
  for (size_t i = 0; i + 1 < parts.size(); ++i) {
    if (const auto entry = FindEntry(current, parts[i])) {
      current /= *entry;
      resolved += *entry + "/";
      continue;
    }
    const auto zipName = FindEntry(current, parts[i] + ".zip");
    std::error_code ec;
    if (!zipName || !fs::is_regular_file(current / *zipName, ec)) break;

    std::string member;
    for (size_t k = i + 1; k < parts.size(); ++k) member += (member.empty() ? "" : "/") + parts[k];
    auto archive = std::make_shared<const TZipArchive>(folder + resolved + *zipName);
    const auto stored = archive->FindMember(member);
    file.Path = archive->Path();
    file.Member = stored ? *stored : member;
    file.MemberFound = stored.has_value();
    file.Archive = std::move(archive);
    return file;
  }
  return file;
}

std::string IncludeTrailingPathDelimiter(const std::string& Folder) {
  if (Folder.empty() || Folder.back() == '/') return Folder;
  return Folder + '/';
}

std::string ResolveInputPath(const std::string& InputFolder, const std::string& Name) {
  const std::string folder = IncludeTrailingPathDelimiter(InputFolder);
  const std::vector<std::string> parts = SplitName(Name);

  std::string relative;
  for (const std::string& part : parts) {
    if (!relative.empty()) relative += '/';
    relative += part;
  }
  if (parts.empty()) return folder;
  if (Exists(folder + relative)) {
    CheckLinksStayInside(folder, parts);
    return folder + relative;
  }

  // Walk the parts, matching each without regard to case while the folders exist.
  fs::path current(folder);
  std::string resolved;
  std::vector<std::string> chosenParts;
  bool matching = true;
  for (const std::string& part : parts) {
    std::string chosen = part;
    if (matching && !Exists(current / part)) {
      if (const auto match = FindNoCase(current, part)) {
        chosen = *match;
      } else {
        matching = false;
      }
    }
    current /= chosen;
    if (!resolved.empty()) resolved += '/';
    resolved += chosen;
    chosenParts.push_back(chosen);
  }
  CheckLinksStayInside(folder, chosenParts);
  return folder + resolved;
}

}  // namespace brisolt
