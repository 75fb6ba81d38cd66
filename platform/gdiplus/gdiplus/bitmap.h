// A raster image that keeps the pixel format it stands for, decoded from files or memory.
#pragma once

#include "gdiplus/property_items.h"
#include "gdiplus/types.h"

#include <QByteArray>
#include <QImage>
#include <QList>
#include <QString>
#include <memory>

namespace gdiplus {

namespace detail {
struct FrameSource;
}

/// One raster image. A value type: copies share pixels until one of them changes (QImage
/// sharing), so a copy is always independent of the original.
///
/// A default-constructed Bitmap, or one whose decoding failed, is the "empty image": it has no
/// pixels, reports 0 x 0 and Undefined, and every operation on it refuses with a failing Status.
///
/// Pixel storage by format: Indexed1 in QImage::Format_Mono (most significant bit first),
/// Indexed4 and Indexed8 in Format_Indexed8 (a palette of at most 16 or 256 entries), Gray16 in
/// Format_Grayscale16, Rgb555 in Format_RGB555, Rgb565 in Format_RGB16, Argb1555 in Format_ARGB32
/// (alpha 0 or 255), Rgb24 in Format_RGB888, Rgb32 in Format_RGB32, Argb32 in Format_ARGB32,
/// PArgb32 in Format_ARGB32_Premultiplied, Rgb48 in Format_RGBX64, Argb64 in Format_RGBA64,
/// PArgb64 in Format_RGBA64_Premultiplied.
class Bitmap {
public:
    /// The empty image.
    Bitmap();
    /// A new image of the given format, all pixels 0 (black, or transparent with alpha; palette
    /// index 0). Indexed1 gets the palette black, white; Indexed4 and Indexed8 a grey ramp.
    /// Sizes below 1 or beyond the creation bounds give the empty image (InvalidParameter or
    /// OutOfMemory).
    Bitmap(int width, int height, PixelFormat format);
    ~Bitmap();
    Bitmap(const Bitmap&);
    Bitmap& operator=(const Bitmap&);
    Bitmap(Bitmap&&) noexcept;
    Bitmap& operator=(Bitmap&&) noexcept;

    /// Decodes a file. The file is read whole and closed before decoding, so it may be written over
    /// at once. The format is decided from the content (BMP, GIF, JPEG, PNG, TIFF), never from the
    /// name. Failure gives the empty image with FileNotFound, AccessDenied, UnknownImageFormat,
    /// ValueOverflow (a side beyond kMaxDecodedSide) or OutOfMemory in lastStatus().
    static Bitmap fromFile(const QString& path);
    /// Decodes page `page` (from 0) of a file alone, as fromFile() and selectActiveFrame() along
    /// the Page dimension would, with one decode. A file without that page (fewer pages, or no
    /// readable image at all) gives the empty image with InvalidParameter.
    static Bitmap fromFile(const QString& path, int page);
    /// Decodes bytes in memory, with the rules of fromFile().
    /// With `decoded`: for a plain colour JPEG, its pixels as the JPEG reader gives them (RGB, a
    /// byte each), taken (moved from) instead of decoding `data` again; anything else decodes as
    /// without.
    static Bitmap fromData(const QByteArray& data, int page = 0, QImage* decoded = nullptr);
    /// Wraps a QImage as the given format (converted when the storage differs). Undefined picks the
    /// closest format to the QImage's own. A null image gives the empty image.
    static Bitmap fromImage(const QImage& image, PixelFormat format = PixelFormat::Undefined);

    /// The format the content of these bytes is in, from its signature; Undefined when unknown.
    static ImageFormat sniffFormat(const QByteArray& head);

    bool isEmpty() const { return m_image.isNull(); }
    /// The outcome of the constructor or decoder that made this bitmap.
    Status lastStatus() const { return m_status; }

    int width() const { return m_image.width(); }
    int height() const { return m_image.height(); }
    PixelFormat pixelFormat() const { return isEmpty() ? PixelFormat::Undefined : m_format; }
    ImageFormat rawFormat() const { return m_rawFormat; }

    /// Dots per inch; the default when the file stated none.
    double horizontalResolution() const { return isEmpty() ? 0.0 : m_dpiX; }
    double verticalResolution() const { return isEmpty() ? 0.0 : m_dpiY; }
    Status setResolution(double dpiX, double dpiY);

    /// The palette of an indexed image (ARGB entries); empty for other formats.
    QList<Argb> palette() const;
    Status setPalette(const QList<Argb>& entries);

    /// Frames along a dimension: TIFF pages along Page, GIF frames along Time. A decoded image
    /// of any other kind has one Page frame. 0 when the image has no such dimension or is empty.
    int frameCount(FrameDimension dimension) const;
    /// Replaces the pixels with frame `index` (from 0) of the decoded file.
    Status selectActiveFrame(FrameDimension dimension, int index);
    int activeFrame() const { return m_activeFrame; }

    /// Colour of one pixel as ARGB; InvalidParameter outside the image or when empty.
    Status getPixel(int x, int y, Argb* colour) const;
    /// Sets one pixel; refused (InvalidParameter) on indexed images, as the classic API does.
    Status setPixel(int x, int y, Argb colour);

    /// A copy of a rectangle in a pixel format (Undefined = the same format). The rectangle must
    /// lie inside the image. The empty image on failure.
    Bitmap clone(int x, int y, int w, int h, PixelFormat format = PixelFormat::Undefined) const;
    /// The whole image converted to another format (nearest palette entry for indexed targets).
    Bitmap convertedTo(PixelFormat format) const;
    /// Rotation by a multiple of 90 degrees clockwise and/or a mirror, in place.
    Status rotateFlip(RotateFlipType type);
    /// A scaled copy of exactly w x h (smooth scaling), same pixel format where it can be drawn,
    /// else 32-bit ARGB.
    Bitmap thumbnail(int w, int h) const;

    /// Pixel storage (see the class comment) for readers that walk rows.
    const QImage& image() const { return m_image; }
    /// Writable storage, for code that fills pixels row by row in this bitmap's own format.
    QImage& mutableImage() { return m_image; }
    /// The pixels as straight 32-bit ARGB (Format_ARGB32), for drawing.
    QImage toArgb32() const;

    /// The text metadata this image carries: read from the file it was decoded from, kept by
    /// copies and clones, absent from every new image (scaled, converted to black and white,
    /// drawn anew).
    const PropertyItems& properties() const { return m_properties; }
    PropertyItems& properties() { return m_properties; }

private:
    QImage m_image;
    PixelFormat m_format = PixelFormat::Undefined;
    ImageFormat m_rawFormat = ImageFormat::Undefined;
    Status m_status = Status::InvalidParameter;
    double m_dpiX = kDefaultDpi;
    double m_dpiY = kDefaultDpi;
    int m_activeFrame = 0;
    std::shared_ptr<const detail::FrameSource> m_frames;
    PropertyItems m_properties;
};

/// The QImage storage format used for a pixel format.
QImage::Format storageFormat(PixelFormat f);
/// The pixel format closest to a QImage format.
PixelFormat pixelFormatFor(QImage::Format f);

} // namespace gdiplus
