// The option panel on its own: settings in, option values and settings out,
// and a change signal for the user's changes only.
#include <QCheckBox>
#include <QComboBox>
#include <QSignalSpy>
#include <QSpinBox>

#include "UiTestSupport.h"
#include "ui/OptionPanel.h"

namespace brisolt {
namespace {

class OptionPanelTest : public ::testing::Test {
 protected:
  void SetUp() override { test::App(); }
};

TEST_F(OptionPanelTest, DefaultsMatchTheSettingsDefaults) {
  TOptionPanel panel;
  TSettings stored;
  stored.JpegQuality = 1;  // overwritten by the panel's own values
  panel.Store(stored);
  const TSettings defaults;
  EXPECT_EQ(stored.JpegQuality, defaults.JpegQuality);
  EXPECT_EQ(stored.UseCache, defaults.UseCache);
  EXPECT_EQ(stored.Jobs, defaults.Jobs);
  EXPECT_EQ(panel.Options().JpegQuality, TOptions().JpegQuality);
  EXPECT_EQ(panel.Options().SegmentBits, TOptions().SegmentBits);
}

// Every stored value comes back out of the panel, as a setting and as the
// option it means; the panel leaves the fields that are not its own alone.
TEST_F(OptionPanelTest, SettingsRoundTripAndBecomeOptions) {
  TSettings in;
  in.ColorsLayer1 = 1;
  in.ColorsLayer2 = 2;
  in.JpegQuality = 77;
  in.Stretch = true;
  in.NoBorders = true;
  in.UseCache = false;
  in.Despeckle = true;
  in.RemapColors = true;
  in.WithUnit = false;
  in.IgnoreCrc = true;
  in.Jobs = 3;
  TOptionPanel panel;
  panel.Load(in);
  TSettings out;
  out.PathInput = "/kept/";
  out.Game = "kept";
  panel.Store(out);
  EXPECT_EQ(out.PathInput, "/kept/");
  EXPECT_EQ(out.Game, "kept");
  EXPECT_EQ(std::tie(out.ColorsLayer1, out.ColorsLayer2, out.JpegQuality, out.Stretch, out.NoBorders, out.UseCache,
                     out.Despeckle, out.RemapColors, out.WithUnit, out.IgnoreCrc, out.Jobs),
            std::tie(in.ColorsLayer1, in.ColorsLayer2, in.JpegQuality, in.Stretch, in.NoBorders, in.UseCache,
                     in.Despeckle, in.RemapColors, in.WithUnit, in.IgnoreCrc, in.Jobs));
  const TOptions o = panel.Options();
  EXPECT_EQ(o.PictureColours, TPictureColours::Colours256);
  EXPECT_EQ(o.SegmentBits, 2);
  EXPECT_EQ(o.JpegQuality, 77);
  EXPECT_TRUE(o.Stretch && o.NoBorders && o.Despeckle && o.OpaquePaint && o.IgnoreCrc);
  EXPECT_FALSE(o.UseCache || o.WithUnit);
  EXPECT_EQ(o.Jobs, 3);
  EXPECT_TRUE(o.PathInput.empty() && o.PathOutput.empty()) << "the folders are not the panel's";
}

TEST_F(OptionPanelTest, ChangedComesForTheUsersChangesOnly) {
  TOptionPanel panel;
  QSignalSpy changed(&panel, &TOptionPanel::Changed);
  QSignalSpy withUnit(&panel, &TOptionPanel::WithUnitToggled);
  TSettings s;
  s.WithUnit = true;
  s.Stretch = true;
  s.ColorsLayer2 = 3;
  panel.Load(s);
  EXPECT_EQ(changed.count(), 0);
  EXPECT_EQ(withUnit.count(), 0);
  EXPECT_FALSE(panel.Controls().RemoveGradient->isEnabled()) << "greyed out while With Unit is on";

  panel.Controls().Despeckle->click();
  panel.Controls().SegmentBits->setCurrentIndex(0);
  EXPECT_EQ(changed.count(), 2);
  panel.Controls().WithUnit->click();
  EXPECT_EQ(changed.count(), 3);
  ASSERT_EQ(withUnit.count(), 1);
  EXPECT_FALSE(withUnit[0][0].toBool());
  EXPECT_TRUE(panel.Controls().RemoveGradient->isEnabled());
}

}  // namespace
}  // namespace brisolt
