// The main window's menu bar: File (Open, New, Import, Recent, Quit), View
// (Enlarge Preview, Next Screen) and Help (User Guide, About), with their
// shortcuts. CreateMainMenu fills a window's menu bar and connects each
// action to its handler; "Quit" closes the window. The Recent submenu starts
// empty: its owner fills it.
#pragma once

#include <functional>

class QAction;
class QMainWindow;
class QMenu;

namespace brisolt {

struct TMenuActions {
  QAction* OpenCatalogue = nullptr;
  QAction* NewCatalogue = nullptr;
  QAction* Import = nullptr;
  QMenu* Recent = nullptr;
  QAction* Quit = nullptr;
  QAction* Enlarge = nullptr;
  QAction* NextScreen = nullptr;
  QAction* UserGuide = nullptr;
  QAction* AboutBrisolt = nullptr;
};

struct TMenuHandlers {
  std::function<void()> OpenCatalogue;
  std::function<void()> NewCatalogue;
  std::function<void()> Import;
  std::function<void()> Enlarge;
  std::function<void()> NextScreen;
  std::function<void()> UserGuide;
  std::function<void()> About;
};

TMenuActions CreateMainMenu(QMainWindow& Window, const TMenuHandlers& Handlers);

}  // namespace brisolt
