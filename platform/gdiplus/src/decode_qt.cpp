// BMP, GIF, JPEG and PNG decoding through Qt's readers. The pixel format and resolution come from
// the file headers (Qt widens most formats when decoding and invents a resolution when none is
// stated); sizes are checked from the header before any pixel buffer exists.
#include "decode_p.h"
#include "jpegdecode/jpeg_decode.h"

#include <QBuffer>
#include <QHash>
#include <QImageReader>
#include <cstring>
#include <optional>

namespace gdiplus::detail {

namespace {

struct HeaderInfo {
    qint64 width = 0;
    qint64 height = 0;
    PixelFormat format = PixelFormat::Undefined;
    std::optional<double> dpiX;
    std::optional<double> dpiY;
};

quint32 be32(const uchar* p)
{
    return (quint32(p[0]) << 24) | (quint32(p[1]) << 16) | (quint32(p[2]) << 8) | p[3];
}
quint16 be16(const uchar* p)
{
    return quint16((p[0] << 8) | p[1]);
}
quint32 le32(const uchar* p)
{
    return quint32(p[0]) | (quint32(p[1]) << 8) | (quint32(p[2]) << 16) | (quint32(p[3]) << 24);
}
quint16 le16(const uchar* p)
{
    return quint16(p[0] | (p[1] << 8));
}

std::optional<HeaderInfo> readBmpHeader(const QByteArray& data)
{
    const auto* p = reinterpret_cast<const uchar*>(data.constData());
    if (data.size() < 26) return std::nullopt;
    HeaderInfo h;
    const quint32 headerSize = le32(p + 14);
    int bitCount = 0;
    quint32 compression = 0;
    if (headerSize == 12) {
        h.width = le16(p + 18);
        h.height = le16(p + 20);
        bitCount = le16(p + 24);
    } else {
        if (data.size() < 54 || headerSize < 40) return std::nullopt;
        h.width = qint32(le32(p + 18));
        h.height = qint32(le32(p + 22));
        if (h.height < 0) h.height = -h.height; // top-down rows
        bitCount = le16(p + 28);
        compression = le32(p + 30);
        const qint32 ppmX = qint32(le32(p + 38));
        const qint32 ppmY = qint32(le32(p + 42));
        if (ppmX > 0 && ppmY > 0) {
            h.dpiX = ppmX * 0.0254;
            h.dpiY = ppmY * 0.0254;
        }
    }
    switch (bitCount) {
    case 1:
        h.format = PixelFormat::Indexed1;
        break;
    case 4:
        h.format = PixelFormat::Indexed4;
        break;
    case 8:
        h.format = PixelFormat::Indexed8;
        break;
    case 16: {
        h.format = PixelFormat::Rgb555;
        // Bit fields: a red mask of 0xF800 is the 5-6-5 layout.
        if (compression == 3 && data.size() >= 58) {
            // The masks follow the 40-byte header, or sit at the same place inside a longer one.
            if (le32(p + 54) == 0xF800) h.format = PixelFormat::Rgb565;
        }
        break;
    }
    case 24:
        h.format = PixelFormat::Rgb24;
        break;
    case 32:
        h.format = PixelFormat::Rgb32;
        break; // upgraded to Argb32 when Qt finds alpha
    default:
        return std::nullopt;
    }
    return h;
}

std::optional<HeaderInfo> readPngHeader(const QByteArray& data)
{
    const auto* p = reinterpret_cast<const uchar*>(data.constData());
    if (data.size() < 33 || std::memcmp(p + 12, "IHDR", 4) != 0) return std::nullopt;
    HeaderInfo h;
    h.width = be32(p + 16);
    h.height = be32(p + 20);
    const int depth = p[24];
    const int colourType = p[25];
    bool transparency = false;
    // Walk the chunks before the image data for the physical size and a transparency chunk.
    qint64 pos = 8;
    while (pos + 8 <= data.size()) {
        const qint64 length = be32(p + pos);
        const char* type = data.constData() + pos + 4;
        if (std::memcmp(type, "IDAT", 4) == 0 || std::memcmp(type, "IEND", 4) == 0) break;
        if (std::memcmp(type, "pHYs", 4) == 0 && length >= 9 && pos + 8 + 9 <= data.size()) {
            const quint32 ppuX = be32(p + pos + 8), ppuY = be32(p + pos + 12);
            if (p[pos + 16] == 1 && ppuX > 0 && ppuY > 0) {
                h.dpiX = ppuX * 0.0254;
                h.dpiY = ppuY * 0.0254;
            }
        }
        if (std::memcmp(type, "tRNS", 4) == 0) transparency = true;
        pos += 12 + length;
    }
    switch (colourType) {
    case 3:
        h.format = depth == 1 ? PixelFormat::Indexed1 : depth <= 4 ? PixelFormat::Indexed4 : PixelFormat::Indexed8;
        break;
    case 0:
        if (transparency)
            h.format = depth == 16 ? PixelFormat::Argb64 : PixelFormat::Argb32;
        else
            h.format = depth == 1 ? PixelFormat::Indexed1
                : depth <= 4      ? PixelFormat::Indexed4
                : depth == 8      ? PixelFormat::Indexed8
                                  : PixelFormat::Rgb48;
        break;
    case 2:
        if (transparency)
            h.format = depth == 16 ? PixelFormat::Argb64 : PixelFormat::Argb32;
        else
            h.format = depth == 16 ? PixelFormat::Rgb48 : PixelFormat::Rgb24;
        break;
    case 4:
    case 6:
        h.format = depth == 16 ? PixelFormat::Argb64 : PixelFormat::Argb32;
        break;
    default:
        return std::nullopt;
    }
    return h;
}

std::optional<HeaderInfo> readJpegHeader(const QByteArray& data)
{
    const auto* p = reinterpret_cast<const uchar*>(data.constData());
    const qint64 n = data.size();
    HeaderInfo h;
    qint64 pos = 2;
    while (pos + 4 <= n) {
        if (p[pos] != 0xFF) {
            ++pos; // tolerate fill bytes and junk between segments
            continue;
        }
        const uchar marker = p[pos + 1];
        if (marker == 0xFF) {
            ++pos;
            continue;
        }
        if (marker == 0xD8 || (marker >= 0xD0 && marker <= 0xD7) || marker == 0x01) {
            pos += 2;
            continue;
        }
        if (marker == 0xD9 || marker == 0xDA) break;
        const qint64 length = be16(p + pos + 2);
        if (length < 2) break;
        const uchar* seg = p + pos + 4;
        const qint64 segLength = std::min<qint64>(length - 2, n - (pos + 4));
        if (marker == 0xE0 && segLength >= 12 && std::memcmp(seg, "JFIF\0", 5) == 0) {
            const int units = seg[7];
            const int x = be16(seg + 8), y = be16(seg + 10);
            if (units != 0 && x > 0 && y > 0) {
                const double scale = units == 2 ? 2.54 : 1.0;
                h.dpiX = x * scale;
                h.dpiY = y * scale;
            }
        }
        const bool frameMarker
            = (marker >= 0xC0 && marker <= 0xCF) && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
        if (frameMarker && segLength >= 6) {
            h.height = be16(seg + 1);
            h.width = be16(seg + 3);
            const int components = seg[5];
            h.format = components == 1 ? PixelFormat::Indexed8 : PixelFormat::Rgb24;
            return h;
        }
        pos += 2 + length;
    }
    return std::nullopt;
}

/// The logical screen: the picture's size. The images on it are bounded by their own descriptors
/// where they are read (decode_gif.cpp).
std::optional<HeaderInfo> readGifHeader(const QByteArray& data)
{
    const auto* p = reinterpret_cast<const uchar*>(data.constData());
    if (data.size() < 13) return std::nullopt;
    HeaderInfo h;
    h.width = le16(p + 6);
    h.height = le16(p + 8);
    h.format = PixelFormat::Indexed8;
    return h;
}

const char* qtFormatName(ImageFormat f)
{
    switch (f) {
    case ImageFormat::Bmp:
        return "bmp";
    case ImageFormat::Gif:
        return "gif";
    case ImageFormat::Jpeg:
        return "jpeg";
    case ImageFormat::Png:
        return "png";
    default:
        return "";
    }
}

/// A grey image as indices into a grey ramp: the same bytes, so they are kept where they are
/// instead of being copied into a second full-size image.
QImage greyToIndexed(QImage grey)
{
    if (!grey.reinterpretAsFormat(QImage::Format_Indexed8)) return {};
    grey.setColorTable(greyRamp(256));
    return grey;
}

} // namespace

bool sideOk(qint64 w, qint64 h)
{
    return imagelimits::decodedSizeAllowed(w, h);
}

QList<QRgb> greyRamp(int entries)
{
    QList<QRgb> ramp;
    ramp.reserve(entries);
    for (int i = 0; i < entries; ++i) {
        const int v = entries == 1 ? 0 : i * 255 / (entries - 1);
        ramp.append(qRgb(v, v, v));
    }
    return ramp;
}

QImage toExactIndexed(const QImage& src, int maxColours)
{
    if (src.format() == QImage::Format_Indexed8 && src.colorCount() <= maxColours) return src;
    const QImage argb = src.convertToFormat(QImage::Format_ARGB32);
    QImage out(argb.size(), QImage::Format_Indexed8);
    if (out.isNull()) return out;
    QHash<QRgb, int> index;
    QList<QRgb> table;
    for (int y = 0; y < argb.height(); ++y) {
        const auto* in = reinterpret_cast<const QRgb*>(argb.constScanLine(y));
        uchar* o = out.scanLine(y);
        for (int x = 0; x < argb.width(); ++x) {
            auto it = index.constFind(in[x]);
            if (it == index.constEnd()) {
                if (table.size() >= maxColours) return {};
                it = index.insert(in[x], int(table.size()));
                table.append(in[x]);
            }
            o[x] = uchar(*it);
        }
    }
    out.setColorTable(table);
    return out;
}

int gifFrameCount(const QByteArray& data)
{
    QBuffer buffer;
    buffer.setData(data);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, "gif");
    return reader.imageCount();
}

DecodedFrame decodeWithQt(const QByteArray& data, ImageFormat format, int frame, QImage* given)
{
    DecodedFrame out;
    std::optional<HeaderInfo> header;
    switch (format) {
    case ImageFormat::Bmp:
        header = readBmpHeader(data);
        break;
    case ImageFormat::Png:
        header = readPngHeader(data);
        break;
    case ImageFormat::Jpeg:
        header = readJpegHeader(data);
        break;
    case ImageFormat::Gif:
        header = readGifHeader(data);
        break;
    default:
        break;
    }
    if (!header) {
        out.status = Status::UnknownImageFormat;
        return out;
    }
    if (header->width == 0 || header->height == 0) {
        out.status = Status::UnknownImageFormat;
        return out;
    }
    if (!sideOk(header->width, header->height)) {
        qCDebug(lcGdiplus) << "refused image of" << header->width << "x" << header->height;
        out.status = Status::ValueOverflow;
        return out;
    }

    // GIF and PNG pictures whose rows are read straight into the picture kept.
    if (format == ImageFormat::Gif && frame == 0) return decodeGifFirstImage(data);
    if (format == ImageFormat::Gif && !gifImagesAllowed(data, frame + 1)) {
        out.status = Status::ValueOverflow;
        return out;
    }
    if (format == ImageFormat::Png) {
        if (std::optional<DecodedFrame> png = decodePngInPlace(data, header->format)) {
            if (png->status == Status::Ok) {
                png->dpiX = header->dpiX.value_or(kDefaultDpi);
                png->dpiY = header->dpiY.value_or(kDefaultDpi);
            }
            return *std::move(png);
        }
    }

    const auto decoded = [&](QImage&& image, PixelFormat pf) {
        out.image = std::move(image);
        out.format = pf;
        out.dpiX = header->dpiX.value_or(kDefaultDpi);
        out.dpiY = header->dpiY.value_or(kDefaultDpi);
        out.status = Status::Ok;
        return out;
    };
    if (format == ImageFormat::Jpeg) {
        const bool colour = header->format == PixelFormat::Rgb24 && frame == 0;
        // Pixels that came with the bytes (which then need not hold the coded data) are the picture.
        if (colour && given && !given->isNull() && given->format() == QImage::Format_RGB888
            && given->width() == header->width && given->height() == header->height)
            return decoded(std::move(*given), PixelFormat::Rgb24);
        // Coded data too short for the size declared would decode to a full-size grey picture.
        if (jpegdecode::lacksScanData(data.constData(), size_t(data.size()))) {
            qCDebug(lcGdiplus) << "refused JPEG without the scan data for" << header->width << "x" << header->height;
            out.status = Status::UnknownImageFormat;
            return out;
        }
        // A colour JPEG is decoded straight into the layout it is kept in: its text is not kept
        // (the properties come from the bytes), so comments and application data do not matter.
        if (colour) {
            QImage image = jpegdecode::decodeColour(data.constData(), size_t(data.size()), jpegdecode::Layout::Rgb888);
            if (!image.isNull()) return decoded(std::move(image), PixelFormat::Rgb24);
        }
    }

    QBuffer buffer;
    buffer.setData(data);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, qtFormatName(format));
    reader.setDecideFormatFromContent(false);
    reader.setAutoTransform(false);
    // The side bound above is the rule; Qt's own byte budget must not refuse what it allows.
    reader.setAllocationLimit(int(kMaxFrameBytes / (1024 * 1024)) + 1);
    const QSize qtSize = reader.size();
    if (qtSize.isValid() && !sideOk(qtSize.width(), qtSize.height())) {
        out.status = Status::ValueOverflow;
        return out;
    }
    // Animation frames are composed in order: read and drop the ones before the wanted frame.
    for (int i = 0; i < frame; ++i)
        if (reader.read().isNull()) {
            out.status = Status::InvalidParameter;
            return out;
        }
    QImage image = reader.read();
    if (image.isNull()) {
        qCDebug(lcGdiplus) << "decode failed:" << reader.errorString();
        out.status
            = reader.error() == QImageReader::InvalidDataError || reader.error() == QImageReader::UnsupportedFormatError
            ? Status::UnknownImageFormat
            : Status::GenericError;
        return out;
    }
    if (!sideOk(image.width(), image.height())) {
        out.status = Status::ValueOverflow;
        return out;
    }

    if (format == ImageFormat::Png) {
        // The text chunks, those after the image data included, came with this one pass.
        PropertyItems items;
        for (uint32_t tag : textPropertyTags()) {
            const QString value = image.text(pngTextKey(tag));
            if (!value.isEmpty()) items.setText(tag, value);
        }
        out.properties = std::move(items);
    }

    PixelFormat pf = header->format;
    if (format == ImageFormat::Bmp && pf == PixelFormat::Rgb32 && image.hasAlphaChannel()) pf = PixelFormat::Argb32;
    QImage stored;
    if (pf == PixelFormat::Indexed8 && image.format() == QImage::Format_Grayscale8) {
        stored = greyToIndexed(std::move(image));
    } else if (pf == PixelFormat::Indexed8 || pf == PixelFormat::Indexed4) {
        stored = toExactIndexed(image, pf == PixelFormat::Indexed4 ? 16 : 256);
        if (stored.isNull()) // more colours than the header promised: keep them all
            pf = image.hasAlphaChannel() ? PixelFormat::Argb32 : PixelFormat::Rgb24;
    }
    if (stored.isNull()) {
        // Into the layout the pixel format is kept in, in place where Qt can (32-bit rows to 24-bit
        // ones): the decoded image is not needed beside its converted copy.
        const bool plain = pf != PixelFormat::Undefined && pf != PixelFormat::Indexed1 && pf != PixelFormat::Indexed4
            && pf != PixelFormat::Indexed8 && pf != PixelFormat::Argb1555;
        if (plain) image.convertTo(storageFormat(pf));
        stored = Bitmap::fromImage(image, pf).image();
    }
    if (stored.isNull()) {
        out.status = Status::OutOfMemory;
        return out;
    }
    return decoded(std::move(stored), pf);
}

} // namespace gdiplus::detail
