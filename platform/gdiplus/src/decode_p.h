// Decoder internals shared by the bitmap and the format readers.
#pragma once

#include "gdiplus/bitmap.h"

#include <QByteArray>
#include <QImage>
#include <QLoggingCategory>
#include <optional>

Q_DECLARE_LOGGING_CATEGORY(lcGdiplus)

namespace gdiplus::detail {

/// One decoded frame before it becomes a Bitmap.
struct DecodedFrame {
    QImage image; // already in the storage format of `format`
    PixelFormat format = PixelFormat::Undefined;
    double dpiX = kDefaultDpi;
    double dpiY = kDefaultDpi;
    Status status = Status::GenericError;
    /// Text metadata the decoder met on its way (PNG text chunks); unset when it read none.
    std::optional<PropertyItems> properties;
};

/// The bytes of a multi-frame file, kept so that other frames can be selected later.
struct FrameSource {
    QByteArray data;
    ImageFormat format = ImageFormat::Undefined;
    int pages = 0;
    int times = 0;
};

/// Largest byte count a single decoded frame may take (the pixel bound at 32 bits per pixel).
inline constexpr qint64 kMaxFrameBytes = qint64(kMaxDecodedPixels) * 4;

/// Whether a frame of w x h may be decoded: each side and the pixel count within the limits.
bool sideOk(qint64 w, qint64 h);

/// TIFF through libtiff: page count (0 when not readable) and one page.
int tiffPageCount(const QByteArray& data);
DecodedFrame decodeTiffPage(const QByteArray& data, int page);

/// BMP, GIF, JPEG and PNG through Qt's readers; `frame` selects a GIF frame.
/// `given`: a JPEG's pixels as jpegdecode::decodePlain gives them in RGB, already at hand; taken
/// (moved from) when they fit, so the frame owns them alone and setting its resolution copies nothing.
DecodedFrame decodeWithQt(const QByteArray& data, ImageFormat format, int frame, QImage* given = nullptr);
int gifFrameCount(const QByteArray& data);
/// The first image of a GIF on its screen, decoded into the palette picture it is kept as.
DecodedFrame decodeGifFirstImage(const QByteArray& data);
/// Whether the first `frames` images of a GIF are each within the decoding limits.
bool gifImagesAllowed(const QByteArray& data, int frames);
/// A PNG of a kind Qt's reader would take through a second full-size copy, read by libpng straight
/// into the layout `format` is kept in; std::nullopt for the kinds Qt's reader reads in place.
std::optional<DecodedFrame> decodePngInPlace(const QByteArray& data, PixelFormat format);

/// Palette helpers.
QList<QRgb> greyRamp(int entries);
/// An Indexed8 image of at most `maxColours` palette entries holding exactly the colours of
/// `src`, or a null image when `src` has more colours than that.
QImage toExactIndexed(const QImage& src, int maxColours);

} // namespace gdiplus::detail
