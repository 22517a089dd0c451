// Zip archive reading over libzip.
#include "common/AsciiText.h"
#include "archive/ZipArchive.h"

#include <zip.h>

#include <algorithm>
#include <map>

#include "common/Error.h"

namespace brisolt {

namespace {

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

// The parts of a member name without empty and "." parts, joined by "/".
// Sets Leaves when the name leaves the archive: a ".." part, a leading
// separator or a drive ("C:").
std::string NormalName(const std::string& Name, bool& Leaves) {
  // With the splitting described above, a\.\b//c becomes "a/b/c".
  std::string result;
  for (const std::string& part : SplitRelativeName(Name, Leaves)) {
    if (!result.empty()) result += '/';
    result += part;
  }
  return result;
}

std::string ZipErrorText(int Code) {
  zip_error_t error;
  zip_error_init_with_code(&error, Code);
  // The text belongs to error and is freed by zip_error_fini, so it is copied into a std::string
  // first.
  std::string text = zip_error_strerror(&error);
  zip_error_fini(&error);
  return text;
}

[[noreturn]] void RaiseArchive(const char* Headline, const std::string& Path, const std::string& Reason) {
  // The message is the headline, then the path, then the reason when there is one, each after
  // kMessageBreak.
  std::string message = std::string(Headline) + kMessageBreak + Path;
  if (!Reason.empty()) message += kMessageBreak + Reason;
  throw Exception(message);
}

struct TZipCloser {
  // The archive is only read, so it is closed with zip_discard, which writes nothing back.
  void operator()(zip_t* Zip) const { zip_discard(Zip); }
};
struct TZipFileCloser {
  void operator()(zip_file_t* File) const { zip_fclose(File); }
};

}  // namespace

std::string ZipMemberDisplayName(const std::string& ArchivePath, const std::string& Member) {
  return ArchivePath + ", member " + Member;
}

struct TZipArchive::TImpl {
  struct TMember {
    std::string Name;
    zip_uint64_t Index;
  };
  std::unique_ptr<zip_t, TZipCloser> Zip;
  std::vector<TMember> Members;               // file members in archive order
  std::map<std::string, size_t> ByLowerName;  // lower-case normal name -> position in Members
};

namespace {

[[noreturn]] void RaiseOpenFailure(const std::string& Path, int Code) {
  // Codes for a missing, unopenable or unreadable file or for lack of memory are reported as an
  // archive that cannot be opened; any other code, such as a failed consistency check, counts as
  // damage.
  const bool unreadable = Code == ZIP_ER_NOENT || Code == ZIP_ER_OPEN || Code == ZIP_ER_READ || Code == ZIP_ER_MEMORY;
  RaiseArchive(unreadable ? "Archive cannot be opened." : "Archive is damaged.", Path, ZipErrorText(Code));
}

}  // namespace

TZipArchive::TZipArchive(const std::string& Path) : FPath(Path), FImpl(std::make_unique<TImpl>()) {
  int code = 0;
  // ZIP_CHECKCONS has libzip check the archive's consistency on opening, so a damaged archive
  // fails here rather than on a later read.
  zip_t* zip = zip_open(Path.c_str(), ZIP_RDONLY | ZIP_CHECKCONS, &code);
  if (zip == nullptr) RaiseOpenFailure(Path, code);
  FImpl->Zip.reset(zip);
  ListMembers();
}

TZipArchive::TZipArchive(TFileHandle File, const std::string& Path) : FPath(Path), FImpl(std::make_unique<TImpl>()) {
  int code = 0;
  zip_t* zip = zip_fdopen(File.Descriptor(), ZIP_CHECKCONS, &code);
  if (zip == nullptr) RaiseOpenFailure(Path, code);  // the descriptor stays ours, and File closes it
  File.Release();                                    // libzip closes it with the archive
  FImpl->Zip.reset(zip);
  ListMembers();
}

void TZipArchive::ListMembers() {
  const std::string& Path = FPath;
  zip_t* zip = FImpl->Zip.get();

  // A negative count is libzip's error result.
  const zip_int64_t count = zip_get_num_entries(zip, 0);
  if (count < 0) RaiseArchive("Archive is damaged.", Path, "");
  // Folders stay in seen so that two spellings of one folder are caught too, although only files
  // enter Members.
  std::map<std::string, std::string> seen;  // lower-case normal name -> stored name, folders included
  for (zip_uint64_t i = 0; i < static_cast<zip_uint64_t>(count); ++i) {
    const char* raw = zip_get_name(zip, i, 0);
    if (raw == nullptr) RaiseArchive("Archive is damaged.", Path, zip_strerror(zip));
    const std::string name = raw;
    bool leaves = false;
    const std::string normal = NormalName(name, leaves);
    // One such member refuses the whole archive, not just that member.
    if (leaves) {
      throw Exception(std::string("Archive member name leaves the archive.") + kMessageBreak +
                      ZipMemberDisplayName(Path, name));
    }
    const bool folder = !name.empty() && IsSeparator(name.back());
    // A folder keeps a trailing "/" in its key, so folder "a/" and file "a" do not collide, while
    // "Dir/X.txt" and "dir/x.TXT" both give "dir/x.txt".
    const std::string key = LowerAscii(normal) + (folder ? "/" : "");
    const auto [it, added] = seen.emplace(key, name);
    if (!added) {
      bool ignored = false;
      // The earlier member is normalised again with its exact case: when it equals this one's, as
      // for "a/b" and "a//b", the names are the same; otherwise they differ only in case.
      const char* headline = NormalName(it->second, ignored) == normal
                                 ? "Archive holds two members of the same name."
                                 : "Archive holds two members whose names differ only in letter case.";
      throw Exception(std::string(headline) + kMessageBreak + Path + kMessageBreak + it->second + ", " + name);
    }
    if (folder) continue;
    // The position is taken before push_back, so it is the index the new member gets.
    FImpl->ByLowerName.emplace(LowerAscii(normal), FImpl->Members.size());
    FImpl->Members.push_back({name, i});
  }
}

TZipArchive::~TZipArchive() = default;

const std::string& TZipArchive::Path() const { return FPath; }

std::vector<std::string> TZipArchive::MemberNames() const {
  std::vector<std::string> names;
  names.reserve(FImpl->Members.size());
  for (const auto& member : FImpl->Members) names.push_back(member.Name);
  return names;
}

std::optional<std::string> TZipArchive::FindMember(const std::string& Name) const {
  bool leaves = false;
  const std::string normal = NormalName(Name, leaves);
  // A leaving name cannot match, as any such member refused the archive at opening.
  if (leaves) return std::nullopt;
  const auto it = FImpl->ByLowerName.find(LowerAscii(normal));
  if (it == FImpl->ByLowerName.end()) return std::nullopt;
  return FImpl->Members[it->second].Name;
}

std::optional<uint64_t> TZipArchive::MemberSize(const std::string& StoredName) const {
  // MemberSize and ReadMember look for the exact stored name by a linear search, without
  // FindMember's case folding, so the stored name FindMember returns is what they take.
  const auto member = std::find_if(FImpl->Members.begin(), FImpl->Members.end(),
                                   [&](const TImpl::TMember& m) { return m.Name == StoredName; });
  if (member == FImpl->Members.end()) return std::nullopt;
  zip_stat_t stat;
  zip_stat_init(&stat);
  // A failed stat, or one without a valid size, reads as no stated size.
  if (zip_stat_index(FImpl->Zip.get(), member->Index, 0, &stat) != 0 || !(stat.valid & ZIP_STAT_SIZE)) {
    return std::nullopt;
  }
  return stat.size;
}

std::vector<uint8_t> TZipArchive::ReadMember(const std::string& StoredName) const {
  const auto member = std::find_if(FImpl->Members.begin(), FImpl->Members.end(),
                                   [&](const TImpl::TMember& m) { return m.Name == StoredName; });
  const std::string where = ZipMemberDisplayName(FPath, StoredName);
  // The lambda always throws, so each call below ends ReadMember.
  auto raise = [&](const char* Headline, const std::string& Reason) {
    std::string message = std::string(Headline) + kMessageBreak + where;
    if (!Reason.empty()) message += kMessageBreak + Reason;
    throw Exception(message);
  };
  if (member == FImpl->Members.end()) raise("Archive member does not exist.", "");

  zip_t* zip = FImpl->Zip.get();
  zip_stat_t stat;
  zip_stat_init(&stat);
  if (zip_stat_index(zip, member->Index, 0, &stat) != 0) raise("Archive member is damaged.", zip_strerror(zip));
  // The four fields read by the checks below must all be valid; any missing one counts as damage.
  const zip_uint64_t needed = ZIP_STAT_SIZE | ZIP_STAT_COMP_SIZE | ZIP_STAT_COMP_METHOD | ZIP_STAT_ENCRYPTION_METHOD;
  if ((stat.valid & needed) != needed) raise("Archive member is damaged.", "");

  // Encryption is refused from the stated method before the member is opened.
  if (stat.encryption_method != ZIP_EM_NONE) raise("Archive member is encrypted.", "");
  if (stat.size > kZipMemberSizeLimit) {
    raise("Archive member is too large.",
          std::to_string(stat.size) + " bytes; the limit is " + std::to_string(kZipMemberSizeLimit) + " bytes.");
  }
  // Size is at most the limit here, so the product cannot overflow once the
  // compressed size is known to be smaller than the size.
  if (stat.size > 0 && (stat.comp_size < stat.size && stat.size > stat.comp_size * kZipInflationLimit)) {
    // For a compressed size of 1000 bytes the largest accepted size is 1000000, and 1000001 is
    // refused; a member whose compressed size is not smaller than its size is never refused here.
    raise("Archive member inflates too much.", std::to_string(stat.comp_size) + " bytes inflate to " +
                                                   std::to_string(stat.size) + " bytes; the limit is " +
                                                   std::to_string(kZipInflationLimit) + " times.");
  }
  // Stored members need no decompressor; any other method must be one this libzip supports.
  if (stat.comp_method != ZIP_CM_STORE && !zip_compression_method_supported(stat.comp_method, 0)) {
    raise("Archive member uses an unsupported compression method.", "Method " + std::to_string(stat.comp_method) + ".");
  }

  std::unique_ptr<zip_file_t, TZipFileCloser> file(zip_fopen_index(zip, member->Index, 0));
  if (!file) {
    const int code = zip_error_code_zip(zip_get_error(zip));
    // Opening can still fail for a method or encryption the stat gave no reason to refuse; the
    // archive's error code tells which message applies.
    if (code == ZIP_ER_COMPNOTSUPP) raise("Archive member uses an unsupported compression method.", "");
    if (code == ZIP_ER_ENCRNOTSUPP || code == ZIP_ER_NOPASSWD) raise("Archive member is encrypted.", "");
    raise("Archive member is damaged.", zip_strerror(zip));
  }
  // The size is at most kZipMemberSizeLimit here, so the size_t cast keeps it whole.
  std::vector<uint8_t> bytes(static_cast<size_t>(stat.size));
  size_t got = 0;
  while (got < bytes.size()) {
    // zip_fread may return fewer bytes than asked, hence the loop; 0 before the buffer is full
    // means the data is shorter than its stated size.
    const zip_int64_t n = zip_fread(file.get(), bytes.data() + got, bytes.size() - got);
    if (n < 0) raise("Archive member is damaged.", zip_file_strerror(file.get()));
    if (n == 0) raise("Archive member is damaged.", "The member ends early.");
    got += static_cast<size_t>(n);
  }
  // Reading past the stated size reaches the end of the data, where the CRC is checked.
  uint8_t extra = 0;
  const zip_int64_t n = zip_fread(file.get(), &extra, 1);
  if (n < 0) raise("Archive member is damaged.", zip_file_strerror(file.get()));
  // A byte past the stated size means the stated size is too small.
  if (n > 0) raise("Archive member is damaged.", "The member is longer than stated.");
  return bytes;
}

}  // namespace brisolt
