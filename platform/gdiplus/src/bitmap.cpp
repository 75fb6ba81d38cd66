// The bitmap: creation, decoding entry points, pixel access, copies, rotation and conversion.
#include "gdiplus/bitmap.h"

#include "decode_p.h"

#include <QFile>
#include <QFileInfo>
#include <cstring>
#include <limits>

// The logging category the decoders report through; with QtWarningMsg as its default level, debug
// and info messages stay off unless enabled at run time.
Q_LOGGING_CATEGORY(lcGdiplus, "tavrine.gdiplus", QtWarningMsg)

namespace gdiplus {

namespace {

// The 16 colours of the classic 4-bit palette, used for new Indexed4 images and as the fallback
// palette when an image with more colours is reduced to 4 bits.
const QList<QRgb>& vga16()
{
    static const QList<QRgb> kPalette = {
        0xFF000000,
        0xFF800000,
        0xFF008000,
        0xFF808000,
        0xFF000080,
        0xFF800080,
        0xFF008080,
        0xFF808080,
        0xFFC0C0C0,
        0xFFFF0000,
        0xFF00FF00,
        0xFFFFFF00,
        0xFF0000FF,
        0xFFFF00FF,
        0xFF00FFFF,
        0xFFFFFFFF,
    };
    return kPalette;
}

// Only newly created images are held to these limits: the size constructor and thumbnail call it,
// while decoded frames are checked by their decoders.
bool createdSizeOk(int w, int h)
{
    return imagelimits::createdSizeAllowed(w, h);
}

// Squared distance over all four channels, alpha included; only a strictly smaller distance
// replaces the best, so ties keep the lowest index and an empty palette gives 0. Example:
// 0xFF606060 against {black, white} gives 3*96*96 = 27648 against 3*159*159 = 75843, so index 0.
int nearestIndex(const QList<QRgb>& palette, QRgb c)
{
    int best = 0;
    // The largest possible distance, 4*255*255 = 260100, fits an int, so the first entry always
    // takes this place.
    int bestDistance = std::numeric_limits<int>::max();
    for (int i = 0; i < palette.size(); ++i) {
        const QRgb p = palette[i];
        const int dr = qRed(p) - qRed(c), dg = qGreen(p) - qGreen(c), db = qBlue(p) - qBlue(c);
        const int da = qAlpha(p) - qAlpha(c);
        const int d = dr * dr + dg * dg + db * db + da * da;
        if (d < bestDistance) {
            bestDistance = d;
            best = i;
        }
    }
    return best;
}

// Maps every pixel to its nearest entry of a fixed palette (no dithering, so results are exact
// and repeatable).
QImage toPalette(const QImage& src, const QList<QRgb>& palette)
{
    // One 32-bit read path for any source format; the conversion allocates a new image only when
    // the source is in another format.
    const QImage argb = src.convertToFormat(QImage::Format_ARGB32);
    QImage dst(argb.size(), QImage::Format_Indexed8);
    // A failed allocation gives a null image, which callers turn into OutOfMemory.
    if (dst.isNull()) return dst;
    dst.setColorTable(palette);
    for (int y = 0; y < argb.height(); ++y) {
        const auto* in = reinterpret_cast<const QRgb*>(argb.constScanLine(y));
        uchar* out = dst.scanLine(y);
        QRgb last = 0;
        // lastIndex starts at -1 so the first pixel of each row is always looked up, even when it
        // equals the zero held in last.
        int lastIndex = -1;
        for (int x = 0; x < argb.width(); ++x) {
            if (lastIndex < 0 || in[x] != last) {
                last = in[x];
                lastIndex = nearestIndex(palette, last);
            }
            // The index fits a byte only for palettes of at most 256 entries; the callers here
            // pass 2 or 16.
            out[x] = uchar(lastIndex);
        }
    }
    return dst;
}

QImage toMono(const QImage& src)
{
    // An image already in Format_Mono is returned as it stands, sharing its pixels.
    if (src.format() == QImage::Format_Mono) return src;
    // Nearest of black and white per pixel, so a two-colour image keeps its exact pixels.
    QImage indexed = detail::toExactIndexed(src, 2);
    // Used when the image has more than two colours: each pixel goes to the nearer of black and
    // white.
    if (indexed.isNull()) indexed = toPalette(src, {0xFF000000, 0xFFFFFFFF});
    if (indexed.isNull()) return indexed;
    QImage mono(indexed.size(), QImage::Format_Mono);
    if (mono.isNull()) return mono;
    // A one-colour image gives a one-entry table; padding it with white keeps bit value 1 mapped
    // to a colour.
    QList<QRgb> table = indexed.colorTable();
    while (table.size() < 2)
        table.append(0xFFFFFFFF);
    mono.setColorTable(table);
    // Zeroing first lets the loop only OR in the set bits; index 0 pixels and the row padding stay
    // clear.
    mono.fill(0);
    for (int y = 0; y < indexed.height(); ++y) {
        const uchar* in = indexed.constScanLine(y);
        uchar* out = mono.scanLine(y);
        // Format_Mono packs pixels most significant bit first: pixel x is in byte x >> 3 under
        // mask 0x80 >> (x & 7), so x = 10 sets 0x20 in byte 1. Only the low bit of each index is
        // used.
        for (int x = 0; x < indexed.width(); ++x)
            if (in[x] & 1) out[x >> 3] |= uchar(0x80 >> (x & 7));
    }
    return mono;
}

QImage toArgb1555(const QImage& src)
{
    // Argb1555 is kept in ARGB32 storage, with its values reduced to what 1-5-5-5 can hold.
    QImage argb = src.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < argb.height(); ++y) {
        auto* row = reinterpret_cast<QRgb*>(argb.scanLine(y));
        for (int x = 0; x < argb.width(); ++x) {
            const QRgb c = row[x];
            // Keeps the top five bits and repeats the top three below them, so 0 stays 0 and 255
            // stays 255; 200 (0xC8) becomes 0xC8 | 6 = 206.
            const auto five = [](int v) { return (v & 0xF8) | (v >> 5); };
            // Alpha keeps one bit: 128 and above becomes opaque, anything lower fully transparent.
            row[x] = qRgba(five(qRed(c)), five(qGreen(c)), five(qBlue(c)), qAlpha(c) >= 128 ? 255 : 0);
        }
    }
    return argb;
}

QImage convertStorage(const QImage& src, PixelFormat target)
{
    switch (target) {
    case PixelFormat::Undefined:
        // No storage for Undefined: the null result makes convertedTo report OutOfMemory.
        return {};
    case PixelFormat::Indexed1:
        return toMono(src);
    case PixelFormat::Indexed4: {
        // Indexed4 shares Indexed8 storage, so a palette image with at most 16 table entries is
        // used without conversion.
        if (src.format() == QImage::Format_Indexed8 && src.colorCount() <= 16) return src;
        QImage exact = detail::toExactIndexed(src, 16);
        // Up to 16 distinct colours keep their exact values; more are mapped to the nearest of the
        // 16 fixed colours.
        return exact.isNull() ? toPalette(src, vga16()) : exact;
    }
    case PixelFormat::Indexed8: {
        if (src.format() == QImage::Format_Indexed8) return src;
        QImage exact = detail::toExactIndexed(src, 256);
        if (!exact.isNull()) return exact;
        // Beyond 256 colours the reduction is left to Qt's own palette conversion, with the
        // dithering flags given here.
        return src.convertToFormat(QImage::Format_Indexed8, Qt::ThresholdDither | Qt::AvoidDither);
    }
    case PixelFormat::Argb1555:
        return toArgb1555(src);
    default:
        // The remaining formats have a direct Qt storage format from storageFormat, so Qt converts
        // them itself.
        return src.convertToFormat(storageFormat(target));
    }
}

} // namespace

// Indexed4 and Indexed8 share one byte per pixel, and Argb1555 shares ARGB32, so several pixel
// formats use the same storage.
QImage::Format storageFormat(PixelFormat f)
{
    switch (f) {
    case PixelFormat::Undefined:
        return QImage::Format_Invalid;
    case PixelFormat::Indexed1:
        return QImage::Format_Mono;
    case PixelFormat::Indexed4:
    case PixelFormat::Indexed8:
        return QImage::Format_Indexed8;
    case PixelFormat::Gray16:
        return QImage::Format_Grayscale16;
    case PixelFormat::Rgb555:
        return QImage::Format_RGB555;
    case PixelFormat::Rgb565:
        return QImage::Format_RGB16;
    case PixelFormat::Argb1555:
        return QImage::Format_ARGB32;
    case PixelFormat::Rgb24:
        return QImage::Format_RGB888;
    case PixelFormat::Rgb32:
        return QImage::Format_RGB32;
    case PixelFormat::Argb32:
        return QImage::Format_ARGB32;
    case PixelFormat::PArgb32:
        return QImage::Format_ARGB32_Premultiplied;
    case PixelFormat::Rgb48:
        return QImage::Format_RGBX64;
    case PixelFormat::Argb64:
        return QImage::Format_RGBA64;
    case PixelFormat::PArgb64:
        return QImage::Format_RGBA64_Premultiplied;
    }
    // Reached only for a value outside the listed enumerators.
    return QImage::Format_Invalid;
}

// Not the inverse of storageFormat: Grayscale8, Alpha8, RGB444 and others map to a pixel format
// whose storage differs, and fromImage then converts them. Any format not listed falls to Argb32.
PixelFormat pixelFormatFor(QImage::Format f)
{
    switch (f) {
    case QImage::Format_Invalid:
        return PixelFormat::Undefined;
    case QImage::Format_Mono:
    case QImage::Format_MonoLSB:
        return PixelFormat::Indexed1;
    case QImage::Format_Indexed8:
    case QImage::Format_Grayscale8:
    case QImage::Format_Alpha8:
        return PixelFormat::Indexed8;
    case QImage::Format_Grayscale16:
        return PixelFormat::Gray16;
    case QImage::Format_RGB555:
        return PixelFormat::Rgb555;
    case QImage::Format_RGB16:
    case QImage::Format_RGB444:
        return PixelFormat::Rgb565;
    case QImage::Format_RGB888:
    case QImage::Format_BGR888:
    case QImage::Format_RGB666:
        return PixelFormat::Rgb24;
    case QImage::Format_RGB32:
    case QImage::Format_RGBX8888:
    case QImage::Format_BGR30:
    case QImage::Format_RGB30:
        return PixelFormat::Rgb32;
    case QImage::Format_ARGB32_Premultiplied:
    case QImage::Format_RGBA8888_Premultiplied:
    case QImage::Format_ARGB8565_Premultiplied:
    case QImage::Format_ARGB6666_Premultiplied:
    case QImage::Format_ARGB8555_Premultiplied:
    case QImage::Format_ARGB4444_Premultiplied:
    case QImage::Format_A2BGR30_Premultiplied:
    case QImage::Format_A2RGB30_Premultiplied:
        return PixelFormat::PArgb32;
    case QImage::Format_RGBX64:
    case QImage::Format_RGBX16FPx4:
    case QImage::Format_RGBX32FPx4:
        return PixelFormat::Rgb48;
    case QImage::Format_RGBA64:
    case QImage::Format_RGBA16FPx4:
    case QImage::Format_RGBA32FPx4:
        return PixelFormat::Argb64;
    case QImage::Format_RGBA64_Premultiplied:
    case QImage::Format_RGBA16FPx4_Premultiplied:
    case QImage::Format_RGBA32FPx4_Premultiplied:
        return PixelFormat::PArgb64;
    default:
        return PixelFormat::Argb32;
    }
}

// Defaulted members copy every field, so copies of a multi-frame bitmap hold the same frame source
// pointer.
Bitmap::Bitmap() = default;
Bitmap::~Bitmap() = default;
Bitmap::Bitmap(const Bitmap&) = default;
Bitmap& Bitmap::operator=(const Bitmap&) = default;
Bitmap::Bitmap(Bitmap&&) noexcept = default;
Bitmap& Bitmap::operator=(Bitmap&&) noexcept = default;

Bitmap::Bitmap(int width, int height, PixelFormat format)
{
    if (format == PixelFormat::Undefined || !createdSizeOk(width, height)) {
        // Positive sides with a defined format fail only on the creation limits, reported as
        // OutOfMemory; a side below 1 or an Undefined format is InvalidParameter. Example: (0, 10,
        // Argb32) gives InvalidParameter.
        m_status = (width >= 1 && height >= 1 && format != PixelFormat::Undefined) ? Status::OutOfMemory
                                                                                   : Status::InvalidParameter;
        return;
    }
    QImage image(width, height, storageFormat(format));
    if (image.isNull()) {
        m_status = Status::OutOfMemory;
        return;
    }
    // All bytes zero: index 0 in palette formats, black in RGB formats, transparent black where
    // there is alpha.
    image.fill(0);
    // The palette is set after the fill, so index 0 means black in the 1-bit and 4-bit tables and
    // the first grey-ramp entry in the 8-bit one.
    if (format == PixelFormat::Indexed1)
        image.setColorTable({0xFF000000, 0xFFFFFFFF});
    else if (format == PixelFormat::Indexed4)
        image.setColorTable(vga16());
    else if (format == PixelFormat::Indexed8)
        image.setColorTable(detail::greyRamp(256));
    m_image = std::move(image);
    m_format = format;
    m_rawFormat = ImageFormat::MemoryBmp;
    m_status = Status::Ok;
    // setResolution refuses an empty bitmap, so it has to come after m_image is set; it also
    // writes the image's dots per metre.
    setResolution(kDefaultDpi, kDefaultDpi);
}

Bitmap Bitmap::fromImage(const QImage& image, PixelFormat format)
{
    Bitmap b;
    // A null image leaves the bitmap empty, with the status a default Bitmap carries.
    if (image.isNull()) return b;
    if (format == PixelFormat::Undefined) format = pixelFormatFor(image.format());
    // Storage already in the right layout is shared as it stands; Argb1555 is the exception,
    // because its ARGB32 storage still has to be quantised.
    QImage stored = image.format() == storageFormat(format) && format != PixelFormat::Argb1555
        ? image
        : convertStorage(image, format);
    if (stored.isNull()) {
        b.m_status = Status::OutOfMemory;
        return b;
    }
    b.m_image = std::move(stored);
    b.m_format = format;
    b.m_rawFormat = ImageFormat::MemoryBmp;
    b.m_status = Status::Ok;
    // The source image's own dots per metre are replaced by the default resolution.
    b.setResolution(kDefaultDpi, kDefaultDpi);
    return b;
}

ImageFormat Bitmap::sniffFormat(const QByteArray& head)
{
    // A head shorter than a signature never matches, so very short data comes out Undefined.
    const auto starts = [&](const char* sig, int n) {
        return head.size() >= n && std::memcmp(head.constData(), sig, size_t(n)) == 0;
    };
    if (starts("BM", 2)) return ImageFormat::Bmp;
    if (starts("GIF87a", 6) || starts("GIF89a", 6)) return ImageFormat::Gif;
    if (starts("\xFF\xD8\xFF", 3)) return ImageFormat::Jpeg;
    if (starts("\x89PNG\r\n\x1A\n", 8)) return ImageFormat::Png;
    // Little- and big-endian TIFF, in the classic (42, '*') and BigTIFF (43, '+') forms.
    if (starts("II*\0", 4) || starts("MM\0*", 4) || starts("II+\0", 4) || starts("MM\0+", 4)) return ImageFormat::Tiff;
    return ImageFormat::Undefined;
}

Bitmap Bitmap::fromFile(const QString& path)
{
    return fromFile(path, 0);
}

Bitmap Bitmap::fromFile(const QString& path, int page)
{
    Bitmap b;
    const QFileInfo info(path);
    // A missing path gives FileNotFound; a path that exists but is not a regular file, such as a
    // directory, gives AccessDenied.
    if (path.isEmpty() || !info.exists()) {
        b.m_status = Status::FileNotFound;
        return b;
    }
    if (!info.isFile()) {
        b.m_status = Status::AccessDenied;
        return b;
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        b.m_status = Status::AccessDenied;
        return b;
    }
    // The whole file is read and the handle closed before decoding, so a caller may save over
    // the same path straight after loading it.
    constexpr qint64 kMaxFileBytes = qint64(2) * 1024 * 1024 * 1024;
    // Files larger than 2 GiB are refused before any byte is read.
    if (file.size() > kMaxFileBytes) {
        b.m_status = Status::ValueOverflow;
        return b;
    }
    const QByteArray data = file.readAll();
    file.close();
    return fromData(data, page);
}

Bitmap Bitmap::fromData(const QByteArray& data, int page, QImage* decoded)
{
    Bitmap b;
    // Only the first 16 bytes are sniffed; left() returns the whole array when it is shorter.
    const ImageFormat format = sniffFormat(data.left(16));
    // A later page asked of a file that holds none: told apart from a page that fails to decode.
    const Status noPage = page > 0 ? Status::InvalidParameter : Status::UnknownImageFormat;
    if (format == ImageFormat::Undefined) {
        b.m_status = noPage;
        return b;
    }
    detail::DecodedFrame frame;
    int pages = 1;
    int times = 0;
    if (format == ImageFormat::Tiff) {
        // A count below 1 means libtiff could not read the file.
        pages = detail::tiffPageCount(data);
        if (pages < 1) {
            b.m_status = noPage;
            return b;
        }
        if (page < 0 || page >= pages) {
            b.m_status = Status::InvalidParameter;
            return b;
        }
        frame = detail::decodeTiffPage(data, page);
    } else {
        // Non-TIFF formats have only page 0; the other GIF frames are reached through
        // selectActiveFrame on the time dimension.
        if (page != 0) {
            b.m_status = Status::InvalidParameter;
            return b;
        }
        frame = detail::decodeWithQt(data, format, 0, format == ImageFormat::Jpeg ? decoded : nullptr);
        if (format == ImageFormat::Gif) {
            // A GIF counts no pages, only time frames, and at least one even when the count fails.
            pages = 0;
            times = std::max(1, detail::gifFrameCount(data));
        }
    }
    if (frame.status != Status::Ok || frame.image.isNull()) {
        // A decoder that says Ok but yields no image counts as an unknown format; on a later page
        // its InvalidParameter becomes GenericError, so it is not mistaken for a page out of
        // range.
        const Status failed = frame.status == Status::Ok ? Status::UnknownImageFormat : frame.status;
        b.m_status = page > 0 && failed == Status::InvalidParameter ? Status::GenericError : failed;
        return b;
    }
    b.m_image = std::move(frame.image);
    b.m_format = frame.format;
    b.m_rawFormat = format;
    b.m_status = Status::Ok;
    b.m_activeFrame = page;
    b.setResolution(frame.dpiX, frame.dpiY);
    // Metadata the decoder already collected is used; otherwise the property items are read again
    // from the raw bytes.
    b.m_properties = frame.properties ? std::move(*frame.properties) : readPropertyItems(data);
    // The bytes are kept only when there is more than one frame, so a single-frame bitmap holds no
    // copy of its file.
    if (pages > 1 || times > 1) {
        auto source = std::make_shared<detail::FrameSource>();
        source->data = data;
        source->format = format;
        source->pages = pages;
        source->times = times;
        b.m_frames = std::move(source);
    }
    return b;
}

Status Bitmap::setResolution(double dpiX, double dpiY)
{
    // The !(v > 0) tests also refuse NaN.
    if (isEmpty() || !(dpiX > 0) || !(dpiY > 0)) return Status::InvalidParameter;
    m_dpiX = dpiX;
    m_dpiY = dpiY;
    // Inches to metres: 96 dpi / 0.0254 = 3779.5, stored as 3780 dots per metre.
    m_image.setDotsPerMeterX(qRound(dpiX / 0.0254));
    m_image.setDotsPerMeterY(qRound(dpiY / 0.0254));
    return Status::Ok;
}

QList<Argb> Bitmap::palette() const
{
    // Non-indexed bitmaps report an empty palette.
    if (isEmpty() || !isIndexed(m_format)) return {};
    const QList<QRgb> table = m_image.colorTable();
    return QList<Argb>(table.begin(), table.end());
}

Status Bitmap::setPalette(const QList<Argb>& entries)
{
    if (isEmpty() || !isIndexed(m_format) || entries.isEmpty()) return Status::InvalidParameter;
    // At most 2 to the power of the format's bits per pixel entries are accepted.
    const int limit = 1 << bitsPerPixel(m_format);
    if (entries.size() > limit) return Status::InvalidParameter;
    m_image.setColorTable(QList<QRgb>(entries.begin(), entries.end()));
    return Status::Ok;
}

// GIF frames lie on the time dimension and its page count is 0; every other format has no time
// frames and one page unless a frame source holds more.
int Bitmap::frameCount(FrameDimension dimension) const
{
    if (isEmpty()) return 0;
    if (m_rawFormat == ImageFormat::Gif)
        return dimension == FrameDimension::Time ? (m_frames ? m_frames->times : 1) : 0;
    if (dimension == FrameDimension::Time) return 0;
    return m_frames ? m_frames->pages : 1;
}

Status Bitmap::selectActiveFrame(FrameDimension dimension, int index)
{
    const int count = frameCount(dimension);
    if (count == 0 || index < 0 || index >= count) return Status::InvalidParameter;
    if (!m_frames) return Status::Ok; // a single frame is already the active one
    // Each call decodes again from the kept bytes; no decoded frame is cached.
    detail::DecodedFrame frame = m_frames->format == ImageFormat::Tiff
        ? detail::decodeTiffPage(m_frames->data, index)
        : detail::decodeWithQt(m_frames->data, m_frames->format, index);
    // On failure the current frame, format and resolution stay as they were.
    if (frame.status != Status::Ok || frame.image.isNull())
        return frame.status == Status::Ok ? Status::GenericError : frame.status;
    m_image = std::move(frame.image);
    m_format = frame.format;
    m_activeFrame = index;
    // The raw format and the property items read at load time are left unchanged.
    setResolution(frame.dpiX, frame.dpiY);
    return Status::Ok;
}

Status Bitmap::getPixel(int x, int y, Argb* colour) const
{
    if (isEmpty() || !colour || x < 0 || y < 0 || x >= width() || y >= height()) return Status::InvalidParameter;
    *colour = m_image.pixelColor(x, y).rgba();
    return Status::Ok;
}

Status Bitmap::setPixel(int x, int y, Argb colour)
{
    // Palette images take no pixel writes; they have to be converted first.
    if (isEmpty() || isIndexed(m_format) || x < 0 || y < 0 || x >= width() || y >= height())
        return Status::InvalidParameter;
    if (m_format == PixelFormat::Argb1555)
        colour = (colour & 0x00FFFFFFu) | (alphaOf(colour) >= 128 ? 0xFF000000u : 0u);
    m_image.setPixelColor(x, y, QColor::fromRgba(colour));
    return Status::Ok;
}

Bitmap Bitmap::clone(int x, int y, int w, int h, PixelFormat format) const
{
    Bitmap b;
    // The sums are taken in 64 bits so that x + w cannot overflow; the rectangle must lie wholly
    // inside the image.
    if (isEmpty() || w < 1 || h < 1 || x < 0 || y < 0 || int64_t(x) + w > width() || int64_t(y) + h > height())
        return b;
    b = *this;
    // A clone is a single frame: the frame source is dropped and frame 0 becomes active.
    b.m_frames.reset();
    b.m_activeFrame = 0;
    // A clone of the full area shares the pixels instead of copying them.
    if (x != 0 || y != 0 || w != width() || h != height()) {
        b.m_image = m_image.copy(x, y, w, h);
        if (b.m_image.isNull()) {
            b = Bitmap();
            b.m_status = Status::OutOfMemory;
            return b;
        }
    }
    if (format != PixelFormat::Undefined && format != m_format) return b.convertedTo(format);
    return b;
}

Bitmap Bitmap::convertedTo(PixelFormat format) const
{
    Bitmap b;
    if (isEmpty() || format == PixelFormat::Undefined) return b;
    b = *this;
    // The result is a single frame; an unchanged format returns a copy that shares the pixels.
    b.m_frames.reset();
    if (format == m_format) return b;
    QImage converted = convertStorage(m_image, format);
    if (converted.isNull()) {
        b = Bitmap();
        b.m_status = Status::OutOfMemory;
        return b;
    }
    b.m_image = std::move(converted);
    b.m_format = format;
    // Applied again because the conversions build new images that do not carry the source's dots
    // per metre.
    b.setResolution(m_dpiX, m_dpiY);
    return b;
}

Status Bitmap::rotateFlip(RotateFlipType type)
{
    if (isEmpty()) return Status::InvalidParameter;
    const int t = int(type);
    // The low two bits count quarter turns and bit 4 adds a horizontal mirror after the turn;
    // value 5, for example, is one quarter turn, then a mirror.
    const int quarterTurns = t & 3;
    const bool flipX = (t & 4) != 0;
    QImage src = m_image;
    QImage dst;
    if (quarterTurns == 0) {
        dst = src;
    } else if (quarterTurns == 2) {
        // A half turn is the same as mirroring both axes, so no pixel loop is needed.
        dst = src.mirrored(true, true);
    } else {
        const int w = src.width(), h = src.height();
        dst = QImage(h, w, src.format());
        if (dst.isNull()) return Status::OutOfMemory;
        // Width and height are swapped; the palette is copied over and the horizontal and vertical
        // densities trade places.
        dst.setColorTable(src.colorTable());
        dst.setDotsPerMeterX(src.dotsPerMeterY());
        dst.setDotsPerMeterY(src.dotsPerMeterX());
        const int depth = src.depth();
        // Each storage format storageFormat returns has a depth of 1 or a multiple of 8, so whole
        // pixels can be copied as bytes, apart from the bit-packed mono case.
        const int bytes = depth / 8;
        // Mono pixels are ORed in, so the rows have to start cleared.
        if (depth == 1) dst.fill(0);
        for (int y = 0; y < dst.height(); ++y) {
            uchar* out = dst.scanLine(y);
            for (int x = 0; x < dst.width(); ++x) {
                // Clockwise quarter turn: destination (x, y) comes from source (y, h - 1 - x);
                // three quarters: from (w - 1 - y, x).
                const int sx = quarterTurns == 1 ? y : w - 1 - y;
                const int sy = quarterTurns == 1 ? h - 1 - x : x;
                const uchar* in = src.constScanLine(sy);
                if (depth == 1) {
                    if (in[sx >> 3] & (0x80 >> (sx & 7))) out[x >> 3] |= uchar(0x80 >> (x & 7));
                } else {
                    std::memcpy(out + size_t(x) * bytes, in + size_t(sx) * bytes, size_t(bytes));
                }
            }
        }
        // Both odd turn counts swap the resolution along with the sides.
        std::swap(m_dpiX, m_dpiY);
    }
    if (flipX) dst = dst.mirrored(true, false);
    // mirrored gives a null image when allocation fails; m_image is then left as it was.
    if (dst.isNull()) return Status::OutOfMemory;
    m_image = std::move(dst);
    return Status::Ok;
}

Bitmap Bitmap::thumbnail(int w, int h) const
{
    Bitmap b;
    // A thumbnail is held to the limits for newly created images.
    if (isEmpty() || !createdSizeOk(w, h)) return b;
    // Scaling from ARGB32 lets palette and 1-bit images be smoothed too; the aspect ratio is not
    // kept.
    const QImage scaled = toArgb32().scaled(w, h, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    b = fromImage(scaled, PixelFormat::Argb32);
    // The thumbnail keeps the source's resolution rather than the default that fromImage sets.
    b.setResolution(m_dpiX, m_dpiY);
    return b;
}

QImage Bitmap::toArgb32() const
{
    // A straight-alpha copy whatever the storage format; an empty bitmap gives a null image.
    if (isEmpty()) return {};
    return m_image.convertToFormat(QImage::Format_ARGB32);
}

} // namespace gdiplus
