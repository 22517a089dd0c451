// The option panel on its own, and every option's round trip through the
// three front-end shapes made from the option table: a command-line flag, the
// settings file and the window's controls.
#include <QCheckBox>
#include <QComboBox>
#include <QSignalSpy>
#include <QSpinBox>

#include "TestSupport.h"
#include "UiTestSupport.h"
#include "MainWindowTestAccess.h"
#include "cli/CliCommon.h"
#include "runs/OptionTable.h"
#include "ui/OptionPanel.h"
#include "ui/Settings.h"

namespace brisolt {
namespace {

using test::TempDir;

class OptionPanelTest : public ::testing::Test {
 protected:
  void SetUp() override { test::App(); }
};

TEST_F(OptionPanelTest, StartsAtTheOptionDefaultsWithAControlPerCaptionedRow) {
  TOptionPanel panel;
  const TOptions o = panel.Options();
  const TOptions defaults;
  for (const TOptionRow& row : OptionTable()) {
    SCOPED_TRACE(row.Flag);
    EXPECT_EQ(panel.Control(row.Id) != nullptr, row.Caption != nullptr);
    if (!row.Caption) continue;
    EXPECT_EQ(row.Get(o), row.Get(defaults));
    EXPECT_EQ(panel.Control(row.Id)->toolTip().isEmpty(), false);
  }
  EXPECT_EQ(OptionControls(panel).JpegQuality->value(), 90);
  EXPECT_EQ(OptionControls(panel).Threads->text(), "Auto");
  EXPECT_TRUE(OptionControls(panel).UseCache->isChecked());
}

// The values one option can take, and the command-line arguments that ask
// for each: a switch its flag, a list each of its texts, a number its ends
// and a middle value.
std::vector<std::pair<int64_t, std::vector<std::string>>> FlagValues(const TOptionRow& Row) {
  const std::string flag = std::string("--") + Row.Flag;
  std::vector<std::pair<int64_t, std::vector<std::string>>> values;
  switch (Row.Kind) {
    case TOptionKind::Switch:
      values.push_back({1 - Row.Default, {flag}});
      break;
    case TOptionKind::Choice:
      for (size_t i = 0; i < Row.Choices.size(); ++i) values.push_back({int64_t(i), {flag, Row.Choices[i]}});
      break;
    case TOptionKind::Number:
      for (int64_t v : {Row.Min, Row.Max, (Row.Min + Row.Max) / 2}) values.push_back({v, {flag, std::to_string(v)}});
      break;
  }
  return values;
}

// flag -> options -> settings file -> options -> controls -> options, for
// every value of every option "convert" takes.
TEST_F(OptionPanelTest, EveryOptionRoundTripsFromFlagThroughSettingsAndControls) {
  TempDir dir;
  const std::string file = dir.file("brisolt.ini");
  size_t checked = 0, shown = 0;
  for (const TOptionRow& row : OptionTable()) {
    if (row.Caption) shown += FlagValues(row).size();
    if (!row.UsedBy(kUsedByConvert)) continue;
    for (const auto& [value, args] : FlagValues(row)) {
      SCOPED_TRACE(std::string(row.Flag) + " = " + std::to_string(value));
      CLI::App app;
      cli::TOptionFlags flags;
      cli::AddOptionFlags(app, flags, kUsedByConvert);
      std::vector<std::string> argv(args.rbegin(), args.rend());  // CLI11 takes them last first
      ASSERT_NO_THROW(app.parse(argv));
      const TOptions fromFlag = flags.ToOptions("/in/", "/out/");
      EXPECT_EQ(row.Get(fromFlag), value);
      // Every other option keeps its default.
      for (const TOptionRow& other : OptionTable()) {
        if (&other == &row) continue;
        EXPECT_EQ(other.Get(fromFlag), other.Default) << other.Flag;
      }

      if (row.SettingsKey) {
        TSettings s;
        s.Options = fromFlag;
        WriteSettingsFile(file, s);
        const TSettings back = ReadSettingsFile(file, TSettings());
        EXPECT_EQ(row.Get(back.Options), value);
        if (row.Caption) {
          TOptionPanel panel;
          panel.Load(back);
          EXPECT_EQ(row.Get(panel.Options()), value);
          TSettings stored;
          panel.Store(stored);
          EXPECT_EQ(row.Get(stored.Options), value);
          ++checked;
        }
      }
    }
  }
  EXPECT_EQ(checked, shown) << "every window option and value went the whole way";
  EXPECT_GE(shown, 19u);
}

// The settings fields that are not the panel's stay as they are.
TEST_F(OptionPanelTest, StoreLeavesFoldersAndGameAlone) {
  TOptionPanel panel;
  TSettings out;
  out.PathInput = "/kept/";
  out.Game = "kept";
  out.Options.LogDebug = true;  // not shown in the panel
  panel.Store(out);
  EXPECT_EQ(out.PathInput, "/kept/");
  EXPECT_EQ(out.Game, "kept");
  EXPECT_TRUE(out.Options.LogDebug);
  EXPECT_TRUE(panel.Options().PathInput.empty() && panel.Options().PathOutput.empty());
}

TEST_F(OptionPanelTest, ChangedComesForTheUsersChangesOnly) {
  TOptionPanel panel;
  QSignalSpy edited(&panel, &TOptionPanel::Edited);
  QSignalSpy changed(&panel, &TOptionPanel::Changed);
  QSignalSpy withUnit(&panel, &TOptionPanel::WithUnitToggled);
  TSettings s;
  s.Options.WithUnit = true;
  s.Options.Stretch = true;
  s.Options.SegmentBits = 1;
  panel.Load(s);
  EXPECT_EQ(edited.count(), 0);
  EXPECT_EQ(changed.count(), 0);
  EXPECT_EQ(withUnit.count(), 0);
  EXPECT_FALSE(OptionControls(panel).RemoveGradient->isEnabled()) << "greyed out while With Unit is on";

  OptionControls(panel).Despeckle->click();
  OptionControls(panel).SegmentBits->setCurrentIndex(0);
  EXPECT_EQ(changed.count(), 2);
  // The thumbnail's quality and the threads change no picture, but they are
  // edits like every other change.
  OptionControls(panel).JpegQuality->setValue(50);
  OptionControls(panel).Threads->setValue(2);
  EXPECT_EQ(changed.count(), 2);
  EXPECT_EQ(edited.count(), 4);
  OptionControls(panel).WithUnit->click();
  EXPECT_EQ(changed.count(), 3);
  EXPECT_EQ(edited.count(), 5);
  ASSERT_EQ(withUnit.count(), 1);
  EXPECT_FALSE(withUnit[0][0].toBool());
  EXPECT_TRUE(OptionControls(panel).RemoveGradient->isEnabled());
}

}  // namespace
}  // namespace brisolt
