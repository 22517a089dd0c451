/*
 * Tests TZipArchive against archives built with libzip. It covers listing and lookup of members,
 * reading stored, deflated and empty members, and reading from separate instances on parallel
 * threads. It also checks that whole archives are refused when damaged or when they hold clashing
 * or escaping names, that single hostile or damaged members are refused, and that a member within
 * the inflation limit still reads. Each refusal is checked by the start of its message: headline,
 * blank line, archive path and, for members, the member name.
 */
#include "archive/ZipArchive.h"

#include <gtest/gtest.h>

#include <functional>
#include <thread>

#include "TestSupport.h"
#include "ZipTestSupport.h"
#include "common/Error.h"

namespace brisolt {
namespace {

using test::TempDir;
using test::TZipEntry;
using test::WriteZip;

// Returns what() of a thrown Exception, or "(no error)" when Action returns; other exception types
// escape and fail the test.
std::string MessageOf(const std::function<void()>& Action) {
  try {
    Action();
  } catch (const Exception& e) {
    return e.what();
  }
  return "(no error)";
}

std::vector<uint8_t> Bytes(const std::string& Text) { return {Text.begin(), Text.end()}; }

// A linear congruential sequence keeping the top byte of each state, so the same seed always gives
// the same bytes.
std::string Pseudorandom(size_t Size, uint32_t Seed) {
  std::string text(Size, '\0');
  for (char& c : text) {
    Seed = Seed * 1664525u + 1013904223u;
    c = static_cast<char>(Seed >> 24);
  }
  return text;
}

TEST(ZipArchive, ListsFindsAndReadsStoredAndDeflatedMembers) {
  TempDir dir;
  const std::string path = dir.file("set.zip");
  // 400000 bytes, 300000 of noise then a run of 100000, read back byte for byte through deflate.
  const std::string big = Pseudorandom(300000, 7) + std::string(100000, 'x');
  WriteZip(path, {{"Program", "\x01\x02\x03", ZIP_CM_STORE},
                  {"art/", "", ZIP_CM_STORE, "", true},
                  {"art/Back Ground.PNG", big, ZIP_CM_DEFLATE},
                  {"empty.melody", "", ZIP_CM_DEFLATE}});
  const TZipArchive zip(path);
  EXPECT_EQ(zip.Path(), path);
  // The folder entry "art/" is not listed; the members keep the order they were written in.
  EXPECT_EQ(zip.MemberNames(), (std::vector<std::string>{"Program", "art/Back Ground.PNG", "empty.melody"}));

  // Lookup ignores letter case and accepts backslashes, "./" and doubled slashes. It rejects a
  // name without its folder and any ".." step.
  EXPECT_EQ(zip.FindMember("program"), "Program");
  EXPECT_EQ(zip.FindMember("ART/back ground.png"), "art/Back Ground.PNG");
  EXPECT_EQ(zip.FindMember("art\\back ground.png"), "art/Back Ground.PNG");
  EXPECT_EQ(zip.FindMember("./art//back ground.png"), "art/Back Ground.PNG");
  EXPECT_EQ(zip.FindMember("art"), std::nullopt);  // a folder entry is no member
  EXPECT_EQ(zip.FindMember("back ground.png"), std::nullopt);
  EXPECT_EQ(zip.FindMember("art/../program"), std::nullopt);

  EXPECT_EQ(zip.ReadMember("Program"), Bytes("\x01\x02\x03"));
  EXPECT_EQ(zip.ReadMember("art/Back Ground.PNG"), Bytes(big));
  EXPECT_TRUE(zip.ReadMember("empty.melody").empty());
  // Reading again gives the same bytes.
  EXPECT_EQ(zip.ReadMember("Program"), Bytes("\x01\x02\x03"));
  // ReadMember wants the stored spelling: "program" fails, and the message gives archive and
  // member after the blank line.
  EXPECT_EQ(MessageOf([&] { zip.ReadMember("program"); }),
            "Archive member does not exist.\r\n\r\n" + path + ", member program");
}

TEST(ZipArchive, SeparateInstancesReadOnSeparateThreads) {
  TempDir dir;
  const std::string path = dir.file("set.zip");
  const std::string data = Pseudorandom(2000000, 3);
  WriteZip(path, {{"a.bin", data}});
  std::vector<std::vector<uint8_t>> results(4);
  std::vector<std::thread> threads;
  for (auto& result : results) {
    // Each thread opens its own TZipArchive and reads 2000000 bytes three times.
    threads.emplace_back([&] {
      const TZipArchive zip(path);
      // Each result is written only by its own thread, and results is sized before any thread
      // starts, so the references stay valid.
      for (int i = 0; i < 3; ++i) result = zip.ReadMember("a.bin");
    });
  }
  for (auto& t : threads) t.join();
  for (const auto& result : results) EXPECT_EQ(result, Bytes(data));
}

// Archives refused as a whole: the message names the archive.
TEST(ZipArchive, RefusesArchivesThatCannotBeOpenedOrAreUnsafe) {
  TempDir dir;
  struct Case {
    const char* Label;
    std::function<void(const std::string&)> Make;
    std::string Headline;
    std::string Detail;  // after the archive path, when not empty
  };
  const std::string member = Pseudorandom(5000, 1);
  const std::vector<Case> cases = {
      {"missing", [](const std::string&) {}, "Archive cannot be opened.", ""},
      {"not a zip", [](const std::string& p) { test::WriteFile(p, "just some text, no archive at all"); },
       "Archive is damaged.", ""},
      {"empty file", [](const std::string& p) { test::WriteFile(p, ""); }, "Archive is damaged.", ""},
      {"truncated",
       [&](const std::string& p) {
         WriteZip(p, {{"a.png", member}, {"b.png", member}});
         // Keeping two thirds of the file loses its tail, where a zip's central directory and end
         // record sit.
         std::filesystem::resize_file(p, std::filesystem::file_size(p) * 2 / 3);
       },
       "Archive is damaged.", ""},
      {"case twins",
       [&](const std::string& p) {
         // The twins need not be neighbours: x.rom stands between them.
         WriteZip(p, {{"Ball.svg", "a"}, {"x.rom", "b"}, {"ball.SVG", "c"}});
       },
       "Archive holds two members whose names differ only in letter case.", "Ball.svg, ball.SVG"},
      {"case twins in folders",
       [&](const std::string& p) {
         WriteZip(p, {{"Art/a.png", "a"}, {"art/A.png", "b"}});
       },
       "Archive holds two members whose names differ only in letter case.", "Art/a.png, art/A.png"},
      {"same name twice in other spellings",
       [&](const std::string& p) {
         // Both spellings reduce to a/b.png, so this is reported as the same name rather than a
         // case twin.
         WriteZip(p, {{"a/./b.png", "a"}, {"a//b.png", "b"}});
       },
       "Archive holds two members of the same name.", "a/./b.png, a//b.png"},
      {"parent member",
       [&](const std::string& p) {
         WriteZip(p, {{"ok.png", "a"}, {"../x", "b"}});
       },
       "Archive member name leaves the archive.", ""},
      {"nested parent member",
       [&](const std::string& p) {
         WriteZip(p, {{"a/../../x", "b"}});
       },
       "Archive member name leaves the archive.", ""},
      {"absolute member",
       [&](const std::string& p) {
         WriteZip(p, {{"/etc/x", "b"}});
       },
       "Archive member name leaves the archive.", ""},
      {"backslash absolute member",
       [&](const std::string& p) {
         WriteZip(p, {{"\\x", "b"}});
       },
       "Archive member name leaves the archive.", ""},
      {"drive member",
       [&](const std::string& p) {
         // A drive prefix counts as leaving the archive too.
         WriteZip(p, {{"C:x", "b"}});
       },
       "Archive member name leaves the archive.", ""},
  };
  for (const Case& c : cases) {
    const std::string path = dir.file(std::string(c.Label) + ".zip");
    c.Make(path);
    const std::string message = MessageOf([&] { TZipArchive zip(path); });
    // rfind at position 0 tests for a prefix: headline, "\r\n\r\n", then the path.
    EXPECT_EQ(message.rfind(c.Headline + "\r\n\r\n" + path, 0), 0u) << c.Label << ": " << message;
    if (!c.Detail.empty()) {
      EXPECT_NE(message.find(c.Detail), std::string::npos) << c.Label << ": " << message;
    }
  }
}

// Members refused on reading: the message names archive and member; the
// archive's other members stay readable.
TEST(ZipArchive, RefusesHostileOrDamagedMembers) {
  TempDir dir;
  struct Case {
    const char* Label;
    std::function<void(const std::string&)> Make;
    std::string Member;
    std::string Headline;
  };
  const std::string text = Pseudorandom(4000, 5);
  const std::vector<Case> cases = {
      {"bomb",
       [](const std::string& p) {
         // 20u << 20 is 20971520 zero bytes, which deflate to a very small member and so inflate
         // past the allowed ratio.
         WriteZip(p, {{"bomb.png", std::string(20u << 20, '\0')}});
       },
       "bomb.png", "Archive member inflates too much."},
      {"too large",
       [&](const std::string& p) {
         WriteZip(p, {{"huge.png", text, ZIP_CM_STORE}});
         // 257 << 20 is 269484032, a stated size just above 256 MiB, while only 4000 bytes are
         // stored.
         test::PatchZipHeaders(p, -1, int64_t{257} << 20);
       },
       "huge.png", "Archive member is too large."},
      {"encrypted",
       [&](const std::string& p) {
         WriteZip(p, {{"secret.png", text, ZIP_CM_DEFLATE, "pw"}});
       },
       "secret.png", "Archive member is encrypted."},
      {"imploded",
       [&](const std::string& p) {
         WriteZip(p, {{"old.png", text, ZIP_CM_STORE}});
         // Only the method field changes; the data stays plain stored bytes.
         test::PatchZipHeaders(p, ZIP_CM_IMPLODE, -1);
       },
       "old.png", "Archive member uses an unsupported compression method."},
      {"understated size",  // inflates past the size its headers state: never more is held
       [&](const std::string& p) {
         WriteZip(p, {{"liar.png", text + text, ZIP_CM_DEFLATE}});
         // The headers now state 100 bytes, while 8000 bytes inflate.
         test::PatchZipHeaders(p, -1, 100);
       },
       "liar.png", "Archive member is damaged."},
      {"bad crc",
       [&](const std::string& p) {
         WriteZip(p, {{"flip.png", text, ZIP_CM_STORE}});
         std::vector<uint8_t> bytes = test::ReadFile(p);
         // 30 + 8 + 100 = 138 lies inside the stored data, so the CRC no longer matches.
         bytes[30 + 8 + 100] ^= 0x55;  // local header, name "flip.png", then the data
         test::WriteFile(p, std::string(bytes.begin(), bytes.end()));
       },
       "flip.png", "Archive member is damaged."},
      {"bad deflate data",
       [&](const std::string& p) {
         WriteZip(p, {{"junk.png", text, ZIP_CM_DEFLATE}});
         std::vector<uint8_t> bytes = test::ReadFile(p);
         // A first byte of 0xFF selects deflate block type 3, which deflate reserves, so inflating
         // fails at once.
         for (size_t i = 30 + 8; i < 30 + 8 + 200; ++i) bytes[i] = 0xFF;
         test::WriteFile(p, std::string(bytes.begin(), bytes.end()));
       },
       "junk.png", "Archive member is damaged."},
  };
  for (const Case& c : cases) {
    const std::string path = dir.file(std::string(c.Label) + ".zip");
    c.Make(path);
    const TZipArchive zip(path);
    // The member is found on opening, so the refusal happens only when it is read.
    ASSERT_EQ(zip.FindMember(c.Member), c.Member) << c.Label;
    const std::string message = MessageOf([&] { zip.ReadMember(c.Member); });
    EXPECT_EQ(message.rfind(c.Headline + "\r\n\r\n" + path + ", member " + c.Member, 0), 0u)
        << c.Label << ": " << message;
  }
}

TEST(ZipArchive, ReadsMembersJustWithinTheLimits) {
  TempDir dir;
  const std::string path = dir.file("fine.zip");
  // Zeros deflate about 1030 times; a little noise among them keeps the ratio below the limit.
  const std::string mixed = std::string(1u << 20, '\0') + Pseudorandom(2000, 9);
  WriteZip(path, {{"mixed.png", mixed}});
  const TZipArchive zip(path);
  // Read back whole: staying under the ratio limit means it is not refused.
  EXPECT_EQ(zip.ReadMember("mixed.png"), Bytes(mixed));
}

}  // namespace
}  // namespace brisolt
