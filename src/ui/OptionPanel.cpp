/*
 * Builds the option panel from OptionTable, one grid row for each option that has a caption: a
 * check box across both columns, or a label with a list or number box. The controls are kept in
 * FRowControls by option id. ValueOf and Show read and write any of them as one integer, so
 * Options, Load and Store need no code for a single option; they go through the table row's Get
 * and Set. Load sets FLoading so that control signals emit nothing while settings are applied. The
 * "With Unit" box and SetGradientAvailable together decide whether "Remove Gradient" is enabled
 * and what its tooltip says.
 */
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
  // A fixed width lines up the controls in column 1 whatever the caption's length.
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
      // QSpinBox takes int bounds, so the row's Min and Max are narrowed.
      number->setRange(static_cast<int>(Row.Min), static_cast<int>(Row.Max));
      // QSpinBox shows this text instead of the number when the value is at the minimum.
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
    // Rows without a caption get no control, so Options leaves their fields at the TOptions
    // defaults and Store leaves them unchanged in Settings.
    if (!option.Caption) continue;
    QWidget* control = MakeControl(option, this);
    FRowControls[option.Id] = control;
    if (option.Kind == TOptionKind::Switch) {
      grid->addWidget(control, row++, 0, 1, 2);
    } else {
      grid->addWidget(MakeLabel(option.Caption, this), row, 0);
      grid->addWidget(control, row++, 1, Qt::AlignRight);
      valueBoxes.push_back(control);
    }
  }
  // Lists and number boxes get the width of the widest size hint, and never less than 50. For
  // example, hints of 40, 80 and 65 give all three a width of 80.
  int width = 50;
  for (QWidget* box : valueBoxes) width = std::max(width, box->sizeHint().width());
  for (QWidget* box : valueBoxes) box->setFixedWidth(width);
  // Stretching the empty row below the last one keeps the rows packed at the top.
  grid->setRowStretch(row, 1);

  // UpdateRemoveGradient dereferences both of these, so the table must give both rows a caption.
  FWithUnit = Control(TOptionId::WithUnit);
  FRemoveGradient = Control(TOptionId::RemoveGradient);
  // This runs before the connections below are made, so loading the defaults emits nothing.
  Load(TSettings());  // the defaults

  // Every change is an edit; one that changes the picture is reported as
  // such, and "With Unit" greys out "Remove Gradient" also while loading.
  for (const auto& [id, control] : FRowControls) {
    const bool picture = OptionRow(id).UsedBy(kChangesPicture);
    const bool withUnit = id == TOptionId::WithUnit;
    const auto edited = [this, picture, withUnit, control] {
      // This runs before the FLoading check, so a Load that flips "With Unit" still greys out
      // "Remove Gradient".
      if (withUnit) UpdateRemoveGradient();
      if (FLoading) return;
      emit Edited();
      if (withUnit) emit WithUnitToggled(ValueOf(control) != 0);
      if (picture) emit Changed();
    };
    if (auto* box = qobject_cast<QCheckBox*>(control)) connect(box, &QCheckBox::toggled, this, edited);
    if (auto* list = qobject_cast<QComboBox*>(control)) connect(list, &QComboBox::currentIndexChanged, this, edited);
    if (auto* number = qobject_cast<QSpinBox*>(control)) connect(number, &QSpinBox::valueChanged, this, edited);
  }
}

QWidget* TOptionPanel::Control(TOptionId Id) const {
  const auto it = FRowControls.find(Id);
  return it == FRowControls.end() ? nullptr : it->second;
}

int64_t TOptionPanel::ValueOf(const QWidget* Control) {
  if (auto* box = qobject_cast<const QCheckBox*>(Control)) return box->isChecked() ? 1 : 0;
  if (auto* list = qobject_cast<const QComboBox*>(Control)) return list->currentIndex();
  // Any control that is neither a check box nor a list is taken to be a number box.
  return static_cast<const QSpinBox*>(Control)->value();
}

void TOptionPanel::Show(QWidget* Control, int64_t Value) {
  if (auto* box = qobject_cast<QCheckBox*>(Control)) return box->setChecked(Value != 0);
  if (auto* list = qobject_cast<QComboBox*>(Control)) return list->setCurrentIndex(static_cast<int>(Value));
  static_cast<QSpinBox*>(Control)->setValue(static_cast<int>(Value));
}

TOptions TOptionPanel::Options() const {
  TOptions o;
  for (const auto& [id, control] : FRowControls) OptionRow(id).Set(o, ValueOf(control));
  return o;
}

void TOptionPanel::Load(const TSettings& Settings) {
  FLoading = true;
  for (const auto& [id, control] : FRowControls) {
    const TOptionRow& row = OptionRow(id);
    Show(control, row.Clipped(row.Get(Settings.Options)));
  }
  FLoading = false;
  // toggled fires only on a real change, so this call makes the state match the loaded "With Unit"
  // even when the box kept its value.
  UpdateRemoveGradient();
}

void TOptionPanel::Store(TSettings& Settings) const {
  for (const auto& [id, control] : FRowControls) OptionRow(id).Set(Settings.Options, ValueOf(control));
}

void TOptionPanel::SetGradientAvailable(bool Available) {
  FGradientAvailable = Available;
  UpdateRemoveGradient();
}

// Gradient removal acts on the plain screen only: the unit picture is drawn
// as it is. The box is greyed out while "With Unit" is on, and says why.
void TOptionPanel::UpdateRemoveGradient() {
  const bool withUnit = ValueOf(FWithUnit) != 0;
  FRemoveGradient->setEnabled(!withUnit);
  QString tip = OptionRow(TOptionId::RemoveGradient).Tooltip;
  // When both conditions hold, the "With Unit" reason wins over the missing gradient values.
  if (withUnit) {
    tip += ". Not with With Unit, which shows the unit picture as it is: uncheck With Unit to use it";
  } else if (!FGradientAvailable) {
    tip += ". This game has no gradient values: no effect";
  }
  FRemoveGradient->setToolTip(tip);
}

}  // namespace brisolt
