#include "ui/OptionPanel.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QSpinBox>

#include <algorithm>

namespace brisolt {

namespace {

// The lists' positions as real values: "32K", "256"; "4-bit" … "1-bit".
// A position outside a list gives a value the conversion refuses.
TPictureColours PictureColoursAt(int Position) {
  if (Position == 0) return TPictureColours::Colours32K;
  if (Position == 1) return TPictureColours::Colours256;
  return static_cast<TPictureColours>(-1);
}
int SegmentBitsAt(int Position) { return Position >= 0 && Position <= 3 ? 4 - Position : 0; }

QLabel* MakeLabel(const QString& Caption, QWidget* Parent) {
  auto* label = new QLabel(Caption, Parent);
  label->setFixedWidth(100);
  label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  return label;
}

// A check box with its caption on the left and the box at the right end.
QCheckBox* MakeCheckBox(const QString& Caption, const QString& Tip, QWidget* Parent) {
  auto* box = new QCheckBox(Caption, Parent);
  box->setLayoutDirection(Qt::RightToLeft);
  box->setFixedWidth(170);
  box->setToolTip(Tip);
  return box;
}

QComboBox* MakeList(const QStringList& Items, const QString& Tip, QWidget* Parent) {
  auto* list = new QComboBox(Parent);
  list->setEditable(false);
  list->addItems(Items);
  list->setToolTip(Tip);
  return list;
}

}  // namespace

TOptionPanel::TOptionPanel(QWidget* Parent) : QWidget(Parent) {
  auto* grid = new QGridLayout(this);
  grid->setContentsMargins(0, 0, 0, 0);
  grid->setHorizontalSpacing(6);
  grid->setVerticalSpacing(6);
  TControls& c = FControls;
  c.WithUnit = MakeCheckBox(
      "With Unit", "Show the screen inside the picture of the handheld unit, where the game has one", this);
  c.RemoveBorders = MakeCheckBox("Remove Borders", "Cut the border around the LCD screen off the picture", this);
  c.Fullscreen = MakeCheckBox(
      "Fullscreen", "Stretch the screen to the full 320 x 240 instead of keeping its proportions", this);
  c.Despeckle = MakeCheckBox("Despeckle", "Smooth out small specks of noise in the screen pictures", this);
  c.RemoveGradient = MakeCheckBox("Remove Gradient", QString(), this);
  c.PictureColours = MakeList(
      {"32K", "256"}, "Colours of the screen pictures: 32K (16-bit pixels) or a 256-colour palette", this);
  c.SegmentBits = MakeList({"4-bit", "3-bit", "2-bit", "1-bit"},
                           "Shades per segment pixel: 4-bit (16 levels) down to 1-bit (on or off)", this);
  c.JpegQuality = new QSpinBox(this);
  c.JpegQuality->setRange(1, 100);
  c.JpegQuality->setToolTip("JPEG quality of the 256 x 192 thumbnail, 1 (smallest) to 100 (best)");
  c.UseCache = MakeCheckBox("Use Image Cache",
                            "Keep intermediate pictures in the image cache (in the user's cache folder, not the "
                            "output folder) and reuse them",
                            this);
  c.IgnoreCrc = MakeCheckBox("Ignore CRC Mismatches",
                             "Convert even when a file's CRC-32 differs from the catalogue's (another artwork "
                             "version); the log shows a warning for each such file",
                             this);
  c.Threads = new QSpinBox(this);
  c.Threads->setRange(0, 256);
  c.Threads->setSpecialValueText("Auto");
  c.Threads->setToolTip("Threads of a conversion and games converted at the same time; Auto: one per core");

  int row = 0;
  for (QCheckBox* box : {c.WithUnit, c.RemoveBorders, c.Fullscreen, c.Despeckle, c.RemoveGradient})
    grid->addWidget(box, row++, 0, 1, 2);
  const std::pair<const char*, QWidget*> lists[] = {
      {"Colors", c.PictureColours}, {"Segments", c.SegmentBits}, {"JPEG Quality", c.JpegQuality}};
  int listWidth = 50;
  for (const auto& entry : lists) listWidth = std::max(listWidth, entry.second->sizeHint().width());
  for (const auto& [caption, list] : lists) {
    list->setFixedWidth(listWidth);
    grid->addWidget(MakeLabel(caption, this), row, 0);
    grid->addWidget(list, row++, 1, Qt::AlignRight);
  }
  grid->addWidget(c.UseCache, row++, 0, 1, 2);
  grid->addWidget(c.IgnoreCrc, row++, 0, 1, 2);
  grid->addWidget(MakeLabel("Threads", this), row, 0);
  grid->addWidget(c.Threads, row++, 1, Qt::AlignRight);
  grid->setRowStretch(row, 1);
  Load(TSettings());  // the defaults

  const auto changed = [this] {
    if (!FLoading) emit Changed();
  };
  connect(c.WithUnit, &QCheckBox::toggled, this, [this, changed](bool Checked) {
    UpdateRemoveGradient();
    if (FLoading) return;
    emit WithUnitToggled(Checked);
    changed();
  });
  for (QCheckBox* box : {c.RemoveBorders, c.Fullscreen, c.Despeckle, c.RemoveGradient, c.UseCache, c.IgnoreCrc})
    connect(box, &QCheckBox::toggled, this, changed);
  for (QComboBox* list : {c.PictureColours, c.SegmentBits})
    connect(list, &QComboBox::currentIndexChanged, this, changed);
}

TOptions TOptionPanel::Options() const {
  const TControls& c = FControls;
  TOptions o;
  o.WithUnit = c.WithUnit->isChecked();
  o.NoBorders = c.RemoveBorders->isChecked();
  o.Stretch = c.Fullscreen->isChecked();
  o.Despeckle = c.Despeckle->isChecked();
  o.OpaquePaint = c.RemoveGradient->isChecked();
  o.PictureColours = PictureColoursAt(c.PictureColours->currentIndex());
  o.SegmentBits = SegmentBitsAt(c.SegmentBits->currentIndex());
  o.JpegQuality = c.JpegQuality->value();
  o.UseCache = c.UseCache->isChecked();
  o.Jobs = c.Threads->value();
  o.IgnoreCrc = c.IgnoreCrc->isChecked();
  return o;
}

void TOptionPanel::Load(const TSettings& Settings) {
  const TControls& c = FControls;
  FLoading = true;
  c.PictureColours->setCurrentIndex(Settings.ColorsLayer1);
  c.SegmentBits->setCurrentIndex(Settings.ColorsLayer2);
  c.JpegQuality->setValue(Settings.JpegQuality);
  c.Fullscreen->setChecked(Settings.Stretch);
  c.RemoveBorders->setChecked(Settings.NoBorders);
  c.UseCache->setChecked(Settings.UseCache);
  c.Despeckle->setChecked(Settings.Despeckle);
  c.RemoveGradient->setChecked(Settings.RemapColors);
  c.WithUnit->setChecked(Settings.WithUnit);
  c.Threads->setValue(Settings.Jobs);
  c.IgnoreCrc->setChecked(Settings.IgnoreCrc);
  FLoading = false;
  UpdateRemoveGradient();
}

void TOptionPanel::Store(TSettings& Settings) const {
  const TControls& c = FControls;
  Settings.ColorsLayer1 = c.PictureColours->currentIndex();
  Settings.ColorsLayer2 = c.SegmentBits->currentIndex();
  Settings.JpegQuality = c.JpegQuality->value();
  Settings.Stretch = c.Fullscreen->isChecked();
  Settings.NoBorders = c.RemoveBorders->isChecked();
  Settings.UseCache = c.UseCache->isChecked();
  Settings.Despeckle = c.Despeckle->isChecked();
  Settings.RemapColors = c.RemoveGradient->isChecked();
  Settings.WithUnit = c.WithUnit->isChecked();
  Settings.IgnoreCrc = c.IgnoreCrc->isChecked();
  Settings.Jobs = c.Threads->value();
}

void TOptionPanel::SetGradientAvailable(bool Available) {
  FGradientAvailable = Available;
  UpdateRemoveGradient();
}

// Gradient removal acts on the plain screen only: the unit picture is drawn
// as it is. The box is greyed out while "With Unit" is on, and says why.
void TOptionPanel::UpdateRemoveGradient() {
  const bool withUnit = FControls.WithUnit->isChecked();
  FControls.RemoveGradient->setEnabled(!withUnit);
  QString tip = "Even out the light gradient of the screen's background, with the game's gradient values";
  if (withUnit) {
    tip += ". Not with With Unit, which shows the unit picture as it is: uncheck With Unit to use it";
  } else if (!FGradientAvailable) {
    tip += ". This game has no gradient values: no effect";
  }
  FControls.RemoveGradient->setToolTip(tip);
}

}  // namespace brisolt
