// TOptionPanel: the window's option controls ("With Unit" … "Threads"), made
// in one loop from the option table (runs/OptionTable.h): every row
// with a caption becomes a check box, a list or a number box with the row's
// caption, tooltip, range or choices and default. It turns its controls into
// option values and moves them to and from the settings file; the folders
// are not its own. Code finds a row's control by the row's id.
#pragma once

#include <QWidget>

#include <map>

#include "runs/OptionTable.h"
#include "conversion/Options.h"
#include "ui/Settings.h"

namespace brisolt {

class TOptionPanel : public QWidget {
  Q_OBJECT

 public:
  explicit TOptionPanel(QWidget* Parent = nullptr);

  // The option values of the controls, the lists' positions as the colours
  // and segment bits they name; the folders and the options the panel does
  // not show keep their defaults.
  TOptions Options() const;
  // Applies the settings to the controls without reporting Changed; writes
  // the controls' values into Settings, leaving its other fields alone.
  void Load(const TSettings& Settings);
  void Store(TSettings& Settings) const;
  // Whether the game shown has gradient values: "Remove Gradient" says so
  // when it has none.
  void SetGradientAvailable(bool Available);
  // The control made for the row Id: a check box for a switch, a list for a
  // choice, a number box for a number ("Threads" shows "Auto" for 0);
  // nullptr when the row is not shown in the window.
  QWidget* Control(TOptionId Id) const;

 signals:
  // The user changed a value; Edited comes first, for every control.
  void Edited();
  void Changed();                      // a value that changes the picture changed
  void WithUnitToggled(bool Checked);  // also reported by Changed

 private:
  void UpdateRemoveGradient();
  static int64_t ValueOf(const QWidget* Control);
  static void Show(QWidget* Control, int64_t Value);

  std::map<TOptionId, QWidget*> FRowControls;  // the shown rows
  QWidget* FWithUnit = nullptr;
  QWidget* FRemoveGradient = nullptr;  // greyed out while "With Unit" is on
  bool FLoading = false;
  bool FGradientAvailable = true;
};

}  // namespace brisolt
