// Input file checks: existence, CRC-32 hash texts and their comparison, file
// size; the same checks and reads for plain files and archive members.
#include "conversion/FileChecks.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <fstream>
#include <sstream>
#include <vector>

#include "TestSupport.h"
#include "ZipTestSupport.h"
#include "common/Error.h"

namespace brisolt {
namespace {

using test::TempDir;
using test::WriteFile;

// The message of the Exception that Fn raises, or "" when it raises none.
template <typename F>
std::string MessageOf(F&& Fn) {
  try {
    Fn();
  } catch (const Exception& e) {
    return e.what();
  }
  return "";
}

TEST(GetStreamCrc32, StandardCheckValues) {
  struct {
    std::string Bytes;
    std::string Crc;
  } cases[] = {
      {"123456789", "CBF43926"},
      {"", "00000000"},
      {"x31", "001685F0"},  // leading zeros kept
      {std::string("\0\0\0\0", 4), "2144DF1C"},
      {"The quick brown fox jumps over the lazy dog", "414FA339"},
  };
  for (const auto& c : cases) {
    std::istringstream stream(c.Bytes);
    EXPECT_EQ(GetStreamCrc32(stream), c.Crc) << "bytes: " << c.Bytes;
  }
}

TEST(GetStreamCrc32, StartsAtTheCurrentPosition) {
  std::istringstream stream("abc123456789");
  stream.seekg(3);
  EXPECT_EQ(GetStreamCrc32(stream), "CBF43926");
}

TEST(GetStreamCrc32, ReadsStreamsLongerThanOneChunk) {
  // Several chunks plus a partial one; compared against the value of the
  // same bytes hashed in one piece from a second stream read byte by byte.
  std::string bytes(300 * 1024 + 17, '\0');
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>((i * 131 + 7) % 251);
  std::istringstream whole(bytes);
  const std::string crc = GetStreamCrc32(whole);

  // Reference: the bitwise CRC-32 of the reflected polynomial.
  uint32_t value = 0xFFFFFFFFu;
  for (unsigned char b : bytes) {
    value ^= b;
    for (int k = 0; k < 8; ++k) value = (value >> 1) ^ (0xEDB88320u & (0u - (value & 1u)));
  }
  char expected[9];
  std::snprintf(expected, sizeof expected, "%08X", ~value);
  EXPECT_EQ(crc, expected);
}

TEST(CheckFileExists, AcceptsFilesAndLinksToFiles) {
  TempDir dir;
  WriteFile(dir.file("a.bin"), "data");
  std::filesystem::create_symlink(dir.file("a.bin"), dir.file("link.bin"));
  EXPECT_NO_THROW(CheckFileExists(dir.file("a.bin")));
  EXPECT_NO_THROW(CheckFileExists(dir.file("link.bin")));
}

TEST(CheckFileExists, RefusesMissingFilesFoldersAndDanglingLinks) {
  TempDir dir;
  std::filesystem::create_directory(dir.file("folder"));
  std::filesystem::create_symlink(dir.file("folder"), dir.file("folderlink"));
  std::filesystem::create_symlink(dir.file("gone.bin"), dir.file("dangling"));
  for (const std::string name : {"missing.bin", "folder", "folderlink", "dangling"}) {
    const std::string path = dir.file(name);
    EXPECT_EQ(MessageOf([&] { CheckFileExists(path); }), "File does not exist.\r\n\r\n" + path) << name;
    EXPECT_EQ(MessageOf([&] { CheckFileHash(path, "CBF43926"); }), "File does not exist.\r\n\r\n" + path) << name;
  }
  // The input folder itself, as an empty catalogue name makes it.
  EXPECT_EQ(MessageOf([&] { CheckFileExists(dir.folder()); }), "File does not exist.\r\n\r\n" + dir.folder());
}

// A name that cannot be looked up is not called missing: the message says
// why. A loop of links fails for everyone; a folder that may not be searched
// only for users other than root.
TEST(CheckFileExists, NamesThatCannotBeLookedUpSayWhy) {
  TempDir dir;
  std::filesystem::create_symlink(dir.file("loop"), dir.file("loop"));
  WriteFile(dir.file("closed/a.bin"), "data");
  struct {
    std::string Path;
    const char* Reason;
  } cases[] = {
      {dir.file("loop"), "Too many levels of symbolic links"},
      {dir.file("loop/a.bin"), "Too many levels of symbolic links"},
      {dir.file("closed/a.bin"), "Permission denied"},
  };
  ASSERT_EQ(chmod(dir.file("closed").c_str(), 0), 0);
  for (const auto& c : cases) {
    if (geteuid() == 0 && std::string(c.Reason) == "Permission denied") continue;
    const std::string expected = "File cannot be opened.\r\n\r\n" + c.Path + "\r\n\r\n" + c.Reason;
    EXPECT_EQ(MessageOf([&] { CheckFileExists(c.Path); }), expected);
    EXPECT_EQ(MessageOf([&] { CheckFileHash(c.Path, ""); }), expected);
    EXPECT_EQ(MessageOf([&] { ReadInputFile(TInputFile::PlainFile(c.Path), ""); }), expected);
  }
  chmod(dir.file("closed").c_str(), 0700);
}

TEST(CheckFileHash, ComparesHashTextsWithoutRegardToCaseOnly) {
  TempDir dir;
  WriteFile(dir.file("digits.bin"), "123456789");  // CBF43926
  WriteFile(dir.file("zeros.bin"), "x31");         // 001685F0
  WriteFile(dir.file("empty.bin"), "");            // 00000000
  struct {
    const char* File;
    const char* Hash;
    bool Matches;
  } cases[] = {
      {"digits.bin", "CBF43926", true},   {"digits.bin", "cbf43926", true},    {"digits.bin", "CbF43926", true},
      {"digits.bin", " CBF43926", false},  // leading blank
      {"digits.bin", "CBF43926 ", false},  // trailing blank
      {"digits.bin", "CBF43927", false},  {"digits.bin", "0xCBF43926", false}, {"zeros.bin", "001685F0", true},
      {"zeros.bin", "001685f0", true},    {"zeros.bin", "01685F0", false},  // one leading zero dropped
      {"zeros.bin", "1685F0", false},                                       // both dropped
      {"empty.bin", "00000000", true},    {"empty.bin", "0", false},
  };
  for (const auto& c : cases) {
    const std::string path = dir.file(c.File);
    const std::string message = MessageOf([&] { CheckFileHash(path, c.Hash); });
    EXPECT_EQ(message, c.Matches ? "" : "File hash mismatch.\r\n\r\n" + path)
        << c.File << " against \"" << c.Hash << "\"";
  }
}

// With a role, a mismatch also says what the file is for and both hash texts
// (upper case); a handler receives that message instead of the exception.
TEST(CheckFileHash, RoleAddsExpectedAndFoundCrcs) {
  TempDir dir;
  const std::string path = dir.file("digits.bin");
  WriteFile(path, "123456789");  // CBF43926
  const std::string expected =
      "File hash mismatch.\r\n\r\n" + path + "\r\n\r\nsegment SVG of screen 1, expected 1A2B3C4D, found CBF43926";
  EXPECT_EQ(MessageOf([&] { CheckFileHash(path, "1a2b3c4d", "segment SVG of screen 1"); }), expected);
  EXPECT_EQ(MessageOf([&] { CheckFileHash(path, "cbf43926", "program ROM"); }), "");
  EXPECT_EQ(MessageOf([&] { CheckFileHash(path, "", "program ROM"); }), "");

  std::vector<std::string> told;
  const auto tell = [&](const std::string& m) { told.push_back(m); };
  EXPECT_EQ(MessageOf([&] { CheckFileHash(path, "1A2B3C4D", "segment SVG of screen 1", tell); }), "");
  EXPECT_EQ(told, std::vector<std::string>{expected});
  // Missing files are never excused.
  EXPECT_EQ(MessageOf([&] { CheckFileHash(dir.file("none.bin"), "1A2B3C4D", "program ROM", tell); }),
            "File does not exist.\r\n\r\n" + dir.file("none.bin"));
  EXPECT_EQ(told.size(), 1u);
}

TEST(CheckFileHash, EmptyHashChecksExistenceWithoutOpening) {
  // A regular file that exists but cannot be opened for reading: a file
  // without permissions, or, for root (who may open those), a write-only
  // kernel setting.
  TempDir dir;
  std::string path = dir.file("locked.bin");
  WriteFile(path, "123456789");
  ASSERT_EQ(chmod(path.c_str(), 0), 0);
  if (geteuid() == 0) path = "/proc/sys/vm/drop_caches";
  if (std::ifstream(path).is_open()) GTEST_SKIP() << "no unreadable file available";

  // Not opened: no error although the file cannot be read.
  EXPECT_NO_THROW(CheckFileHash(path, ""));
  // With a hash it must be opened, and the failure names the file.
  const std::string message = MessageOf([&] { CheckFileHash(path, "CBF43926"); });
  EXPECT_EQ(message.rfind("File cannot be opened.\r\n\r\n" + path, 0), 0u) << message;
  EXPECT_EQ(MessageOf([&] { GetFileSize(path); }).rfind("File cannot be opened.\r\n\r\n" + path, 0), 0u);
}

TEST(GetFileSize, ReturnsTheLengthInBytes) {
  TempDir dir;
  WriteFile(dir.file("empty.bin"), "");
  WriteFile(dir.file("nine.bin"), "123456789");
  const std::string big(200000, 'z');
  WriteFile(dir.file("big.bin"), big);
  EXPECT_EQ(GetFileSize(dir.file("empty.bin")), 0);
  EXPECT_EQ(GetFileSize(dir.file("nine.bin")), 9);
  EXPECT_EQ(GetFileSize(dir.file("big.bin")), 200000);
  EXPECT_EQ(MessageOf([&] { GetFileSize(dir.file("none.bin")); }),
            "File does not exist.\r\n\r\n" + dir.file("none.bin"));
}

// ---------------------------------------------------------------------------
// Input files: plain files and archive members alike.

TEST(InputFile, ChecksAndReadsPlainFilesAndMembersAlike) {
  TempDir dir;
  WriteFile(dir.file("plain/check.bin"), "123456789");
  test::WriteZip(dir.file("set.zip"), {{"sub/Check.bin", "123456789"}, {"empty.bin", ""}});
  const TInputFile plain = ResolveInputFile(dir.folder(), "plain\\check.bin");
  const TInputFile member = ResolveInputFile(dir.folder(), "set\\sub\\check.bin");
  ASSERT_FALSE(plain.InArchive());
  ASSERT_TRUE(member.InArchive());
  const std::vector<uint8_t> expected{'1', '2', '3', '4', '5', '6', '7', '8', '9'};
  for (const TInputFile& file : {plain, member}) {
    const std::string name = file.DisplayName();
    EXPECT_NO_THROW(CheckInputFileExists(file)) << name;
    for (const std::string hash : {"", "CBF43926", "cbf43926"}) {
      EXPECT_NO_THROW(CheckInputFileHash(file, hash)) << name << " " << hash;
      EXPECT_EQ(ReadInputFile(file, hash), expected) << name << " " << hash;
    }
    for (const std::string hash : {"CBF43927", " CBF43926", "BF43926"}) {
      EXPECT_EQ(MessageOf([&] { CheckInputFileHash(file, hash); }), "File hash mismatch.\r\n\r\n" + name) << hash;
      EXPECT_EQ(MessageOf([&] { ReadInputFile(file, hash); }), "File hash mismatch.\r\n\r\n" + name) << hash;
    }
  }
  EXPECT_EQ(member.DisplayName(), dir.folder() + "set.zip, member sub/Check.bin");
  const TInputFile empty = ResolveInputFile(dir.folder(), "SET\\EMPTY.BIN");
  EXPECT_TRUE(ReadInputFile(empty, "00000000").empty());
}

// The role and both CRC-32s, and the handler that turns a mismatch into a
// warning, work the same for plain files and archive members.
TEST(InputFile, RoleAndMismatchHandlerForPlainFilesAndMembersAlike) {
  TempDir dir;
  WriteFile(dir.file("plain/check.bin"), "123456789");
  test::WriteZip(dir.file("set.zip"), {{"check.bin", "123456789"}});
  for (const TInputFile& file :
       {ResolveInputFile(dir.folder(), "plain\\check.bin"), ResolveInputFile(dir.folder(), "set\\check.bin")}) {
    const std::string expected =
        "File hash mismatch.\r\n\r\n" + file.DisplayName() + "\r\n\r\nprogram ROM, expected 1A2B3C4D, found CBF43926";
    EXPECT_EQ(MessageOf([&] { CheckInputFileHash(file, "1a2b3c4d", "program ROM"); }), expected);
    EXPECT_EQ(MessageOf([&] { ReadInputFile(file, "1a2b3c4d", "program ROM"); }), expected);
    std::vector<std::string> told;
    const auto tell = [&](const std::string& m) { told.push_back(m); };
    EXPECT_EQ(ReadInputFile(file, "1A2B3C4D", "program ROM", tell).size(), 9u) << "the content still comes";
    EXPECT_NO_THROW(CheckInputFileHash(file, "1A2B3C4D", "program ROM", tell));
    EXPECT_EQ(told, (std::vector<std::string>{expected, expected}));
  }
}

TEST(InputFile, MissingMembersAndFilesAreReportedByName) {
  TempDir dir;
  test::WriteZip(dir.file("set.zip"), {{"a.bin", "a"}});
  const TInputFile member = ResolveInputFile(dir.folder(), "set\\missing.bin");
  const TInputFile plain = ResolveInputFile(dir.folder(), "none\\missing.bin");
  ASSERT_TRUE(member.InArchive());
  ASSERT_FALSE(plain.InArchive());
  for (const TInputFile& file : {member, plain}) {
    const std::string expected = "File does not exist.\r\n\r\n" + file.DisplayName();
    EXPECT_EQ(MessageOf([&] { CheckInputFileExists(file); }), expected);
    EXPECT_EQ(MessageOf([&] { CheckInputFileHash(file, ""); }), expected);
    EXPECT_EQ(MessageOf([&] { CheckInputFileHash(file, "CBF43926"); }), expected);
    EXPECT_EQ(MessageOf([&] { ReadInputFile(file, ""); }), expected);
  }
  EXPECT_EQ(member.DisplayName(), dir.folder() + "set.zip, member missing.bin");
}

// A member the archive refuses to hand out fails the hash check and the read
// with the archive's message; the existence check does not read it.
TEST(InputFile, ArchiveRefusalsSurfaceInTheHashCheckAndTheRead) {
  TempDir dir;
  test::WriteZip(dir.file("set.zip"), {{"secret.bin", "123456789", ZIP_CM_DEFLATE, "pw"}});
  const TInputFile file = ResolveInputFile(dir.folder(), "set\\secret.bin");
  const std::string expected = "Archive member is encrypted.\r\n\r\n" + file.DisplayName();
  EXPECT_NO_THROW(CheckInputFileExists(file));
  EXPECT_EQ(MessageOf([&] { CheckInputFileHash(file, "CBF43926"); }), expected);
  EXPECT_EQ(MessageOf([&] { ReadInputFile(file, ""); }), expected);
}

// Every read of an input goes through the one file opened and checked: a
// file swapped for a link to another file after its name was resolved is
// refused by the hash check, the read and the picture read alike, and none
// of them hands over the other file's bytes.
TEST(InputFile, FileSwappedForALinkAfterResolutionIsNeverRead) {
  TempDir input, elsewhere;
  const std::string png = "\x89PNG\r\n\x1a\n";
  WriteFile(elsewhere.file("secret.png"), png + "SECRET");
  const std::string secret = std::filesystem::canonical(elsewhere.file("secret.png")).string();
  const std::string path = input.file("game/bg.png");
  const std::function<std::vector<uint8_t>(const TInputFile&)> reads[] = {
      [](const TInputFile& f) { return ReadInputFile(f, ""); },
      [](const TInputFile& f) { return ReadInputPicture(f, ""); },
      [](const TInputFile& f) { CheckInputFileHash(f, "00000000", "background", [](const std::string&) {}); return std::vector<uint8_t>(); },
      [](const TInputFile& f) { CheckInputFileExists(f); return std::vector<uint8_t>(); },
  };
  for (size_t i = 0; i < std::size(reads); ++i) {
    SCOPED_TRACE(i);
    std::filesystem::remove(path);
    WriteFile(path, png + "inside");
    const TInputFile file = ResolveInputFile(input.folder(), "game\\bg.png");
    std::filesystem::create_symlink(secret, path + ".swap");
    std::filesystem::rename(path + ".swap", path);
    std::vector<uint8_t> got;
    const std::string message = MessageOf([&] { got = reads[i](file); });
    EXPECT_EQ(message.rfind("File lies outside the input folder.\r\n\r\n" + path + " -> " + secret, 0), 0u)
        << message;
    EXPECT_TRUE(got.empty());
  }
}

TEST(GetBytesCrc32, MatchesTheStreamCrc) {
  for (const std::string& bytes : {std::string(), std::string("123456789"), std::string(200000, 'q')}) {
    std::istringstream stream(bytes);
    EXPECT_EQ(GetBytesCrc32(std::vector<uint8_t>(bytes.begin(), bytes.end())), GetStreamCrc32(stream));
  }
}

}  // namespace
}  // namespace brisolt
