// Read-only access to the members of a zip archive, with the limits that
// keep a hostile archive from exhausting memory.
//
// Opening checks the archive as a whole; reading a member checks that member.
// Every failure raises Exception with a headline and, as detail, the archive
// (and the member) concerned. An instance may be used from one thread at a
// time; separate instances are independent.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/Platform.h"

namespace brisolt {

// Largest member size read, in bytes (256 MiB).
inline constexpr uint64_t kZipMemberSizeLimit = uint64_t{256} * 1024 * 1024;
// Largest ratio of a member's size to its compressed size.
inline constexpr uint64_t kZipInflationLimit = 1000;

// The detail text naming a member of an archive in messages.
std::string ZipMemberDisplayName(const std::string& ArchivePath, const std::string& Member);

class TZipArchive {
 public:
  // Opens the archive for reading. Raises Exception naming the archive when it
  // cannot be opened, is damaged, holds two members whose names differ only in
  // letter case, or holds a member whose name leaves the archive (a ".."
  // part, an absolute name or a drive).
  explicit TZipArchive(const std::string& Path);
  // The same for an archive already open as File, which the archive then
  // owns: every byte comes from that file, whatever Path names by then. Path
  // names the archive in messages.
  TZipArchive(TFileHandle File, const std::string& Path);
  ~TZipArchive();
  TZipArchive(const TZipArchive&) = delete;
  TZipArchive& operator=(const TZipArchive&) = delete;

  const std::string& Path() const;

  // File members (not folder entries), in archive order, "/"-separated as stored.
  std::vector<std::string> MemberNames() const;

  // The stored name of the member equal to Name without regard to ASCII case;
  // nullopt when none. "\" and "/" both separate parts, and empty and "."
  // parts are skipped, in Name and in the stored names alike.
  std::optional<std::string> FindMember(const std::string& Name) const;

  // The member's bytes. Raises Exception naming archive and member when the
  // member does not exist, is over kZipMemberSizeLimit, inflates more than
  // kZipInflationLimit times, is encrypted, uses an unsupported compression
  // method, or is damaged (including a CRC error).
  std::vector<uint8_t> ReadMember(const std::string& StoredName) const;

  // The size the member states for itself, without reading it; nullopt when
  // there is no such member or it states none.
  std::optional<uint64_t> MemberSize(const std::string& StoredName) const;

 private:
  void ListMembers();

  struct TImpl;
  std::string FPath;
  std::unique_ptr<TImpl> FImpl;
};

}  // namespace brisolt
