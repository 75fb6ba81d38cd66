// Pictures, pixel access and the byte rule for the colour tests.
#pragma once

#include "imaging_test_util.h"

#include <vector>

namespace colourtest {

using imagingtest::at;
using imagingtest::result;
using imagingtest::Rgb;
using imagingtest::selectChecker;

/// The 256 greys, every mix of 0, 1, 127, 128, 254 and 255 over the three channels, and a few
/// dozen colours from a fixed generator of the test's own.
std::vector<Rgb> testColours();
/// A 24-bit picture holding the colours row by row, `width` per row (the rest black).
QImage pictureOf(const std::vector<Rgb>& colours, int width);

/// The byte rule written out plainly: held as single, above 255 is 255, below 0.000001 is 0,
/// else the nearest integer with halves to even.
int toByte(double value);
/// (299 R + 587 G + 114 B) / 1000 in integers.
int luma(const Rgb& c);

} // namespace colourtest
