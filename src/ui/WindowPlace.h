// The main window's place and size in the settings file: those of its
// inside, which do not depend on the window manager's frame. The frame's
// place would depend on whether the window manager has already framed the
// window, and the window would creep by the frame's height at every start.
#pragma once

#include <QSize>

class QMainWindow;

namespace brisolt {

struct TSettings;

// Writes the normal place and size of Window's inside into Settings, also
// when the window is maximised now; Size, when valid, instead of its size
// (the size from before an enlarged preview).
void StoreWindowPlace(const QMainWindow& Window, QSize Size, TSettings& Settings);

// Puts Window at the stored place and size, as long as it would still show on
// one of the screens; else only the size is taken. Nothing when none was
// stored. The size is at least the window's minimum.
void RestoreWindowPlace(QMainWindow& Window, const TSettings& Settings);

}  // namespace brisolt
