// The first image of a GIF as it appears on its logical screen. The viewer and the picture object
// show a GIF as Qt's reader does: a picture of the logical screen's size, filled with the
// background (or the transparent colour) where the first image does not cover it. The layout is
// read from the descriptors first, so an image beyond the decoding limits is refused before any
// pixel exists, and the pixel stream is read only as far as it can still reach the screen.
#pragma once

#include "imagelimits/image_limits.h"

#include <QByteArrayView>
#include <QImage>
#include <QList>
#include <QRect>
#include <QSize>

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

namespace gifdecode {

/// The logical screen and the places of the images on it, read from the descriptors alone.
struct Layout {
    QSize screen;
    QList<QRect> images; ///< in file order, as many as were asked for and found
};

/// The layout of a GIF held in memory, with up to `images` image descriptors; std::nullopt when
/// the bytes are no GIF or end inside its screen descriptor. Walks the blocks without decoding.
std::optional<Layout> readLayout(QByteArrayView bytes, int images = 1);

/// Whether an image of width x height may be decoded: each side and the pixel count within the
/// decoding limits. An image of no width or height has no pixel to hold.
constexpr bool imageAllowed(int64_t width, int64_t height)
{
    return width == 0 || height == 0 || imagelimits::decodedSizeAllowed(width, height);
}

/// The first image on its screen, as colour indices.
struct FirstImage {
    /// Indexed8 without a colour table, of the screen's size: the image's index at each pixel it
    /// gave (see `given`); anything at the others.
    QImage indices;
    /// Each row's pixels the image gave run from `left` for given[row] pixels; the rest of the
    /// row is `background`.
    int left = 0;
    std::vector<int> given;
    /// The colour of each index, and of the pixels the image did not give.
    std::array<QRgb, 256> colours {};
    QRgb background = 0;
    /// The file names a transparent colour: the colours are ARGB (a transparent index keeps its
    /// red, green and blue under alpha 0). Otherwise only their red, green and blue count (Qt
    /// keeps such pictures as RGB32, whose alpha byte is not read).
    bool alpha = false;

    bool givenAt(int x, int y) const { return x >= left && x - left < given[size_t(y)]; }
};

enum class Status {
    Ok,
    Damaged, ///< no GIF, or none of its first image could be read
    TooLarge, ///< the screen or the first image is beyond the decoding limits
};

/// Decodes the first image of a GIF held in memory onto its logical screen.
Status decodeFirstImage(QByteArrayView bytes, FirstImage& out);

/// The first image in 32 bits a pixel, in the layout Qt's reader gives: ARGB32 with `alpha`, else
/// RGB32. A null image when that much memory is not to be had.
QImage toRgb32(const FirstImage& image);

} // namespace gifdecode
