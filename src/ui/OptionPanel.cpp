#include "ui/OptionPanel.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QSpinBox>

#include <algorithm>
#include <vector>

namespace brisolt {

namespace {

QLabel* MakeLabel(const QString& Caption, QWidget* Parent) {
  auto* label = new QLabel(Caption, Parent);
  label->setFixedWidth(100);
  label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  return label;
}

// The control of one row: a check box with its caption on the left and the
// box at the right end, a list of the row's choices, or a number box.
QWidget* MakeControl(const TOptionRow& Row, QWidget* Parent) {
  QWidget* control = nullptr;
  switch (Row.Kind) {
    case TOptionKind::Switch: {
      auto* box = new QCheckBox(Row.Caption, Parent);
      box->setLayoutDirection(Qt::RightToLeft);
      box->setFixedWidth(170);
      control = box;
      break;
    }
    case TOptionKind::Choice: {
      auto* list = new QComboBox(Parent);
      list->setEditable(false);
      for (const std::string& choice : Row.Choices) list->addItem(QString::fromStdString(choice));
      control = list;
      break;
    }
    case TOptionKind::Number: {
      auto* number = new QSpinBox(Parent);
      number->setRange(static_cast<int>(Row.Min), static_cast<int>(Row.Max));
      if (Row.ZeroText) number->setSpecialValueText(Row.ZeroText);
      control = number;
      break;
    }
  }
  control->setToolTip(Row.Tooltip);
  return control;
}

}  // namespace

TOptionPanel::TOptionPanel(QWidget* Parent) : QWidget(Parent) {
  auto* grid = new QGridLayout(this);
  grid->setContentsMargins(0, 0, 0, 0);
  grid->setHorizontalSpacing(6);
  grid->setVerticalSpacing(6);

  std::vector<QWidget*> valueBoxes;  // lists and number boxes share one width
  int row = 0;
  for (const TOptionRow& option : OptionTable()) {
    if (!option.Caption) continue;
    QWidget* control = MakeControl(option, this);
    FRowControls[&option] = control;
    if (option.Kind == TOptionKind::Switch) {
      grid->addWidget(control, row++, 0, 1, 2);
    } else {
      grid->addWidget(MakeLabel(option.Caption, this), row, 0);
      grid->addWidget(control, row++, 1, Qt::AlignRight);
      valueBoxes.push_back(control);
    }
  }
  int width = 50;
  for (QWidget* box : valueBoxes) width = std::max(width, box->sizeHint().width());
  for (QWidget* box : valueBoxes) box->setFixedWidth(width);
  grid->setRowStretch(row, 1);

  TControls& c = FControls;
  c.WithUnit = static_cast<QCheckBox*>(Control("with-unit"));
  c.RemoveBorders = static_cast<QCheckBox*>(Control("remove-borders"));
  c.Fullscreen = static_cast<QCheckBox*>(Control("fullscreen"));
  c.Despeckle = static_cast<QCheckBox*>(Control("despeckle"));
  c.RemoveGradient = static_cast<QCheckBox*>(Control("remove-gradient"));
  c.PictureColours = static_cast<QComboBox*>(Control("colors"));
  c.SegmentBits = static_cast<QComboBox*>(Control("segments"));
  c.JpegQuality = static_cast<QSpinBox*>(Control("jpeg-quality"));
  c.UseCache = static_cast<QCheckBox*>(Control("no-cache"));
  c.IgnoreCrc = static_cast<QCheckBox*>(Control("ignore-crc"));
  c.Threads = static_cast<QSpinBox*>(Control("jobs"));
  Load(TSettings());  // the defaults

  connect(c.WithUnit, &QCheckBox::toggled, this, [this](bool Checked) {
    UpdateRemoveGradient();
    if (FLoading) return;
    emit WithUnitToggled(Checked);
    emit Changed();
  });
  const auto changed = [this] {
    if (!FLoading) emit Changed();
  };
  for (const auto& [option, control] : FRowControls) {
    if (!option->UsedBy(kChangesPicture) || control == c.WithUnit) continue;
    if (auto* box = qobject_cast<QCheckBox*>(control)) connect(box, &QCheckBox::toggled, this, changed);
    if (auto* list = qobject_cast<QComboBox*>(control)) connect(list, &QComboBox::currentIndexChanged, this, changed);
    if (auto* number = qobject_cast<QSpinBox*>(control)) connect(number, &QSpinBox::valueChanged, this, changed);
  }
}

QWidget* TOptionPanel::Control(const std::string& Flag) const {
  const TOptionRow* row = FindOption(Flag);
  const auto it = FRowControls.find(row);
  return it == FRowControls.end() ? nullptr : it->second;
}

int64_t TOptionPanel::ValueOf(const QWidget* Control) {
  if (auto* box = qobject_cast<const QCheckBox*>(Control)) return box->isChecked() ? 1 : 0;
  if (auto* list = qobject_cast<const QComboBox*>(Control)) return list->currentIndex();
  return static_cast<const QSpinBox*>(Control)->value();
}

void TOptionPanel::Show(QWidget* Control, int64_t Value) {
  if (auto* box = qobject_cast<QCheckBox*>(Control)) return box->setChecked(Value != 0);
  if (auto* list = qobject_cast<QComboBox*>(Control)) return list->setCurrentIndex(static_cast<int>(Value));
  static_cast<QSpinBox*>(Control)->setValue(static_cast<int>(Value));
}

TOptions TOptionPanel::Options() const {
  TOptions o;
  for (const auto& [row, control] : FRowControls) row->Set(o, ValueOf(control));
  return o;
}

void TOptionPanel::Load(const TSettings& Settings) {
  FLoading = true;
  for (const auto& [row, control] : FRowControls) Show(control, row->Clipped(row->Get(Settings.Options)));
  FLoading = false;
  UpdateRemoveGradient();
}

void TOptionPanel::Store(TSettings& Settings) const {
  for (const auto& [row, control] : FRowControls) row->Set(Settings.Options, ValueOf(control));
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
  QString tip = FindOption("remove-gradient")->Tooltip;
  if (withUnit) {
    tip += ". Not with With Unit, which shows the unit picture as it is: uncheck With Unit to use it";
  } else if (!FGradientAvailable) {
    tip += ". This game has no gradient values: no effect";
  }
  FControls.RemoveGradient->setToolTip(tip);
}

}  // namespace brisolt
