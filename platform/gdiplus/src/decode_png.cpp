// 8-bit colour PNGs and PNGs with transparency read by libpng straight into the rows of the picture
// kept: Qt's reader gives these kinds in another layout (or through one of its own), so the kept
// picture would be a second full-size copy beside the first. The pixels are those Qt's reader
// gives; what it takes from the other chunks (text, offset, colour space) is read by Qt's reader
// itself, from a one-pixel copy of the file.
#include "decode_p.h"
#include "reducedecode/png_memory.h"

#include <QBuffer>
#include <QColorSpace>
#include <QImageReader>
#include <QtEndian>

#include <csetjmp>
#include <cstring>
#include <png.h>
#include <vector>
#include <zlib.h>

namespace gdiplus::detail {

namespace {

/// What the reading needs across libpng's long jump: nothing here has a destructor.
struct PngRun {
    png_structp png = nullptr;
    png_infop info = nullptr;
    png_infop end = nullptr;
    reducedecode::PngMemory source {};
    QImage* image = nullptr;
    std::vector<png_bytep>* rows = nullptr;
};

/// Every row into the picture; false when libpng stopped on a damaged file.
bool readRows(PngRun& r)
{
    if (setjmp(png_jmpbuf(r.png))) return false;
    png_set_read_fn(r.png, &r.source, reducedecode::pngMemoryRead);
    png_read_info(r.png, r.info);
    if (r.image->format() == QImage::Format_ARGB32) {
        // Any kind as 8-bit blue, green, red and alpha: the bytes of ARGB32 here.
        png_set_expand(r.png);
        png_set_gray_to_rgb(r.png);
        png_set_add_alpha(r.png, 0xFF, PNG_FILLER_AFTER);
        if (QSysInfo::ByteOrder == QSysInfo::LittleEndian)
            png_set_bgr(r.png);
        else
            png_set_swap_alpha(r.png);
    }
    png_set_interlace_handling(r.png);
    png_read_update_info(r.png, r.info);
    const size_t rowBytes = size_t(r.image->width()) * (r.image->format() == QImage::Format_ARGB32 ? 4 : 3);
    if (png_get_rowbytes(r.png, r.info) != rowBytes) return false;
    r.rows->resize(size_t(r.image->height()));
    for (int y = 0; y < r.image->height(); ++y)
        (*r.rows)[size_t(y)] = r.image->scanLine(y);
    png_read_image(r.png, r.rows->data());
    // Files cut short in the end chunk's checksum are taken whole, as Qt's reader takes them.
    r.source.atEnd = true;
    png_read_end(r.png, r.end);
    return true;
}

void appendChunk(QByteArray& png, const char* type, QByteArrayView body)
{
    uchar length[4];
    qToBigEndian<quint32>(quint32(body.size()), length);
    png.append(reinterpret_cast<const char*>(length), 4);
    const qsizetype start = png.size();
    png.append(type, 4);
    png.append(body);
    uchar crc[4];
    qToBigEndian<quint32>(
        quint32(::crc32(0, reinterpret_cast<const Bytef*>(png.constData() + start), uInt(png.size() - start))), crc);
    png.append(reinterpret_cast<const char*>(crc), 4);
}

/// The file with its image reduced to one pixel: its header made 1 x 1, its image data one
/// uncompressed zero row, its other chunks kept where they were (after the image data, only the
/// text that readers look for there). Qt's reader takes from it what it takes from the file.
QByteArray onePixelCopy(const QByteArray& data, int channels)
{
    const auto* p = reinterpret_cast<const uchar*>(data.constData());
    QByteArray out(data.constData(), 8);
    QByteArray header(data.constData() + 16, 13);
    qToBigEndian<quint32>(1, header.data());
    qToBigEndian<quint32>(1, header.data() + 4);
    header[12] = 0; // not interlaced
    appendChunk(out, "IHDR", header);
    bool afterData = false;
    qsizetype pos = 8;
    while (pos + 12 <= data.size()) {
        const qint64 length = qFromBigEndian<quint32>(p + pos);
        if (length > data.size() - pos - 12) break;
        const QByteArrayView type(data.constData() + pos + 4, 4);
        const QByteArrayView body(data.constData() + pos + 8, qsizetype(length));
        if (type == "IEND") break;
        if (type == "IDAT") {
            if (!afterData) {
                // Filter byte and one pixel, stored in a zlib stream without compression.
                const QByteArray row(1 + channels, '\0');
                QByteArray stream("\x78\x01\x01", 3);
                const quint16 n = quint16(row.size());
                stream.append(char(n & 0xFF))
                    .append(char(n >> 8))
                    .append(char(~n & 0xFF))
                    .append(char((~n >> 8) & 0xFF));
                stream.append(row);
                uchar adler[4];
                qToBigEndian<quint32>(
                    quint32(::adler32(1, reinterpret_cast<const Bytef*>(row.constData()), uInt(row.size()))), adler);
                stream.append(reinterpret_cast<const char*>(adler), 4);
                appendChunk(out, "IDAT", stream);
            }
            afterData = true;
        } else if (type != "IHDR" && (!afterData || type == "tEXt" || type == "zTXt" || type == "iTXt")) {
            out.append(data.constData() + pos, qsizetype(length) + 12);
        }
        pos += 12 + length;
    }
    appendChunk(out, "IEND", {});
    return out;
}

} // namespace

std::optional<DecodedFrame> decodePngInPlace(const QByteArray& data, PixelFormat format)
{
    if (data.size() < 33) return std::nullopt;
    const auto* p = reinterpret_cast<const uchar*>(data.constData());
    const int depth = p[24];
    const int colourType = p[25];
    // The kinds Qt's reader gives as 32-bit rows (or reads through rows of its own) while they
    // are kept as 24-bit colour or as 32-bit rows it does not give.
    const bool colour = depth == 8 && (colourType == 2 || colourType == 4 || colourType == 6);
    const bool greyWithTransparency = depth == 8 && colourType == 0 && format == PixelFormat::Argb32;
    if (!(colour || greyWithTransparency) || (format != PixelFormat::Rgb24 && format != PixelFormat::Argb32))
        return std::nullopt;

    DecodedFrame out;
    const qint64 width = qFromBigEndian<quint32>(p + 16);
    const qint64 height = qFromBigEndian<quint32>(p + 20);
    if (!sideOk(width, height)) {
        out.status = Status::ValueOverflow;
        return out;
    }
    QImage image(int(width), int(height), storageFormat(format));
    if (image.isNull()) {
        out.status = Status::OutOfMemory;
        return out;
    }
    std::vector<png_bytep> rows;
    PngRun r;
    r.png = png_create_read_struct(
        PNG_LIBPNG_VER_STRING, nullptr, reducedecode::pngMemoryFail, reducedecode::pngMemoryQuiet);
    if (!r.png) return std::nullopt;
    r.info = png_create_info_struct(r.png);
    r.end = png_create_info_struct(r.png);
    r.source = {p, size_t(data.size()), 0, false};
    r.image = &image;
    r.rows = &rows;
    const bool read = r.info && r.end && readRows(r);
    png_destroy_read_struct(&r.png, &r.info, &r.end);
    if (!read) {
        qCDebug(lcGdiplus) << "PNG decode failed";
        out.status = Status::UnknownImageFormat;
        return out;
    }

    if (greyWithTransparency) {
        // Qt's reader gives the transparent grey as transparent black.
        for (int y = 0; y < image.height(); ++y) {
            auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
            for (int x = 0; x < image.width(); ++x)
                if (qAlpha(row[x]) == 0) row[x] = 0;
        }
    }

    // Text, offset and colour space as Qt's reader takes them from the file's other chunks.
    const int channels = colourType == 2 ? 3 : colourType == 4 ? 2 : colourType == 6 ? 4 : 1;
    QByteArray copy = onePixelCopy(data, channels);
    QBuffer buffer(&copy);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, "png");
    reader.setDecideFormatFromContent(false);
    const QImage described = reader.read();
    PropertyItems items;
    if (!described.isNull()) {
        for (const QString& key : described.textKeys())
            image.setText(key, described.text(key));
        image.setOffset(described.offset());
        image.setColorSpace(described.colorSpace());
        for (uint32_t tag : textPropertyTags()) {
            const QString value = described.text(pngTextKey(tag));
            if (!value.isEmpty()) items.setText(tag, value);
        }
    }
    out.properties = std::move(items);
    out.image = std::move(image);
    out.format = format;
    out.status = Status::Ok;
    return out;
}

} // namespace gdiplus::detail
