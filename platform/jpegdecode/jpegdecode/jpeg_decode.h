// Decoding a plain JPEG straight into the layout the caller keeps its pixels in.
#pragma once

#include <QImage>

#include <cstddef>

namespace jpegdecode {

/// The pixel layouts a decoded picture can be given in.
enum class Layout {
    Rgb32, ///< QImage::Format_RGB32, as Qt's JPEG reader gives a colour picture
    Rgb888, ///< QImage::Format_RGB888
    Bgr888, ///< QImage::Format_BGR888
};

/// Decodes a plain JPEG: three colour components of 8 bits, no orientation, comment or other
/// application data that Qt's reader would carry onto its picture (a colour profile is kept as
/// its colour space, as there), and not a byte of damage. The pixels are the ones Qt's reader
/// gives (the same library, the same settings), without its pass from packed RGB to the 32-bit
/// layout. A null image for anything else (the caller then reads it through Qt), and for a picture
/// beyond the decoding limits.
QImage decodePlain(const void* data, size_t size, Layout layout);

} // namespace jpegdecode
