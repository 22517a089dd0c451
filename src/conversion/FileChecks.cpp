// Input file checks over zlib's crc32.
#include "common/AsciiText.h"
#include "conversion/FileChecks.h"

#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <vector>

#include "archive/ZipArchive.h"
#include "common/Error.h"
#include "imaging/MagickWand.h"
#include "platform/Platform.h"

namespace brisolt {

namespace {

// This is the read size for both CRC loops; it also keeps each length passed to crc32 within
// zlib's uInt.
constexpr size_t kChunkSize = 64 * 1024;

// The message is Headline, a break and FileName, plus the system's text for Error only when Error
// is non-zero; callers pass 0 where no system reason applies, such as a short read.
[[noreturn]] void RaiseFileError(const char* Headline, const std::string& FileName, int Error) {
  std::string message = std::string(Headline) + kMessageBreak + FileName;
  if (Error != 0) message += kMessageBreak + std::string(std::strerror(Error));
  throw Exception(message);
}

// Opens an existing file for reading, or raises "File cannot be opened.".
std::ifstream OpenForReading(const std::string& FileName) {
  // errno is cleared first, so an open that fails without a system error reports no reason rather
  // than a stale one.
  errno = 0;
  std::ifstream file(FileName, std::ios::binary);
  if (!file.is_open()) RaiseFileError("File cannot be opened.", FileName, errno);
  return file;
}

// The CRC-32 of the rest of Stream; false when the stream failed before its end.
bool StreamCrc32(std::istream& Stream, uint32_t& Crc) {
  std::vector<char> buffer(kChunkSize);
  // crc32 with a null buffer returns the initial CRC value, so each computation starts fresh.
  uLong crc = crc32(0L, Z_NULL, 0);
  // The loop ends when a read reaches the end of the stream or fails; the partial last chunk still
  // counts through gcount.
  while (Stream) {
    Stream.read(buffer.data(), static_cast<std::streamsize>(buffer.size()));
    const std::streamsize got = Stream.gcount();
    if (got > 0) crc = crc32(crc, reinterpret_cast<const Bytef*>(buffer.data()), static_cast<uInt>(got));
  }
  Crc = static_cast<uint32_t>(crc);
  // Only badbit means a real read failure, because the normal short read at the end also sets
  // failbit.
  return !Stream.bad();
}

std::string HashText(uint32_t Crc) {
  char text[9];
  // The hash is eight upper-case digits with leading zeros, so 0x00ABCDEF becomes "00ABCDEF"; the
  // buffer holds the eight digits and the terminator.
  std::snprintf(text, sizeof text, "%08X", static_cast<unsigned>(Crc));
  return text;
}

uint32_t BytesCrc32(const std::vector<uint8_t>& Bytes) {
  uLong crc = crc32(0L, Z_NULL, 0);
  // Each call takes at most kChunkSize bytes, so the length fits crc32's uInt even for a very
  // large vector.
  for (size_t done = 0; done < Bytes.size();) {
    const size_t n = std::min(Bytes.size() - done, kChunkSize);
    crc = crc32(crc, Bytes.data() + done, static_cast<uInt>(n));
    done += n;
  }
  return static_cast<uint32_t>(crc);
}

// Only ASCII letters change, so the result does not depend on the locale.
std::string UpperAscii(std::string Text) {
  for (char& c : Text) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return Text;
}

// A hash mismatch of the file shown as Shown: raised, or handed to OnMismatch.
void HashMismatch(const std::string& Shown, const std::string& Hash, const std::string& Found, const std::string& Role,
                  const THashMismatchEvent& OnMismatch) {
  // Without a Role the message has only the headline and the name; the expected and found texts
  // appear only with a Role.
  std::string message = std::string("File hash mismatch.") + kMessageBreak + Shown;
  if (!Role.empty()) message += kMessageBreak + Role + ", expected " + UpperAscii(Hash) + ", found " + Found;
  // With no handler the mismatch raises; with one, the handler gets the same message and the
  // caller carries on.
  if (!OnMismatch) throw Exception(message);
  OnMismatch(message);
}

void CheckBytesHash(const std::vector<uint8_t>& Bytes, const std::string& Hash, const std::string& DisplayName,
                    const std::string& Role, const THashMismatchEvent& OnMismatch) {
  // An empty expected hash means no check, so the bytes are never hashed.
  if (Hash.empty()) return;
  const std::string found = HashText(BytesCrc32(Bytes));
  // Both sides are lowered, so only letter case may differ: "abc" against "00000ABC" still
  // mismatches.
  if (LowerAscii(found) != LowerAscii(Hash)) HashMismatch(DisplayName, Hash, found, Role, OnMismatch);
}

// For archive members, existence is whatever the member lookup recorded in MemberFound.
void CheckMemberFound(const TInputFile& File) {
  if (!File.MemberFound) throw Exception(std::string("File does not exist.") + kMessageBreak + File.DisplayName());
}

}  // namespace

void CheckFileExists(const std::string& FileName) {
  TFileStatus status;
  int error = 0;
  if (!StatusOfPath(FileName, true, status, error)) {
    // A missing name is missing; anything else (a folder on the way that
    // cannot be searched, a loop of links) is a file that cannot be opened.
    if (error != ENOENT && error != ENOTDIR) RaiseFileError("File cannot be opened.", FileName, error);
    throw Exception(std::string("File does not exist.") + kMessageBreak + FileName);
  }
  // A path that exists but is a folder or another non-file kind counts as missing, not as
  // unopenable.
  if (status.Kind != TPathKind::File) throw Exception(std::string("File does not exist.") + kMessageBreak + FileName);
}

namespace {

// The file's hash text, or empty when it matches Hash (or Hash is empty).
std::string MismatchingHash(const std::string& FileName, const std::string& Hash) {
  // Existence is checked before Hash is looked at, so a missing file fails even when Hash is
  // empty.
  CheckFileExists(FileName);
  if (Hash.empty()) return "";
  std::ifstream file = OpenForReading(FileName);
  uint32_t crc = 0;
  // A stream read failure has no errno to report, so the message carries no system reason.
  if (!StreamCrc32(file, crc)) RaiseFileError("File cannot be read.", FileName, 0);
  const std::string found = HashText(crc);
  // It returns the found text rather than a flag so the Role variant can print it.
  return LowerAscii(found) == LowerAscii(Hash) ? "" : found;
}

}  // namespace

void CheckFileHash(const std::string& FileName, const std::string& Hash) {
  // This overload raises only the headline and the name; the found hash text is dropped.
  if (!MismatchingHash(FileName, Hash).empty()) {
    throw Exception(std::string("File hash mismatch.") + kMessageBreak + FileName);
  }
}

void CheckFileHash(const std::string& FileName, const std::string& Hash, const std::string& Role,
                   const THashMismatchEvent& OnMismatch) {
  const std::string found = MismatchingHash(FileName, Hash);
  if (!found.empty()) HashMismatch(FileName, Hash, found, Role, OnMismatch);
}

void CheckInputFileExists(const TInputFile& File) {
  // A member is only looked up; a plain file is opened, so OpenInputFile's own checks apply, and
  // the handle it returns is not kept.
  if (File.InArchive()) {
    CheckMemberFound(File);
  } else {
    OpenInputFile(File);
  }
}

void CheckInputFileHash(const TInputFile& File, const std::string& Hash, const std::string& Role,
                        const THashMismatchEvent& OnMismatch) {
  // Without a hash only existence is checked; with one, the whole file is read and the bytes are
  // discarded.
  if (Hash.empty()) {
    CheckInputFileExists(File);
    return;
  }
  ReadInputFile(File, Hash, Role, OnMismatch);
}

namespace {

// A plain input file, open once: every check and every byte goes through the
// one descriptor, so a name swapped for a link meanwhile changes nothing.
class TOpenInput {
 public:
  // The size comes from the open handle rather than the name, so it describes the same file that
  // ReadInto reads.
  explicit TOpenInput(const TInputFile& File) : FPath(File.Path), FHandle(OpenInputFile(File)) {
    TFileStatus status;
    int error = 0;
    if (!StatusOfOpenFile(FHandle, status, error)) RaiseFileError("File cannot be read.", FPath, error);
    FSize = status.Size;
  }

  uint64_t Size() const { return FSize; }

  // Appends the next Count bytes to Bytes; a file that ends early cannot be read.
  void ReadInto(std::vector<uint8_t>& Bytes, size_t Count) {
    // The vector grows first and is filled in place; a short read loops until the rest has
    // arrived.
    const size_t start = Bytes.size();
    Bytes.resize(start + Count);
    for (size_t got = 0; got < Count;) {
      int error = 0;
      const int64_t n = ReadOpenFile(FHandle, Bytes.data() + start + got, Count - got, error);
      // A zero return is the end of the file before Count bytes, reported without a reason; a
      // negative return carries the system error.
      if (n <= 0) RaiseFileError("File cannot be read.", FPath, n < 0 ? error : 0);
      got += static_cast<size_t>(n);
    }
  }

 private:
  std::string FPath;
  TFileHandle FHandle;
  uint64_t FSize = 0;
};

}  // namespace

std::vector<uint8_t> ReadInputFile(const TInputFile& File, const std::string& Hash, const std::string& Role,
                                   const THashMismatchEvent& OnMismatch) {
  std::vector<uint8_t> bytes;
  if (File.InArchive()) {
    CheckMemberFound(File);
    // The archive applies its own size bound when it reads the member.
    bytes = File.Archive->ReadMember(File.Member);
  } else {
    TOpenInput file(File);
    // The size is checked before anything is allocated, so a 300 MiB file is refused without being
    // read.
    if (file.Size() > kInputMaxFileSize)
      throw Exception("File is too large (" + std::to_string(file.Size()) + " bytes, at most " +
                      std::to_string(kInputMaxFileSize) + ")." + kMessageBreak + File.Path);
    file.ReadInto(bytes, static_cast<size_t>(file.Size()));
  }
  // The hash is checked on the bytes already in memory, so one read serves both the check and the
  // content.
  CheckBytesHash(bytes, Hash, File.DisplayName(), Role, OnMismatch);
  return bytes;
}

std::vector<uint8_t> ReadInputPicture(const TInputFile& File, const std::string& Hash, const std::string& Role,
                                      const THashMismatchEvent& OnMismatch) {
  // Members skip the early size and format checks here.
  if (File.InArchive()) return ReadInputFile(File, Hash, Role, OnMismatch);
  TOpenInput file(File);
  CheckPictureFileSize(file.Size(), File.Path);
  std::vector<uint8_t> bytes;
  const size_t size = static_cast<size_t>(file.Size());
  // A file shorter than the signature is read whole as its head: a 3-byte file reads 3 head bytes
  // and then 0 more.
  const size_t head = std::min(size, kPictureSignatureSize);
  file.ReadInto(bytes, head);
  // The format is judged from the head before the rest is read, so an unknown format costs only a
  // few bytes.
  CheckPictureFormat(bytes.data(), head, File.Path);
  file.ReadInto(bytes, size - head);
  CheckBytesHash(bytes, Hash, File.DisplayName(), Role, OnMismatch);
  return bytes;
}

std::string GetStreamCrc32(std::istream& Stream) {
  uint32_t crc = 0;
  if (!StreamCrc32(Stream, crc)) throw Exception("Stream cannot be read.");
  return HashText(crc);
}

std::string GetBytesCrc32(const std::vector<uint8_t>& Bytes) { return HashText(BytesCrc32(Bytes)); }

int64_t GetFileSize(const std::string& FileName) {
  CheckFileExists(FileName);
  std::ifstream file = OpenForReading(FileName);
  // The size comes from seeking to the end of a fresh stream; tellg gives -1 when that fails.
  file.seekg(0, std::ios::end);
  const std::streamoff size = file.tellg();
  if (size < 0) RaiseFileError("File cannot be read.", FileName, 0);
  return static_cast<int64_t>(size);
}

}  // namespace brisolt
