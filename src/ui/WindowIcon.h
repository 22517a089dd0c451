// The program's icon (data/brisolt.svg, built into the program as a Qt
// resource), drawn at the sizes desktops ask for.
#pragma once

#include <QIcon>

namespace brisolt {

// Null when the drawing cannot be rendered.
QIcon BrisoltIcon();

}  // namespace brisolt
