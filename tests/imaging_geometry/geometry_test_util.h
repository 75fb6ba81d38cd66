// Pictures for the geometry tests.
#pragma once

#include "imaging_test_util.h"

#include <cstdint>

namespace geomtest {

using imagingtest::at;
using imagingtest::makeImage;
using imagingtest::result;
using imagingtest::Rgb;
using imagingtest::solidImage;

/// Every pixel different, channels running through 0, 1, 127, 128, 254, 255 among others, so a
/// moved pixel can be traced back to its position and a swapped channel shows.
QImage indexImage(int width, int height);
/// The position (x, y) that indexImage painted into a pixel.
bool indexOf(Rgb c, int width, int height, int& x, int& y);
/// Every channel uniform in 0..255 from a fixed generator of its own (not the engine's), one draw
/// per channel.
QImage randomImage(int width, int height, uint32_t seed);
/// Rows and columns exchanged.
QImage transposed(const QImage& image);

} // namespace geomtest
