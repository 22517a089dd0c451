// The rule for collection lines, and the user's record of confirmed collections.
#include "catalogue/CollectionRule.h"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "catalogue/CollectionLine.h"
#include "common/AtomicFile.h"
#include "common/Error.h"
#include "platform/Platform.h"

namespace brisolt {

namespace {

namespace fs = std::filesystem;

// The record stays small: the oldest confirmations go first, and a record
// file grown beyond any real one is not read.
constexpr size_t kMaxRecords = 1000;
// A record file larger than 4 MiB is not read, and counts as holding no records.
constexpr std::streamoff kMaxRecordFileSize = 4 * 1024 * 1024;
constexpr char kRecordHeader[] =
    "# Collection folders confirmed for catalogues: catalogue, file id, collection line, real folder\n";

struct TRecord {
  std::string Catalogue;  // real path
  std::string Identity;   // FileIdentity of the catalogue
  std::string Line;       // the collection line's folder as written
  std::string Folder;     // the collection's real folder
};

// The real location of Path, as far as it exists; the rest as written.
fs::path RealPath(const fs::path& Path) {
  std::error_code ec;
  // weakly_canonical resolves links in the part that exists; if it fails, the path is only made
  // absolute and normalized.
  fs::path real = fs::weakly_canonical(fs::absolute(Path, ec), ec);
  if (ec) real = fs::absolute(Path, ec).lexically_normal();
  std::string text = real.string();
  while (text.size() > 1 && text.back() == '/') text.pop_back();
  return text;
}

bool IsWithin(const fs::path& Path, const fs::path& Root) {
  auto p = Path.begin();
  // The comparison runs part by part, so "/a/bc" is not within "/a/b". A path equal to Root counts
  // as within it. Empty parts of Root, as left by a trailing slash, are skipped.
  for (auto r = Root.begin(); r != Root.end(); ++r, ++p) {
    if (r->empty()) continue;
    if (p == Path.end() || *p != *r) return false;
  }
  return true;
}

// Tabs and line breaks inside a field are written as \t, \n, \r; "\" as "\\".
std::string Escape(const std::string& Field) {
  // Escaping keeps a raw tab, the field separator, and a line break, which would split the record
  // line, out of each field.
  std::string out;
  for (char c : Field) {
    switch (c) {
      case '\\': out += "\\\\"; break;
      case '\t': out += "\\t"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      default: out += c;
    }
  }
  return out;
}

std::vector<std::string> SplitFields(const std::string& Line) {
  // The first field exists from the start and each tab opens the next, so "a<tab>b" gives two
  // fields. An unknown escape yields the escaped character itself, and a trailing lone backslash
  // stays as it is.
  std::vector<std::string> fields(1);
  for (size_t i = 0; i < Line.size(); ++i) {
    const char c = Line[i];
    if (c == '\t') {
      fields.emplace_back();
    } else if (c == '\\' && i + 1 < Line.size()) {
      const char e = Line[++i];
      fields.back() += e == 't' ? '\t' : e == 'n' ? '\n' : e == 'r' ? '\r' : e;
    } else {
      fields.back() += c;
    }
  }
  return fields;
}

std::vector<TRecord> ReadRecords(const std::string& RecordFile) {
  std::vector<TRecord> records;
  // An empty record path, as when there is no config folder, means no records.
  if (RecordFile.empty()) return records;
  // The file is opened at its end so that tellg gives its size before anything is read. A missing
  // file yields no records.
  std::ifstream in(RecordFile, std::ios::binary | std::ios::ate);
  if (!in || in.tellg() > kMaxRecordFileSize) return records;
  in.seekg(0);
  for (std::string line; std::getline(in, line);) {
    if (line.empty() || line.front() == '#') continue;
    std::vector<std::string> f = SplitFields(line);
    // The header, blank lines and lines without exactly four fields are skipped.
    if (f.size() != 4) continue;  // not a line this version wrote
    records.push_back({f[0], f[1], f[2], f[3]});
  }
  return records;
}

// The catalogue's collection as its line gives it; Written empty when it has none.
struct TCollection {
  std::string Written;  // the line's folder as written
  std::string Folder;   // resolved against the catalogue's folder, ending in "/"
  fs::path Real;        // its real location
  fs::path Tree;        // the real location of the catalogue's folder
};

TCollection CollectionOf(const std::string& CatalogueFile) {
  TCollection c;
  std::ifstream in(CatalogueFile, std::ios::binary);
  // An unreadable catalogue, or one without a collection line, leaves Written empty, which callers
  // take as having no collection.
  if (!in) return c;
  const std::string text((std::istreambuf_iterator<char>(in)), {});
  const auto written = FindCollectionLine(text);
  if (!written || written->empty()) return c;
  c.Written = *written;
  c.Folder = CollectionFolder(CatalogueFile);
  c.Real = RealPath(c.Folder);
  std::error_code ec;
  c.Tree = RealPath(fs::absolute(CatalogueFile, ec).parent_path());
  return c;
}

bool Confirmed(const TCollection& C, const std::string& CatalogueFile, const std::string& RecordFile) {
  // A record matches either by the catalogue's real path and the collection's real folder, or by
  // the same non-empty FileIdentity and an unchanged line. A record made under another path still
  // counts through the second test.
  const std::string catalogue = RealPath(CatalogueFile).string();
  const std::string identity = FileIdentity(CatalogueFile);
  for (const TRecord& r : ReadRecords(RecordFile)) {
    if (r.Catalogue == catalogue && r.Folder == C.Real.string()) return true;
    if (!identity.empty() && r.Identity == identity && r.Line == C.Written) return true;
  }
  return false;
}

}  // namespace

std::string ConfirmedCollectionsFile() {
  const std::string base = UserBaseFolder(TUserFolder::Config);
  // An empty result means nothing is recorded: ReadRecords then returns none, and
  // ConfirmCollectionFolder writes nothing.
  return base.empty() ? std::string() : base + "/brisolt/confirmed-collections.txt";
}

std::string AllowedCollectionFolder(const std::string& CatalogueFile, const std::string& RecordFile,
                                    const std::string& Chosen) {
  const TCollection c = CollectionOf(CatalogueFile);
  if (c.Written.empty()) return {};
  // Checks run in order: a folder inside the catalogue's real folder, then the folder the user
  // chose, then a stored confirmation. When none passes, the exception below is thrown.
  if (IsWithin(c.Real, c.Tree)) return c.Folder;
  if (!Chosen.empty() && RealPath(Chosen) == c.Real) return c.Folder;
  if (Confirmed(c, CatalogueFile, RecordFile)) return c.Folder;
  std::string shown = c.Folder;
  // The trailing "/" is dropped so the folder shown can be passed back to --input as is.
  if (shown.size() > 1 && shown.back() == '/') shown.pop_back();
  throw Exception(std::string("Collection folder is not confirmed.") + kMessageBreak + CatalogueFile + kMessageBreak +
                  shown + kMessageBreak + "The catalogue's line \"" + std::string(kCollectionLineStart) + c.Written +
                  "\" leads outside the catalogue's folder, and a catalogue alone never chooses what is read. If "
                  "this is your collection, confirm it once: give it with --input '" + shown +
                  "' (or choose it as the input folder in the window); otherwise give the input folder you mean.");
}

std::string ConfirmCollectionFolder(const std::string& CatalogueFile, const std::string& Folder,
                                    const std::string& RecordFile) {
  if (RecordFile.empty()) return {};
  const TCollection c = CollectionOf(CatalogueFile);
  // Only a folder outside the catalogue's folder that is the same real folder as Folder gets
  // recorded; all other cases return without writing.
  if (c.Written.empty() || IsWithin(c.Real, c.Tree) || RealPath(Folder) != c.Real) return {};
  if (Confirmed(c, CatalogueFile, RecordFile)) return {};

  const TRecord added{RealPath(CatalogueFile).string(), FileIdentity(CatalogueFile), c.Written, c.Real.string()};
  std::vector<TRecord> records = ReadRecords(RecordFile);
  // Each real catalogue path keeps one record: an older one is replaced by the new record at the
  // end.
  std::erase_if(records, [&](const TRecord& r) { return r.Catalogue == added.Catalogue; });
  records.push_back(added);
  // Only the newest kMaxRecords survive. With 1001 records, the first and oldest is removed.
  if (records.size() > kMaxRecords) records.erase(records.begin(), records.end() - kMaxRecords);

  std::string text = kRecordHeader;
  for (const TRecord& r : records)
    text += Escape(r.Catalogue) + '\t' + Escape(r.Identity) + '\t' + Escape(r.Line) + '\t' + Escape(r.Folder) + '\n';
  std::error_code ec;
  // A failure to create the folder is not reported here; the write below then fails and returns
  // its message.
  fs::create_directories(fs::path(RecordFile).parent_path(), ec);
  try {
    WriteFileAtomic(RecordFile, text.data(), text.size(), TSync::None);
  } catch (const Exception& e) {
    // Errors come back as text rather than being thrown. An empty result means the record was
    // written or nothing needed writing.
    return e.what();
  }
  return {};
}

}  // namespace brisolt
