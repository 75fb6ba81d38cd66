// Pictures, pixel access and an independent model of the engine's random generator for the
// distortion and undo tests.
#pragma once

#include "engine/image_processor.h"

#include <QImage>

#include <cstdint>
#include <functional>
#include <ostream>
#include <string>

namespace distorttest {

struct Rgb {
    int r, g, b;
    bool operator==(const Rgb&) const = default;
};
std::ostream& operator<<(std::ostream& os, const Rgb& c);

/// A 24-bit picture whose pixel (x, y) is colour(x, y).
QImage makeImage(int width, int height, const std::function<Rgb(int, int)>& colour);
/// Pixel (x, y) is (x, y, 200): the output of a mapping reads back as the source positions.
QImage positionImage(int width, int height);
/// Channels running through 0, 1, 127, 128, 254 and 255 in different orders.
QImage levelsImage(int width, int height);
Rgb at(const QImage& image, int x, int y);
/// The engine's picture as 24-bit.
QImage result(const mirovex::TImageProcessor& p);
/// A position picture after a mapping as text, row by row: "x.y" per pixel, or "#" for the
/// background (blue not 200), rows separated by "|".
std::string mapText(const QImage& image);

/// The engine's generator written out again from its definition: seed x 134775813 + 1, high half.
struct Lcg {
    uint32_t seed;
    uint32_t step() { return seed = seed * 134775813u + 1u; }
    int32_t nextInt(int32_t n) { return int32_t((uint64_t(uint32_t(n)) * step()) >> 32); }
    double nextFloat() { return step() / 4294967296.0; }
};

/// Everything an operation may leave behind: picture, grid size and bytes, selection cells.
struct EngineState {
    QImage picture;
    int32_t width = 0, height = 0;
    std::string grid;
    std::string cells;
    bool operator==(const EngineState&) const = default;
};
EngineState stateOf(const mirovex::TImageProcessor& p);

} // namespace distorttest
