// The framing of the geometric operations: the size of the result is known only once the grid is
// loaded, and may be refused before anything changes. On the frames of engine/processing.h.
#pragma once

#include "engine/processing.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <optional>

namespace mirovex::geometry {

/// pi as the conversions of degrees use it.
inline constexpr double kPi = 3.1415926535897932385;

/// Degrees to radians, the product held in single precision.
inline float radians(float degrees)
{
    return static_cast<float>(static_cast<double>(degrees) * kPi / 180.0);
}

/// True when a result of width x height may be made from a picture of sourceWidth x sourceHeight:
/// the created-size bound, except that a side that does not grow may stay as large as it is.
inline bool createdSizeAllowed(int64_t width, int64_t height, int32_t sourceWidth, int32_t sourceHeight)
{
    return createdSizeFits(
        width, height, std::max(kMaxCreatedSide, sourceWidth), std::max(kMaxCreatedSide, sourceHeight));
}

inline void copyPixel(uint8_t* dst, const uint8_t* src)
{
    dst[0] = src[0];
    dst[1] = src[1];
    dst[2] = src[2];
}

using Size = GridSize;

/// The background of the R, G, B arguments.
inline Background backgroundOf(int32_t R, int32_t G, int32_t B)
{
    return Background {ClampByte(R), ClampByte(G), ClampByte(B)};
}

} // namespace mirovex::geometry
