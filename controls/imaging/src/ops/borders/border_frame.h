// Helpers shared by the border and composition operations (their frames and the size bound of the
// grids they create are those of engine/processing.h): SecondaryPicture as 24-bit, pixel writes.
#pragma once

#include "engine/processing.h"

#include <QImage>

namespace mirovex::borders {

/// SecondaryPicture as 24-bit; null when it is empty (the caller answers False).
inline QImage secondary24(TImageProcessor& p)
{
    if (p.SecondaryPicture().isNull()) return {};
    p.NormalizeSecondary();
    return p.SecondaryPicture();
}

inline void setPixel(uint8_t* px, uint8_t r, uint8_t g, uint8_t b)
{
    px[0] = b;
    px[1] = g;
    px[2] = r;
}

} // namespace mirovex::borders
