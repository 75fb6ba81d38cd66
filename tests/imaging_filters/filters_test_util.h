// Pictures and pixel access for the filter tests.
#pragma once

#include "engine/image_processor.h"

#include <QImage>

#include <cstdint>
#include <functional>
#include <ostream>

namespace filtertest {

struct Rgb {
    int r, g, b;
    bool operator==(const Rgb&) const = default;
};
std::ostream& operator<<(std::ostream& os, const Rgb& c);

/// A 24-bit picture whose pixel (x, y) is colour(x, y).
QImage makeImage(int width, int height, const std::function<Rgb(int, int)>& colour);
/// Every channel uniform in 0..255 from a fixed generator of its own (not the engine's).
QImage randomImage(int width, int height, uint32_t seed);
/// Channels drawn from a few values only, so that windows hold ties.
QImage fewValuesImage(int width, int height, uint32_t seed);
Rgb at(const QImage& image, int x, int y);
/// The picture of an engine after a member, as 24-bit.
QImage result(const mirovex::TImageProcessor& p);

/// Selects the cells whose (x + y) is even: a pattern that splits every window.
void selectChecker(mirovex::TImageProcessor& p);

} // namespace filtertest
