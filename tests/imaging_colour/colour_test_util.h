// Pictures, pixel access and the byte rule for the colour tests.
#pragma once

#include "engine/image_processor.h"

#include <QImage>

#include <ostream>
#include <vector>

namespace colourtest {

struct Rgb {
    int r, g, b;
    bool operator==(const Rgb&) const = default;
};
std::ostream& operator<<(std::ostream& os, const Rgb& c);

/// The 256 greys, every mix of 0, 1, 127, 128, 254 and 255 over the three channels, and a few
/// dozen colours from a fixed generator of the test's own.
std::vector<Rgb> testColours();
/// A 24-bit picture holding the colours row by row, `width` per row (the rest black).
QImage pictureOf(const std::vector<Rgb>& colours, int width);
Rgb at(const QImage& image, int x, int y);
/// The picture of an engine after a member (the engine leaves it 24-bit).
QImage result(const mirovex::TImageProcessor& p);
/// Selects the cells whose (x + y) is even.
void selectChecker(mirovex::TImageProcessor& p);

/// The byte rule written out plainly: held as single, above 255 is 255, below 0.000001 is 0,
/// else the nearest integer with halves to even.
int toByte(double value);
/// (299 R + 587 G + 114 B) / 1000 in integers.
int luma(const Rgb& c);

} // namespace colourtest
