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

namespace brisolt {

// Raises Exception("File does not exist." + kMessageBreak + FileName) unless
// FileName names a regular file. A folder is not a file; a symbolic link
// counts when its target is a regular file.
void CheckFileExists(const std::string& FileName);

// Checks existence as CheckFileExists does; then, when Hash is not empty,
// reads the file and raises Exception("File hash mismatch." + kMessageBreak +
// FileName) when its hash text differs from Hash. An empty Hash does not open
// the file. A file that cannot be opened or read raises Exception("File cannot
// be opened." / "File cannot be read." + kMessageBreak + FileName ...).
void CheckFileHash(const std::string& FileName, const std::string& Hash);

// Called with the full mismatch message instead of raising it.
using THashMismatchEvent = std::function<void(const std::string& Message)>;

// As above, but a mismatch says what the file is for and both CRC-32 texts:
// "File hash mismatch." + kMessageBreak + FileName + kMessageBreak + Role +
// ", expected 1A2B3C4D, found 89ABCDEF" (Role e.g. "segment SVG of screen 1").
// When OnMismatch is set, a mismatch is handed to it and the check passes.
void CheckFileHash(const std::string& FileName, const std::string& Hash, const std::string& Role,
                   const THashMismatchEvent& OnMismatch = {});

// The CRC-32 of the bytes from the stream's current position to its end, as
// eight upper-case hexadecimal digits. Reads in chunks. Raises Exception
// ("Stream cannot be read.") when the stream fails other than at its end.
std::string GetStreamCrc32(std::istream& Stream);

// The length of the file in bytes. Raises "File does not exist." as
// CheckFileExists does, or "File cannot be opened." when it cannot be opened.
int64_t GetFileSize(const std::string& FileName);

}  // namespace brisolt
