// The main window's controls, for the window tests: they click, type and read
// them as a user would.
#pragma once

#include "ui/MainWindow.h"

namespace brisolt {

class TMainWindowTestAccess {
 public:
  using TControls = TMainWindow::TControls;
  static const TControls& Controls(const TMainWindow& Window) { return Window.FControls; }
};

inline const TMainWindowTestAccess::TControls& Ui(const TMainWindow& Window) {
  return TMainWindowTestAccess::Controls(Window);
}

}  // namespace brisolt
