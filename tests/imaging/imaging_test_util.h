// Helpers shared by the imaging tests of every folder: generated pictures, pixel access, the
// engine's picture and selection, and independent models of the generators.
#pragma once

#include "engine/image_processor.h"

#include <QImage>
#include <QString>

#include <cstdint>
#include <functional>
#include <ostream>
#include <string>

namespace imagingtest {

/// Red, green, blue of one pixel of any image.
struct Rgb {
    int r, g, b;
    bool operator==(const Rgb&) const = default;
};
std::ostream& operator<<(std::ostream& os, const Rgb& c);

Rgb at(const QImage& image, int x, int y);
/// A 24-bit picture whose pixel (x, y) is colour(x, y).
QImage makeImage(int width, int height, const std::function<Rgb(int, int)>& colour);
/// A 24-bit picture whose channels run through 0, 1, 127, 128, 254 and 255 in different orders
/// (by the pixel's index in reading order), so a swapped channel, an overflow or a rounding slip
/// shows.
QImage levelsImage(int width, int height);
/// The same pixels as levelsImage, as a 32-bit picture.
QImage patternImage(int width, int height);
/// A 24-bit picture of one colour.
QImage solidImage(int width, int height, Rgb colour);
/// The same as a 32-bit picture.
QImage solidImage32(int width, int height, Rgb colour);

/// The picture of an engine after a member (the engine leaves it 24-bit).
QImage result(const mirovex::TImageProcessor& p);
/// Selects the cells whose (x + y) is even: a pattern that splits every window.
void selectChecker(mirovex::TImageProcessor& p);

/// xorshift32: the tests' own generator, independent of the engine's.
uint32_t xorshift(uint32_t& state);

/// The engine's generator written out again from its definition: seed x 134775813 + 1, high half.
struct Lcg {
    uint32_t seed;
    uint32_t step() { return seed = seed * 134775813u + 1u; }
    int32_t nextInt(int32_t n) { return int32_t((uint64_t(uint32_t(n)) * step()) >> 32); }
    double nextFloat() { return step() / 4294967296.0; }
};

/// The FreeImage library of the system (Debian's libfreeimage.so.3).
std::string freeImagePath();
/// A file path inside a fresh temporary folder.
std::string tempFile(const QString& name);
QByteArray readFile(const std::string& path);

} // namespace imagingtest
