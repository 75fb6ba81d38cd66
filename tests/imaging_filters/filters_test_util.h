// Pictures and pixel access for the filter tests.
#pragma once

#include "imaging_test_util.h"

#include <cstdint>

namespace filtertest {

using imagingtest::at;
using imagingtest::makeImage;
using imagingtest::result;
using imagingtest::Rgb;
using imagingtest::selectChecker;

/// Every channel uniform in 0..255 from a fixed generator of its own (not the engine's), one draw
/// per pixel.
QImage randomImage(int width, int height, uint32_t seed);
/// Channels drawn from a few values only, so that windows hold ties.
QImage fewValuesImage(int width, int height, uint32_t seed);

} // namespace filtertest
