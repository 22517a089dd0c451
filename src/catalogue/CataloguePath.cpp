// Resolution of catalogue file names under the input folder.
#include "common/AsciiText.h"
#include "catalogue/CataloguePath.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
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

[[noreturn]] void RaiseOutside(const std::string& Path, const std::string& Real) {
  throw Exception(std::string("File lies outside the input folder.") + kMessageBreak + Path + " -> " + Real +
                  kMessageBreak + "A link to a file must stay in the input folder; link its folder in instead.");
}

bool WithinAny(const fs::path& Real, const std::vector<std::string>& Roots) {
  return std::any_of(Roots.begin(), Roots.end(), [&](const std::string& root) { return IsWithin(Real, root); });
}

// The real folders a file reached by walking Parts from Folder may lie in,
// after refusing one that a catalogue name reaches through a link to a file
// outside them. Each link to a folder met on the way brings that folder in:
// the files it holds may be read, and so may files that links below it lead
// to within it. A link to a file must lead into the input folder or into a
// folder brought in on the way. Parts that do not exist, or dangling links,
// end the walk: the existence check reports them.
std::vector<std::string> CheckLinksStayInside(const std::string& Folder, const std::vector<std::string>& Parts) {
  std::error_code ec;
  fs::path current(Folder.empty() ? "." : Folder);
  fs::path root = fs::canonical(current, ec);
  // A folder that does not exist yet holds whatever appears there by name.
  if (ec) root = fs::absolute(current, ec).lexically_normal();
  std::vector<std::string> roots{root.string()};
  for (const std::string& part : Parts) {
    current /= part;
    const fs::file_status status = fs::symlink_status(current, ec);
    if (ec || !fs::is_symlink(status)) continue;
    const fs::path real = fs::canonical(current, ec);
    if (ec) break;
    if (fs::is_directory(real, ec)) {
      roots.push_back(real.string());
      continue;
    }
    if (!WithinAny(real, roots)) RaiseOutside(current.string(), real.string());
  }
  return roots;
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

std::string ResolvePath(const std::string& InputFolder, const std::string& Name, std::vector<std::string>& Roots);
std::vector<std::string> ArchiveRoots(const std::string& Folder, const std::string& Resolved,
                                      const std::string& ZipName);

}  // namespace

std::string TInputFile::DisplayName() const { return InArchive() ? ZipMemberDisplayName(Path, Member) : Path; }

TInputFile ResolveInputFile(const std::string& InputFolder, const std::string& Name) {
  TInputFile file;
  file.Path = ResolvePath(InputFolder, Name, file.Roots);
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
    // The archive may lie where the folders on the way allow, or where a link
    // to it leads, as found now: opening it checks the file it opened.
    TInputFile archiveFile = TInputFile::PlainFile(folder + resolved + *zipName);
    archiveFile.Roots = ArchiveRoots(folder, resolved, *zipName);
    auto archive = std::make_shared<const TZipArchive>(OpenInputFile(archiveFile), archiveFile.Path);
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
  std::vector<std::string> roots;
  return ResolvePath(InputFolder, Name, roots);
}

namespace {

std::string ResolvePath(const std::string& InputFolder, const std::string& Name, std::vector<std::string>& Roots) {
  const std::string folder = IncludeTrailingPathDelimiter(InputFolder);
  const std::vector<std::string> parts = SplitName(Name);

  std::string relative;
  for (const std::string& part : parts) {
    if (!relative.empty()) relative += '/';
    relative += part;
  }
  if (parts.empty()) {
    Roots = CheckLinksStayInside(folder, parts);
    return folder;
  }
  if (Exists(folder + relative)) {
    Roots = CheckLinksStayInside(folder, parts);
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
  Roots = CheckLinksStayInside(folder, chosenParts);
  return folder + resolved;
}

// The real places an archive standing in for a folder may lie in: the
// folders on the way to it (Resolved, "/"-separated and ending in "/", below
// Folder) allow, and where the archive's own name leads when it is a link.
std::vector<std::string> ArchiveRoots(const std::string& Folder, const std::string& Resolved,
                                      const std::string& ZipName) {
  std::vector<std::string> parts;
  for (size_t start = 0, end; (end = Resolved.find('/', start)) != std::string::npos; start = end + 1)
    parts.push_back(Resolved.substr(start, end - start));
  std::vector<std::string> roots = CheckLinksStayInside(Folder, parts);
  const fs::path archive = fs::path(Folder) / Resolved / ZipName;
  std::error_code ec;
  if (fs::is_symlink(fs::symlink_status(archive, ec))) {
    const fs::path real = fs::canonical(archive, ec);
    if (!ec) roots.push_back(real.string());
  }
  return roots;
}

[[noreturn]] void RaiseFileError(const char* Headline, const std::string& Path, int Error) {
  throw Exception(std::string(Headline) + kMessageBreak + Path + kMessageBreak + std::strerror(Error));
}

// Links followed at the last part of a name before it counts as a loop, as
// the system counts them.
constexpr int kMaxLinkSteps = 40;

}  // namespace

TFileHandle OpenInputFile(const TInputFile& File) {
  fs::path current(File.Path);
  for (int step = 0;; ++step) {
    int error = 0;
    TFileHandle handle = OpenInputForReading(current.string(), error);
    if (!handle.IsOpen()) {
      if (error == ENOENT || error == ENOTDIR)
        throw Exception(std::string("File does not exist.") + kMessageBreak + File.Path);
      if (error != ELOOP || File.Roots.empty() || step == kMaxLinkSteps)
        RaiseFileError("File cannot be opened.", File.Path, error);
      // The last part is a link: one step along it. Where the file that is
      // finally opened lies decides, not the names on the way.
      std::error_code ec;
      const fs::path target = fs::read_symlink(current, ec);
      if (ec) RaiseFileError("File cannot be opened.", File.Path, ELOOP);
      current = target.is_absolute() ? target : current.parent_path() / target;
      continue;
    }
    TFileStatus status;
    if (!StatusOfOpenFile(handle, status, error)) RaiseFileError("File cannot be opened.", File.Path, error);
    if (status.Kind != TPathKind::File)
      throw Exception(std::string("File does not exist.") + kMessageBreak + File.Path);
    if (File.Roots.empty()) return handle;
    const std::string real = LocationOfOpenFile(handle, current.string());
    if (real.empty())
      throw Exception(std::string("File cannot be opened.") + kMessageBreak + File.Path + kMessageBreak +
                      "It was removed or replaced while it was opened.");
    if (!WithinAny(real, File.Roots)) RaiseOutside(File.Path, real);
    return handle;
  }
}

}  // namespace brisolt
