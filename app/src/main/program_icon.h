// The program's icon, drawn rather than loaded so the program needs no image file for it. One list
// of shapes feeds the window icon, the PNG sizes and the SVG the desktop's icon theme gets.
#pragma once

#include <QByteArray>
#include <QIcon>
#include <QImage>
#include <array>

namespace app {

/// The sizes the icon is drawn at, for the window and for the icon theme.
inline constexpr std::array<int, 7> kProgramIconSizes {16, 24, 32, 48, 64, 128, 256};

/// A page with a lens over it, at every size of kProgramIconSizes.
QIcon programIcon();
/// The icon drawn at `size` x `size` pixels on transparency.
QImage programIconImage(int size);
/// The same drawing as an SVG document (a 64 x 64 view box).
QByteArray programIconSvg();

} // namespace app
