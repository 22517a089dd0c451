// The option table: what the command line, the settings file and the window
// are made from.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "runs/OptionTable.h"

namespace brisolt {
namespace {

// Settings files written by every earlier version use these keys; they must
// keep reading.
TEST(OptionTable, SettingsKeysAreThoseOfStoredFiles) {
  std::set<std::string> keys;
  for (const TOptionRow& row : OptionTable())
    if (row.SettingsKey) {
      EXPECT_TRUE(keys.insert(row.SettingsKey).second) << row.SettingsKey;
    }
  const std::set<std::string> stored = {"WithUnit",    "NoBorders",    "Stretch",      "Despeckle",
                                        "RemapColors", "ColorsLayer1", "ColorsLayer2", "JpegQuality",
                                        "UseCache",    "IgnoreCrc",    "Jobs",         "LogDebug"};
  EXPECT_EQ(keys, stored);
}

TEST(OptionTable, FlagsAreUniqueAndDefaultsLieInTheirRange) {
  std::set<std::string> flags;
  for (const TOptionRow& row : OptionTable()) {
    SCOPED_TRACE(row.Flag);
    EXPECT_TRUE(flags.insert(row.Flag).second);
    EXPECT_EQ(FindOption(row.Flag), &row);
    EXPECT_LE(row.Min, row.Default);
    EXPECT_LE(row.Default, row.Max);
    if (row.Kind == TOptionKind::Switch) {
      EXPECT_TRUE(row.Min == 0 && row.Max == 1);
    }
    if (row.Kind == TOptionKind::Choice) {
      EXPECT_EQ(row.Max - row.Min + 1, static_cast<int64_t>(row.Choices.size()));
    }
    if (row.Caption) {
      EXPECT_NE(row.Tooltip, nullptr) << "every control of the window has a tooltip";
    }
  }
  EXPECT_EQ(FindOption("no-such-option"), nullptr);
}

// Code acts on a row through its id: every row has its own, and the id finds it.
TEST(OptionTable, EveryRowHasItsOwnId) {
  std::set<TOptionId> ids;
  for (const TOptionRow& row : OptionTable()) {
    SCOPED_TRACE(row.Flag);
    EXPECT_TRUE(ids.insert(row.Id).second);
    EXPECT_EQ(&OptionRow(row.Id), &row);
  }
  EXPECT_STREQ(OptionRow(TOptionId::JpegQuality).Flag, "jpeg-quality");
  EXPECT_STREQ(OptionRow(TOptionId::UseCache).Flag, "no-cache");
  EXPECT_STREQ(OptionRow(TOptionId::Debug).SettingsKey, "LogDebug");
}

// The defaults a front end shows are the conversion's own.
struct TDefaultCase {
  const char* Flag;
  int64_t Default;
};

TEST(OptionTable, DefaultsAreTheConversionsDefaults) {
  const TDefaultCase cases[] = {{"jpeg-quality", 90}, {"jobs", 0},      {"no-cache", 1},      {"colors", 0},
                                {"segments", 0},      {"with-unit", 0}, {"cache-limit", 1024}};
  for (const TDefaultCase& c : cases) EXPECT_EQ(FindOption(c.Flag)->Default, c.Default) << c.Flag;
}

// Every value a row allows reaches TOptions and comes back unchanged; the
// real values behind list positions are the ones the lists name.
TEST(OptionTable, EveryAllowedValueRoundTripsThroughTOptions) {
  for (const TOptionRow& row : OptionTable()) {
    const int64_t last = row.Kind == TOptionKind::Number ? std::min<int64_t>(row.Max, row.Min + 300) : row.Max;
    for (int64_t v = row.Min; v <= last; ++v) {
      TOptions o;
      row.Set(o, v);
      EXPECT_EQ(row.Get(o), v) << row.Flag;
    }
  }
  TOptions o;
  FindOption("segments")->Set(o, 3);  // "1-bit"
  EXPECT_EQ(o.SegmentBits, 1);
  FindOption("colors")->Set(o, 1);  // "256"
  EXPECT_EQ(o.PictureColours, TPictureColours::Colours256);
  FindOption("no-cache")->Set(o, 0);
  EXPECT_FALSE(o.UseCache);
}

TEST(OptionTable, SanitizedClipsEveryValueIntoItsRange) {
  TOptions wild;
  wild.JpegQuality = 0;
  wild.Jobs = 1000;
  wild.SegmentBits = 9;
  wild.UseResizeFilter = true;
  wild.Filter = 99;
  wild.ColorSpace = -4;
  const TOptions o = Sanitized(wild);
  EXPECT_EQ(o.JpegQuality, 1);
  EXPECT_EQ(o.Jobs, 256);
  EXPECT_EQ(o.SegmentBits, 4) << "9 bits is beyond the list's first entry, 4-bit";
  EXPECT_EQ(o.Filter, 31);
  EXPECT_EQ(o.ColorSpace, 0);
  // Values in range stay as they are.
  TOptions tame;
  tame.JpegQuality = 42;
  tame.SegmentBits = 2;
  EXPECT_EQ(Sanitized(tame).JpegQuality, 42);
  EXPECT_EQ(Sanitized(tame).SegmentBits, 2);
}

}  // namespace
}  // namespace brisolt
