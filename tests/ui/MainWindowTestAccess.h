// The main window's controls, with those of its option panel, for the window
// tests: they click, type and read them as a user would.
#pragma once

#include "ui/MainWindow.h"
#include "ui/OptionPanel.h"

namespace brisolt {

class TMainWindowTestAccess {
 public:
  struct TControls : TMainWindow::TControls, TOptionPanel::TControls {};
  static TControls Controls(const TMainWindow& Window) {
    return {Window.FControls, Window.FControls.Options->Controls()};
  }
};

inline TMainWindowTestAccess::TControls Ui(const TMainWindow& Window) {
  return TMainWindowTestAccess::Controls(Window);
}

}  // namespace brisolt
