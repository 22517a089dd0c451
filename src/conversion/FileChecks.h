// Checks of the input files before they are read: existence, and content
// against an expected CRC-32; plus the CRC-32 of a stream and a file's size.
//
// A hash text is the standard CRC-32 (as zip and PNG use it) written as eight
// hexadecimal digits with leading zeros. Expected hashes are compared without
// regard to case; any other difference (a blank, a missing leading zero)
// makes them differ.
#pragma once

#include <cstdint>
#include <functional>
#include <istream>
#include <string>
#include <vector>

#include "catalogue/CataloguePath.h"

namespace brisolt {

// Raises Exception("File does not exist." + kMessageBreak + FileName) unless
// FileName names a regular file. A folder is not a file; a symbolic link
// counts when its target is a regular file. A name the system cannot look up
// (a folder on the way that may not be searched, a loop of links) raises
// Exception("File cannot be opened." + kMessageBreak + FileName +
// kMessageBreak + the system's reason) instead.
void CheckFileExists(const std::string& FileName);

// Checks existence as CheckFileExists does; then, when Hash is not empty,
// reads the file and raises Exception("File hash mismatch." + kMessageBreak +
// FileName) when its hash text differs from Hash. An empty Hash does not open
// the file. A file that cannot be opened or read raises Exception("File cannot
// be opened." / "File cannot be read." + kMessageBreak + FileName ...).
void CheckFileHash(const std::string& FileName, const std::string& Hash);

// Called with the full mismatch message instead of raising it.
using THashMismatchEvent = std::function<void(const std::string& Message)>;

// As above, but with a Role a mismatch also says what the file is for and both
// CRC-32 texts: "File hash mismatch." + kMessageBreak + FileName +
// kMessageBreak + Role + ", expected 1A2B3C4D, found 89ABCDEF" (Role e.g.
// "segment SVG of screen 1"). When OnMismatch is set, a mismatch is handed to
// it and the check passes.
void CheckFileHash(const std::string& FileName, const std::string& Hash, const std::string& Role,
                   const THashMismatchEvent& OnMismatch = {});

// The same checks for a resolved input file. A plain file is opened once
// with OpenInputFile (catalogue/CataloguePath.h), which also checks where the
// opened file lies, and every check and byte comes from that one open file;
// a missing file, a folder or a FIFO is "File does not exist.". For an archive member the detail of "File does not exist."
// and "File hash mismatch." is the file's DisplayName (archive and member);
// the hash check reads the member, so the archive's own errors (size,
// inflation, encryption, compression, damage) surface here too.
// Role and OnMismatch work as for CheckFileHash above.
void CheckInputFileExists(const TInputFile& File);
void CheckInputFileHash(const TInputFile& File, const std::string& Hash, const std::string& Role = "",
                        const THashMismatchEvent& OnMismatch = {});

// Largest input file read into memory, in bytes: no input of a game is
// anywhere near it (archive members have the same bound).
inline constexpr uint64_t kInputMaxFileSize = uint64_t{256} * 1024 * 1024;

// The content of the input file, checked as CheckInputFileHash checks it
// (one read serves the check and the content). Raises the messages of
// CheckInputFileHash; a plain file above kInputMaxFileSize is refused unread
// ("File is too large (<size> bytes, at most <bound>)." + break + path).
std::vector<uint8_t> ReadInputFile(const TInputFile& File, const std::string& Hash, const std::string& Role = "",
                                   const THashMismatchEvent& OnMismatch = {});

// The content of an input picture, read as ReadInputFile reads it, after two
// checks that need no more than its size and its first bytes: a plain file
// above kPictureMaxFileSize is refused unread ("Picture file is too large
// (<size> bytes, at most <bound>)." + break + path), and one whose first bytes
// show no format the wand reads is refused with the wand's own error (see
// CheckPictureFormat). Archive members, read whole by the archive within its
// own bounds, meet the same refusals when the wand reads them.
std::vector<uint8_t> ReadInputPicture(const TInputFile& File, const std::string& Hash, const std::string& Role = "",
                                      const THashMismatchEvent& OnMismatch = {});

// The CRC-32 of the bytes from the stream's current position to its end, as
// eight upper-case hexadecimal digits. Reads in chunks. Raises Exception
// ("Stream cannot be read.") when the stream fails other than at its end.
std::string GetStreamCrc32(std::istream& Stream);

// The CRC-32 of Bytes, as GetStreamCrc32 writes it.
std::string GetBytesCrc32(const std::vector<uint8_t>& Bytes);

// The length of the file in bytes. Raises "File does not exist." as
// CheckFileExists does, or "File cannot be opened." when it cannot be opened.
int64_t GetFileSize(const std::string& FileName);

}  // namespace brisolt
