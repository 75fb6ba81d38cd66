// OLE_COLOR values (red in the low byte, or a system colour index with the high bit set).
#pragma once

#include <QColor>
#include <cstdint>

namespace tessaro {

using OleColor = uint32_t;

/// The system button-face colour as an OLE_COLOR.
inline constexpr OleColor kSysButtonFace = 0x8000000F;

/// The colour an OLE_COLOR stands for; system colours come from the application palette.
QColor colorFromOle(OleColor c);

} // namespace tessaro
