/*
 * Fills the window's menu bar with three menus and returns their actions, so the window can enable
 * or disable them during a run. Each action except Quit calls the matching handler it is given.
 */
#include "ui/MainMenu.h"

#include <QAction>
#include <QKeySequence>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>

namespace brisolt {

TMenuActions CreateMainMenu(QMainWindow& Window, const TMenuHandlers& Handlers) {
  // The handler is captured by value, and Window is the connection's context, so the connection
  // ends when the window is destroyed.
  const auto add = [&Window](QMenu* Menu, const QString& Caption, const QKeySequence& Keys,
                             const std::function<void()>& Handler) {
    QAction* action = Menu->addAction(Caption);
    action->setShortcut(Keys);
    QObject::connect(action, &QAction::triggered, &Window, [Handler] { Handler(); });
    return action;
  };
  TMenuActions actions;
  QMenu* file = Window.menuBar()->addMenu("&File");
  actions.OpenCatalogue = add(file, "&Open Catalogue\u2026", QKeySequence::Open, Handlers.OpenCatalogue);
  actions.NewCatalogue = add(file, "&New Catalogue\u2026", QKeySequence::New, Handlers.NewCatalogue);
  actions.Import = add(file, "&Import MAME Folder\u2026", QKeySequence("Ctrl+I"), Handlers.Import);
  actions.Recent = file->addMenu("&Recent");
  file->addSeparator();
  actions.Quit = file->addAction("&Quit");
  actions.Quit->setShortcut(QKeySequence("Ctrl+Q"));
  // Quit closes the window directly, so closeEvent still stops the work and saves the settings.
  QObject::connect(actions.Quit, &QAction::triggered, &Window, &QWidget::close);
  QMenu* view = Window.menuBar()->addMenu("&View");
  actions.Enlarge = add(view, "&Enlarge Preview", QKeySequence("Ctrl+E"), Handlers.Enlarge);
  actions.NextScreen = add(view, "&Next Screen", QKeySequence("F6"), Handlers.NextScreen);
  QMenu* help = Window.menuBar()->addMenu("&Help");
  actions.UserGuide = add(help, "&User Guide", QKeySequence("F1"), Handlers.UserGuide);
  // An empty key sequence gives this action no shortcut.
  actions.AboutBrisolt = add(help, "&About Brisolt", QKeySequence(), Handlers.About);
  // These sizes follow the cycle of TMainWindow::EnlargePreview.
  actions.Enlarge->setToolTip("Show the preview larger: 320 x 240, 640 x 480, 960 x 720, then back");
  actions.NextScreen->setToolTip("Show the other screen of a two-screen game");
  return actions;
}

}  // namespace brisolt
