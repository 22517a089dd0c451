// The values a game's keys allow: a value outside fails the game with a
// message naming the section, the key, the value and what is allowed; values
// at the edges and the forms stored catalogues use still load.
#include "catalogue/CatalogueValues.h"

#include <gtest/gtest.h>

#include "catalogue/Catalogue.h"
#include "imaging/GradientRemoval.h"

namespace brisolt {
namespace {

struct TValueCase {
  const char* Lines;     // keys of section [gnw_bad], one per line
  const char* Expected;  // the detail of the message
};

// The message LoadGame raises for the section, or "" when it loads.
std::string LoadError(const std::string& Lines) {
  const TCatalogue catalogue = TCatalogue::FromText("[gnw_bad]\n" + Lines);
  TMameGame game;
  try {
    catalogue.LoadGame("gnw_bad", game);
  } catch (const Exception& e) {
    return e.what();
  }
  return "";
}

TEST(CatalogueValues, ValuesOutsideWhatTheKeyAllowsFailTheGame) {
  const TValueCase cases[] = {
      {"005=7\n006=1\n", "[gnw_bad] 005=7 (drawing mode): allowed 0, 1 or 2"},
      {"005=-1\n006=1\n", "[gnw_bad] 005=-1 (drawing mode): allowed 0, 1 or 2"},
      {"006=3\n", "[gnw_bad] 006=3 (number of screens): allowed 1 or 2"},
      {"006=0\n", "[gnw_bad] 006=0 (number of screens): allowed 1 or 2"},
      {"006=-1\n", "[gnw_bad] 006=-1 (number of screens): allowed 1 or 2"},
      {"006=two\n", "[gnw_bad] 006=two (number of screens): allowed 1 or 2"},
      {"006=1\n007=2\n", "[gnw_bad] 007=2 (rotation): allowed 0 or 1"},
      {"006=1\n007=-1\n", "[gnw_bad] 007=-1 (rotation): allowed 0 or 1"},
      {"006=1\n106=-65536\n", "[gnw_bad] 106=-65536 (View1 X): allowed -65535 to 65535"},
      {"006=1\n107=65536\n", "[gnw_bad] 107=65536 (View1 Y): allowed -65535 to 65535"},
      {"006=1\n108=-1\n", "[gnw_bad] 108=-1 (View1 W): allowed 0 to 65535"},
      {"006=1\n109=65536\n", "[gnw_bad] 109=65536 (View1 H): allowed 0 to 65535"},
      {"006=1\n112=-600\n", "[gnw_bad] 112=-600 (Screen1 W): allowed 0 to 65535"},
      {"006=1\n117=2147483647\n", "[gnw_bad] 117=2147483647 (Background1 H): allowed 0 to 65535"},
      {"006=1\n128=-780\n", "[gnw_bad] 128=-780 (View2 W): allowed 0 to 65535"},
      {"006=1\n133=-1\n", "[gnw_bad] 133=-1 (Screen2 H): allowed 0 to 65535"},
      {"006=1\n136=99999\n", "[gnw_bad] 136=99999 (Background2 W): allowed 0 to 65535"},
      {"006=1\n140=-3\n", "[gnw_bad] 140=-3 (Unit2 W): allowed 0 to 65535"},
      {"006=2\n100=a.png\n213=-5\n", "[gnw_bad] 213=-5 (Screen1 H): allowed 0 to 65535"},
      {"006=1\n118=641\n", "[gnw_bad] 118=641 (ViewCrop1 L): allowed -640 to 640"},
      {"006=1\n121=-641\n", "[gnw_bad] 121=-641 (ViewCrop1 B): allowed -640 to 640"},
      {"006=1\n118=400\n119=240\n", "[gnw_bad] 118=400, 119=240 (ViewCrop1 L + R): allowed a sum below 640"},
      {"006=1\n120=480\n", "[gnw_bad] 120=480, 121 not given (ViewCrop1 T + B): allowed a sum below 480"},
      {"006=1\n144=240\n145=240\n", "[gnw_bad] 144=240, 145=240 (ViewCrop2 T + B): allowed a sum below 480"},
      {"006=1\n122=#bac7a4;#zzz;7500\n",
       "[gnw_bad] 122=#bac7a4;#zzz;7500 (gradient removal, item 2 \"#zzz\"): "
       "allowed as the first and second item of each group a colour"},
      {"006=1\n122=#bac7a4;#bac7a4;70000\n",
       "(gradient removal, item 3 \"70000\"): allowed as every third item a "
       "fuzz: a whole number from 0 to 65535"},
      {"006=1\n122=#bac7a4;#bac7a4;-1\n", "(gradient removal, item 3 \"-1\"): allowed as every third item a fuzz"},
      {"006=1\n122=#bac7a4;#bac7a4;7.5\n", "(gradient removal, item 3 \"7.5\")"},
      {"006=1\n122=#fff;#000;0;#12345;#000;0\n", "(gradient removal, item 4 \"#12345\")"},
      {"006=1\n122=#fff;#000;0;;#000;0\n", "(gradient removal, item 4 \"\")"},
      // A colour with blanks falls apart unless it is quoted.
      {"006=1\n122=rgb(58, 60, 72);#3a3c48;6000\n", "(gradient removal, item 1 \"rgb(58,\")"},
  };
  for (const TValueCase& c : cases) {
    SCOPED_TRACE(c.Lines);
    const std::string message = LoadError(c.Lines);
    EXPECT_EQ(message.rfind(std::string(kValueOutOfRange) + kMessageBreak, 0), 0u) << message;
    EXPECT_NE(message.find(c.Expected), std::string::npos) << message;
  }
}

TEST(CatalogueValues, ValuesAtTheEdgesAndTheFormsInUseLoad) {
  const char* cases[] = {
      "005=0\n006=1\n007=0\n",
      "005=2\n006=2\n007=1\n",
      "005=+1\n006=01\n007= 1 \n",
      "006=1\n106=-65535\n107=65535\n108=0\n109=65535\n",
      "006=1\n118=639\n119=0\n120=-640\n121=479\n",
      "006=1\n118=-640\n119=-640\n144=0\n145=479\n",
      "002=EEA53DE1\n004=0\n006=1\n101=\n103=any text\n",  // a CRC-32 text is compared when the file is checked
      "006=1\n104=-99999999\n105=abc\n",                   // read, not used: anything
      "006=1\n108=abc\n",                                  // not a number: reads as 0
      "006=1\n122=\n",
      "006=1\n122=#bac7a4;#bac7a4;7500; \"rgb(58, 60, 72)\";#3a3c48;6000\n",
      "006=1\n122=black;white;0;gray50;#FFFFFFFF;65535\n",
      "006=1\n122=#fff;#000\n",      // leftover items are ignored
      "006=1\n122=#fff;#000;10;\n",  // so is the empty item after a final semicolon
      "006=1\n122=\"hsl(120, 50%, 50%)\";\"icc-color(cmyk, 0.1, 0.5, 0.8, 0)\";+5\n",
      "006=1\n123=anything at all\n",  // reserved
      "006=1\n213=-5\n245=999\n",      // a one-screen game ignores the second block
  };
  for (const char* lines : cases) {
    EXPECT_EQ(LoadError(lines), "") << lines;
  }
}

TEST(CatalogueValues, AGameThatFailsLeavesTheRecordAsItWas) {
  const TCatalogue catalogue =
      TCatalogue::FromText("[gnw_bad]\n001=new.bin\n005=1\n006=1\n100=new.png\n145=480\n[gnw_good]\n006=1\n");
  TMameGame game;
  game.DriverName = "gnw_old";
  game.FileRomProgram.Name = "old.bin";
  game.ScreenCount = 2;
  game.Screen[0].FileImage1.Name = "old.png";
  EXPECT_THROW(catalogue.LoadGame("gnw_bad", game), Exception);
  EXPECT_EQ(game.DriverName, "gnw_old");
  EXPECT_EQ(game.FileRomProgram.Name, "old.bin");
  EXPECT_EQ(game.ScreenType, 0);
  EXPECT_EQ(game.ScreenCount, 2);
  EXPECT_EQ(game.Screen[0].FileImage1.Name, "old.png");
  // The bad game is still listed, and the others load.
  ASSERT_EQ(catalogue.GameList().size(), 2u);
  EXPECT_EQ(catalogue.GameList()[0].DriverName, "gnw_bad");
  catalogue.LoadGame("gnw_good", game);
  EXPECT_EQ(game.DriverName, "gnw_good");
}

}  // namespace
}  // namespace brisolt
