// The main window's controls, with those of its option panel and the wait
// for a preview, for the window tests: they click, type and read them as a
// user would.
#pragma once

#include <QCheckBox>
#include <QComboBox>
#include <QSpinBox>

#include "runs/OptionTable.h"
#include "ui/MainWindow.h"
#include "ui/OptionPanel.h"

namespace brisolt {

// The option panel's controls, found by the option table's ids.
struct TOptionControls {
  QCheckBox* WithUnit = nullptr;
  QCheckBox* RemoveBorders = nullptr;
  QCheckBox* Fullscreen = nullptr;
  QCheckBox* Despeckle = nullptr;
  QCheckBox* RemoveGradient = nullptr;
  QComboBox* PictureColours = nullptr;
  QComboBox* SegmentBits = nullptr;
  QSpinBox* JpegQuality = nullptr;
  QCheckBox* UseCache = nullptr;
  QCheckBox* IgnoreCrc = nullptr;
  QSpinBox* Threads = nullptr;
};

inline TOptionControls OptionControls(const TOptionPanel& Panel) {
  const auto box = [&](TOptionId Id) { return qobject_cast<QCheckBox*>(Panel.Control(Id)); };
  const auto list = [&](TOptionId Id) { return qobject_cast<QComboBox*>(Panel.Control(Id)); };
  const auto number = [&](TOptionId Id) { return qobject_cast<QSpinBox*>(Panel.Control(Id)); };
  return {box(TOptionId::WithUnit),  box(TOptionId::RemoveBorders),  box(TOptionId::Fullscreen),
          box(TOptionId::Despeckle), box(TOptionId::RemoveGradient), list(TOptionId::Colors),
          list(TOptionId::Segments), number(TOptionId::JpegQuality), box(TOptionId::UseCache),
          box(TOptionId::IgnoreCrc), number(TOptionId::Jobs)};
}

class TMainWindowTestAccess {
 public:
  struct TControls : TWindowControls, TOptionControls {
    QTimer* PreviewDelay = nullptr;  // a preview build falls due when it fires
  };
  static TControls Controls(const TMainWindow& Window) {
    TControls controls;
    static_cast<TWindowControls&>(controls) = Window.FControls;
    static_cast<TOptionControls&>(controls) = OptionControls(*Window.FControls.Options);
    controls.PreviewDelay = Window.FRuns.PreviewDelay();
    return controls;
  }
  static TRunController& Runs(TMainWindow& Window) { return Window.FRuns; }
};

inline TMainWindowTestAccess::TControls Ui(const TMainWindow& Window) {
  return TMainWindowTestAccess::Controls(Window);
}

}  // namespace brisolt
