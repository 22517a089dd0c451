// TOptionPanel: the window's option controls ("With Unit" … "Threads"), made
// in one loop from the option table (runs/OptionTable.h): every row
// with a caption becomes a check box, a list or a number box with the row's
// caption, tooltip, range or choices and default. It turns its controls into
// option values and moves them to and from the settings file; the folders
// are not its own.
#pragma once

#include <QWidget>

#include <map>
#include <string>

#include "runs/OptionTable.h"
#include "conversion/Options.h"
#include "ui/Settings.h"

class QCheckBox;
class QComboBox;
class QSpinBox;

namespace brisolt {

class TOptionPanel : public QWidget {
  Q_OBJECT

 public:
  // The controls of the rows the window's code acts on by name.
  struct TControls {
    QCheckBox* WithUnit = nullptr;
    QCheckBox* RemoveBorders = nullptr;
    QCheckBox* Fullscreen = nullptr;
    QCheckBox* Despeckle = nullptr;
    QCheckBox* RemoveGradient = nullptr;  // greyed out while "With Unit" is on
    QComboBox* PictureColours = nullptr;  // "32K", "256"
    QComboBox* SegmentBits = nullptr;     // "4-bit" … "1-bit"
    QSpinBox* JpegQuality = nullptr;      // 1 … 100, the number stored as "JpegQuality"
    QCheckBox* UseCache = nullptr;
    QCheckBox* IgnoreCrc = nullptr;
    QSpinBox* Threads = nullptr;  // threads of a conversion; 0 shows "Auto", one per core
  };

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
  const TControls& Controls() const { return FControls; }
  // The control made for the row of Flag ("jpeg-quality"); nullptr when the
  // row is not shown in the window.
  QWidget* Control(const std::string& Flag) const;

 signals:
  void Changed();                      // a value that changes the picture changed
  void WithUnitToggled(bool Checked);  // also reported by Changed

 private:
  void UpdateRemoveGradient();
  static int64_t ValueOf(const QWidget* Control);
  static void Show(QWidget* Control, int64_t Value);

  std::map<const TOptionRow*, QWidget*> FRowControls;  // the shown rows, in table order
  TControls FControls;
  bool FLoading = false;
  bool FGradientAvailable = true;
};

}  // namespace brisolt
