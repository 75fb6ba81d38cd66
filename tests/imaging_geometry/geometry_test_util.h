// Pictures and pixel access for the geometry tests.
#pragma once

#include "engine/image_processor.h"

#include <QImage>

#include <cstdint>
#include <functional>
#include <ostream>

namespace geomtest {

struct Rgb {
    int r, g, b;
    bool operator==(const Rgb&) const = default;
};
std::ostream& operator<<(std::ostream& os, const Rgb& c);

/// A 24-bit picture whose pixel (x, y) is colour(x, y).
QImage makeImage(int width, int height, const std::function<Rgb(int, int)>& colour);
QImage solidImage(int width, int height, Rgb colour);
/// Every pixel different, channels running through 0, 1, 127, 128, 254, 255 among others, so a
/// moved pixel can be traced back to its position and a swapped channel shows.
QImage indexImage(int width, int height);
/// The position (x, y) that indexImage painted into a pixel.
bool indexOf(Rgb c, int width, int height, int& x, int& y);
/// Every channel uniform in 0..255 from a fixed generator of its own (not the engine's).
QImage randomImage(int width, int height, uint32_t seed);
Rgb at(const QImage& image, int x, int y);
/// The picture of an engine after a member, as 24-bit.
QImage result(const mirovex::TImageProcessor& p);
/// Rows and columns exchanged.
QImage transposed(const QImage& image);

} // namespace geomtest
