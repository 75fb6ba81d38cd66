// Writers of small image files for tests, each through a writer independent of the decoders under
// test (hand-built headers, libtiff, giflib, Qt's encoders).
#pragma once

#include <QByteArray>
#include <QImage>
#include <QList>
#include <QString>
#include <cstdint>
#include <vector>

namespace samples {

/// Writes bytes to a file; false on failure.
bool writeFile(const QString& path, const QByteArray& bytes);

/// An uncompressed BMP. bits: 1, 4, 8 (indices given in `pixels`, palette in `palette`), 24 or 32
/// (`pixels` holds 0xAARRGGBB values). ppm: pixels per metre stored in the header (0 = none).
QByteArray bmp(int width, int height, int bits, const std::vector<uint32_t>& pixels,
    const QList<uint32_t>& palette = {}, int ppm = 0);
/// Only a BMP header stating a size; no pixel data follows.
QByteArray bmpHeaderOnly(int width, int height);
/// A PNG written by hand (zlib for the data): `rows` are the packed rows without filter bytes;
/// `palette` (0xRRGGBB) gives a PLTE chunk for colour type 3.
QByteArray png(int width, int height, int depth, int colourType, const std::vector<uint8_t>& rows,
    const QList<uint32_t>& palette = {});
/// Only a PNG signature and IHDR stating a size.
QByteArray pngHeaderOnly(uint32_t width, uint32_t height);

/// Qt's encoder: "PNG", "JPEG", "BMP".
QByteArray encodeWithQt(const QImage& image, const char* format, int quality = 100);

/// A GIF through giflib with the given palette and indices; frame f shifts every index by f
/// (modulo the palette size), so frames can be told apart.
bool writeGif(const QString& path, int width, int height, const std::vector<uint8_t>& indices,
    const QList<uint32_t>& palette, int frames = 1);

/// One TIFF page description for writeTiff.
struct TiffPage {
    int width = 1;
    int height = 1;
    int bits = 8; // 1, 4, 8
    int samples = 1; // 1 or 3
    int photometric = 1; // 0 min-is-white, 1 min-is-black, 2 RGB, 3 palette
    std::vector<uint8_t> rows; // packed rows as the file holds them
    QList<uint32_t> palette; // for photometric 3: 0xRRGGBB entries, 1 << bits of them
    double dpi = 0; // 0 = no resolution tags
    bool tiled = false; // one 16 x 16 tile layout (RGB only)
};
/// A TIFF through libtiff, one directory per page.
bool writeTiff(const QString& path, const std::vector<TiffPage>& pages);

} // namespace samples
