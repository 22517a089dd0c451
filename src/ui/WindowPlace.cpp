/*
 * Saves the window's normal inside place and size into the settings and puts them back later:
 * StoreWindowPlace records the geometry, and RestoreWindowPlace applies it with the window's
 * minimum size as a floor.
 */
#include "ui/WindowPlace.h"

#include <QGuiApplication>
#include <QMainWindow>
#include <QScreen>

#include <algorithm>

#include "ui/Settings.h"

namespace brisolt {

void StoreWindowPlace(const QMainWindow& Window, QSize Size, TSettings& Settings) {
  const bool normal = !Window.isMaximized() && !Window.isFullScreen();
  const QPoint place = normal ? Window.geometry().topLeft() : Window.normalGeometry().topLeft();
  if (!Size.isValid()) Size = normal ? Window.size() : Window.normalGeometry().size();
  Settings.HasWindow = Size.isValid() && !Size.isEmpty();
  Settings.WindowLeft = place.x();
  Settings.WindowTop = place.y();
  Settings.WindowWidth = Size.width();
  Settings.WindowHeight = Size.height();
}

void RestoreWindowPlace(QMainWindow& Window, const TSettings& Settings) {
  const TSettings& s = Settings;
  if (!s.HasWindow) return;
  const QRect stored(s.WindowLeft, s.WindowTop, std::max(s.WindowWidth, Window.minimumWidth()),
                     std::max(s.WindowHeight, Window.minimumHeight()));
  for (QScreen* screen : QGuiApplication::screens()) {
    // A point 40 right of and 10 below the stored corner must lie in some screen's available area;
    // a corner at -50,0 on one screen starting at 0,0 fails this check, so the window is only
    // resized.
    if (screen->availableGeometry().contains(stored.topLeft() + QPoint(40, 10))) {
      Window.setGeometry(stored);
      return;
    }
  }
  Window.resize(stored.size());
}

}  // namespace brisolt
