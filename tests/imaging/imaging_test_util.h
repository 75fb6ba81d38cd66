// Shared helpers of the imaging tests: generated pictures and pixel access.
#pragma once

#include <QImage>
#include <QString>

#include <array>
#include <cstdint>
#include <string>

namespace imagingtest {

/// Red, green, blue of one pixel of any image.
struct Rgb {
    int r, g, b;
    bool operator==(const Rgb&) const = default;
};

Rgb pixelAt(const QImage& image, int x, int y);
/// A picture whose channels run through 0, 1, 127, 128, 254 and 255 in different orders, so a
/// swapped channel, an overflow or a rounding slip shows.
QImage patternImage(int width, int height);
/// A picture of one colour.
QImage solidImage(int width, int height, Rgb colour);
/// The FreeImage library of the system (Debian's libfreeimage.so.3).
std::string freeImagePath();
/// A file path inside a fresh temporary folder.
std::string tempFile(const QString& name);
QByteArray readFile(const std::string& path);

} // namespace imagingtest
