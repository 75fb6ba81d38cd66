// Shared vocabulary of the graphics layer: status codes, pixel and file formats, colours.
#pragma once

#include "imagelimits/image_limits.h"

#include <QColor>
#include <QString>
#include <cstdint>

namespace gdiplus {

/// Result of every operation that can fail; values follow the classic GDI+ numbering so that
/// callers which log or compare them keep their meaning.
enum class Status : int {
    Ok = 0,
    GenericError = 1,
    InvalidParameter = 2,
    OutOfMemory = 3,
    ObjectBusy = 4,
    InsufficientBuffer = 5,
    NotImplemented = 6,
    Win32Error = 7,
    WrongState = 8,
    Aborted = 9,
    FileNotFound = 10,
    ValueOverflow = 11,
    AccessDenied = 12,
    UnknownImageFormat = 13,
};

/// The pixel format a bitmap stands for. The bits per pixel and the indexed/alpha nature are what
/// callers test; storage is a QImage chosen to hold exactly those pixels.
enum class PixelFormat {
    Undefined,
    Indexed1, ///< 1 bpp, palette of 2
    Indexed4, ///< 4 bpp, palette of up to 16
    Indexed8, ///< 8 bpp, palette of up to 256
    Gray16, ///< 16 bpp grey
    Rgb555, ///< 16 bpp
    Rgb565, ///< 16 bpp
    Argb1555, ///< 16 bpp with a one-bit alpha
    Rgb24, ///< 24 bpp
    Rgb32, ///< 32 bpp, no alpha
    Argb32, ///< 32 bpp, straight alpha
    PArgb32, ///< 32 bpp, premultiplied alpha
    Rgb48, ///< 48 bpp
    Argb64, ///< 64 bpp, straight alpha
    PArgb64, ///< 64 bpp, premultiplied alpha
};

int bitsPerPixel(PixelFormat f);
bool isIndexed(PixelFormat f);
bool hasAlpha(PixelFormat f);
/// Short name for diagnostics and tests ("Indexed8", "Rgb24", ...).
const char* pixelFormatName(PixelFormat f);

/// The file format a bitmap was decoded from (its "raw format").
enum class ImageFormat { Undefined, MemoryBmp, Bmp, Gif, Jpeg, Png, Tiff, Emf, Wmf, Icon };
const char* imageFormatName(ImageFormat f);

/// Frame dimensions of a decoded file: TIFF pages, GIF animation frames.
enum class FrameDimension { Page, Time };

/// Rotation and flip in the classic numbering (rotation clockwise).
enum class RotateFlipType {
    RotateNoneFlipNone = 0,
    Rotate90FlipNone = 1,
    Rotate180FlipNone = 2,
    Rotate270FlipNone = 3,
    RotateNoneFlipX = 4,
    Rotate90FlipX = 5,
    Rotate180FlipX = 6,
    Rotate270FlipX = 7,
};
inline constexpr RotateFlipType RotateNoneFlipY = RotateFlipType::Rotate180FlipX;

/// A 32-bit ARGB colour value (alpha in the top byte).
using Argb = uint32_t;

inline constexpr Argb makeArgb(int a, int r, int g, int b)
{
    return (Argb(a & 0xFF) << 24) | (Argb(r & 0xFF) << 16) | (Argb(g & 0xFF) << 8) | Argb(b & 0xFF);
}
inline constexpr int alphaOf(Argb c)
{
    return int(c >> 24);
}
inline constexpr int redOf(Argb c)
{
    return int((c >> 16) & 0xFF);
}
inline constexpr int greenOf(Argb c)
{
    return int((c >> 8) & 0xFF);
}
inline constexpr int blueOf(Argb c)
{
    return int(c & 0xFF);
}

/// An opaque colour from an OLE colour (red in the low byte), bytes taken as they stand.
inline constexpr Argb argbFromOleColor(uint32_t ole)
{
    return makeArgb(255, int(ole & 0xFF), int((ole >> 8) & 0xFF), int((ole >> 16) & 0xFF));
}
inline QColor toQColor(Argb c)
{
    return QColor(redOf(c), greenOf(c), blueOf(c), alphaOf(c));
}

/// The shared image size limits (imagelimits/image_limits.h).
using imagelimits::kMaxCreatedPixels;
using imagelimits::kMaxCreatedSide;
using imagelimits::kMaxDecodedPixels;
using imagelimits::kMaxDecodedSide;
/// Resolution reported when a file states none.
inline constexpr double kDefaultDpi = 96.0;

} // namespace gdiplus
