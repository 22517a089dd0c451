// Machine data from DAT files and -listxml output: what is kept, how text is
// decoded, and the bounds that keep a broken or hostile file cheap.
#include <gtest/gtest.h>

#include <filesystem>
#include <istream>
#include <set>
#include <sstream>
#include <string>

#include "TestSupport.h"
#include "common/Error.h"
#include "mame/MachineData.h"

namespace brisolt {
namespace {

std::string MessageOf(const std::function<void()>& Call) {
  try {
    Call();
  } catch (const Exception& e) {
    return e.what();
  }
  return "(no error)";
}

TMachineData Parse(const std::string& Text, const TMachineFilter& Filter = {}) {
  std::istringstream in(Text);
  return ReadMachineData(in, "x.dat", Filter);
}

// MAME's -listxml: titles, ROM CRCs and screen sizes of the machines asked
// for, the MAME version as the source; the others are counted, not kept.
TEST(MachineData, ListXmlGivesTitlesCrcsAndScreenSizesOfTheMachinesAskedFor) {
  const std::string text =
      "<?xml version=\"1.0\"?>\n<!DOCTYPE mame [\n<!ELEMENT mame (machine+)>\n"
      "\t<!ATTLIST mame build CDATA #IMPLIED>\n]>\n"
      "<mame build=\"0.251 (Debian 0.251+dfsg.1-1)\" debug=\"no\" mameconfig=\"10\">\n"
      "\t<machine name=\"gnw_fire\" sourcefile=\"handheld/hh_sm510.cpp\">\n"
      "\t\t<description>Game &amp; Watch: Fire (Wide Screen)</description>\n"
      "\t\t<rom name=\"fr-27\" size=\"1856\" crc=\"F4C53EF0\" sha1=\"6b57\" region=\"maincpu\" offset=\"0\"/>\n"
      "\t\t<rom name=\"gnw_fire.svg\" size=\"163920\" crc=\"be8a9f05\" region=\"screen\"/>\n"
      "\t\t<rom name=\"undumped\" size=\"16\" status=\"nodump\"/>\n"
      "\t\t<display tag=\"screen\" type=\"svg\" rotate=\"0\" width=\"1624\" height=\"1080\" refresh=\"60\" />\n"
      "\t</machine>\n"
      "\t<machine name=\"pacman\"><description>Pac-Man</description>"
      "<rom name=\"pacman.6e\" crc=\"c1e6ab10\"/></machine>\n"
      "\t<machine name=\"screen\" isdevice=\"yes\"><description>Video Screen</description></machine>\n</mame>\n";
  const std::set<std::string> only = {"gnw_fire", "gnw_none"};
  TMachineFilter filter;
  filter.Only = &only;
  const TMachineData data = Parse(text, filter);
  EXPECT_EQ(data.Source, "MAME 0.251");
  EXPECT_EQ(data.Described, 3u);
  ASSERT_EQ(data.Machines.size(), 1u);
  const TMachineInfo& fire = data.Machines.at("gnw_fire");
  EXPECT_EQ(fire.Title, "Game & Watch: Fire (Wide Screen)");
  ASSERT_EQ(fire.Roms.size(), 2u);
  EXPECT_EQ(fire.Roms[0].Name, "fr-27");
  EXPECT_EQ(fire.Roms[0].Crc, "f4c53ef0");
  EXPECT_EQ(fire.Roms[1].Crc, "be8a9f05");
  ASSERT_EQ(fire.Displays.size(), 1u);
  EXPECT_EQ(fire.Displays[0].Width, 1624);
  EXPECT_EQ(fire.Displays[0].Height, 1080);

  // Titles only: every machine, no ROMs.
  filter = {};
  filter.TitlesOnly = true;
  const TMachineData titles = Parse(text, filter);
  EXPECT_EQ(titles.Machines.size(), 3u);
  EXPECT_TRUE(titles.Machines.at("gnw_fire").Roms.empty());
  EXPECT_EQ(titles.Machines.at("pacman").Title, "Pac-Man");
}

// Who vouches for the data: MAME's build, a DAT header's name and version,
// or nobody.
TEST(MachineData, TheSourceIsTheBuildOrTheHeader) {
  const std::pair<std::string, std::string> cases[] = {
      {"<mame build=\"0.251 (unknown)\"><machine name=\"a\"><description>A</description></machine></mame>",
       "MAME 0.251"},
      {"<datafile><header><name>MAME</name><description>MAME 0.251</description><version>0.251</version></header>"
       "<game name=\"a\"><description>A</description></game></datafile>",
       "MAME 0.251"},
      {"<datafile><header><name>Brisolt demo</name></header><game name=\"a\"><description>A</description></game>"
       "</datafile>",
       "Brisolt demo"},
      {"<datafile><game name=\"a\"><description>A</description></game></datafile>", ""},
  };
  for (const auto& [text, source] : cases) {
    SCOPED_TRACE(text);
    const TMachineData data = Parse(text);
    EXPECT_EQ(data.Source, source);
    EXPECT_EQ(MachineDataSource(data), source.empty() ? "the DAT" : source);
    EXPECT_EQ(data.Machines.at("a").Title, "A");
  }
}

// Encodings that cannot be read are refused with the line and what to do;
// the listinfo form must be UTF-8, its bad titles refused with their line.
TEST(MachineData, UnreadableEncodingsAreRefusedAndListInfoTitlesNameTheirLine) {
  EXPECT_EQ(MessageOf([] { Parse("<?xml version=\"1.0\" encoding=\"Shift_JIS\"?>\n<mame/>"); }),
            "The DAT file's encoding \"Shift_JIS\" cannot be read (line 1): save it as UTF-8, ISO-8859-1 or "
            "Windows-1252.\r\n\r\nx.dat");
  EXPECT_EQ(MessageOf([] { Parse(std::string("\xFF\xFE<\0m\0", 6)); }),
            "The DAT file is UTF-16 text (line 1): save it as UTF-8.\r\n\r\nx.dat");

  const TMachineData data = Parse(
      "clrmamepro (\n\tname \"x\"\n)\n\ngame (\n\tname gnw_a\n\tdescription \"Caf\xC3\xA9 \\\"A\\\"\"\n)\n\n"
      "game (\n\tname gnw_b\n\tdescription \"Caf\xE9\"\n)\n");
  EXPECT_EQ(data.Described, 2u);
  EXPECT_EQ(data.Machines.at("gnw_a").Title, "Caf\xC3\xA9 \"A\"");
  EXPECT_TRUE(data.Machines.at("gnw_b").Title.empty());
  EXPECT_EQ(data.Machines.at("gnw_b").TitleProblem,
            "x.dat:12: the title is not UTF-8 text (byte 0xE9): save the DAT file as UTF-8");
}

// A stream of endless bytes that counts what it gave.
class TEndless : public std::streambuf {
 public:
  explicit TEndless(std::string Head) : FHead(std::move(Head)) {}
  size_t Given() const { return FGiven; }

 protected:
  int_type underflow() override {
    if (FGiven < FHead.size()) {
      FBlock = FHead;
    } else {
      FBlock.assign(4096, 'x');
    }
    FGiven += FBlock.size();
    setg(FBlock.data(), FBlock.data(), FBlock.data() + FBlock.size());
    return traits_type::to_int_type(FBlock[0]);
  }

 private:
  std::string FHead, FBlock;
  size_t FGiven = 0;
};

// An element that never ends (an unclosed description in a huge file) is
// refused once it passes its bound, with the line it starts on: the work
// stays near the bound, whatever the file's size.
TEST(MachineData, AnUnclosedElementIsRefusedAtItsBoundWithItsLine) {
  for (const std::string& head : {std::string("<mame>\n<machine name=\"a\">\n<description>"),
                                 std::string("<mame>\n\n<machine name=\"a\" description=\"")}) {
    SCOPED_TRACE(head);
    TEndless endless(head);
    std::istream in(&endless);
    const std::string message = MessageOf([&] { ReadMachineData(in, "big.dat"); });
    EXPECT_EQ(message.rfind("The DAT file has an element longer than 1048576 bytes, from line 3: the file is cut "
                            "short or is no DAT file",
                            0),
              0u)
        << message;
    EXPECT_LE(endless.Given(), kDatMaxElement + 2 * 65536);
  }
}

// A file larger than the bound is refused before it is read.
TEST(MachineData, AFileAboveTheSizeBoundIsRefusedUnread) {
  test::TempDir dir;
  const std::string file = dir.file("huge.dat");
  test::WriteFile(file, "<mame>");
  std::filesystem::resize_file(file, kDatMaxFileSize + 1);  // sparse: no disk used
  EXPECT_EQ(MessageOf([&] { ReadMachineData(file); }),
            "The DAT file is too large (" + std::to_string(kDatMaxFileSize + 1) + " bytes, at most " +
                std::to_string(kDatMaxFileSize) +
                " bytes): give a DAT of the handhelds only, or MAME's own -listxml output.\r\n\r\n" + file);
  EXPECT_EQ(MessageOf([&] { ReadMachineData(dir.file("missing.dat")); }),
            "Cannot read the DAT file.\r\n\r\n" + dir.file("missing.dat"));
}

}  // namespace
}  // namespace brisolt
