// The program's icon, drawn rather than loaded so the program needs no image file for it.
#pragma once

#include <QIcon>

namespace app {

/// A page with a lens over it, at the usual icon sizes.
QIcon programIcon();

} // namespace app
