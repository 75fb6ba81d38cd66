// Thumbnail decoding: the fixed set of formats by content, the PSD reader by name, and caches drawn
// without keeping more of the source than the cache needs.
#include "io/clip_decoder.h"

#include "gdiplus/bitmap.h"
#include "gdiplus/tiff_pages.h"
#include "io/psd_reader.h"
#include "reducedecode/reduce_decode.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QPainter>

#include <mutex>
#include <optional>

Q_LOGGING_CATEGORY(lcThumbnails, "tavrine.thumbnails")

namespace tessaro {

using gdiplus::ImageFormat;

namespace {

/// Holds the one lock of large decodes while the pixels of a large source are alive.
std::unique_lock<std::mutex> largeSourceTurn(QSize size)
{
    static std::mutex large;
    if (qint64(size.width()) * size.height() * 4 > kLargeSourceBytes) return std::unique_lock<std::mutex>(large);
    return {};
}

bool openRegular(QFile& file)
{
    // Only plain files: a pipe or a device would be read until someone closes it. Files are read
    // whole, so they are bounded as the graphics layer bounds them.
    constexpr qint64 kMaxFileBytes = qint64(2) * 1024 * 1024 * 1024;
    const QFileInfo info(file.fileName());
    return info.isFile() && info.size() <= kMaxFileBytes && file.open(QIODevice::ReadOnly);
}

DecodedClip finish(QSize source, const QImage& pixels, int side)
{
    DecodedClip out;
    if (pixels.isNull()) return out;
    out.cache = drawCache(pixels, side);
    if (out.cache.isNull()) return out;
    out.sourceSize = source;
    return out;
}

/// JPEG, PNG and GIF sources larger than the cache are decoded straight to a size that still covers
/// it (the JPEG decoder scales, the others are averaged row by row as they are read); None when the
/// file needs a full decode.
std::optional<DecodedClip> decodeReducedClip(const QByteArray& bytes, int side)
{
    const reducedecode::Reduced reduced = reducedecode::decodeReduced(bytes, QSize(side, side));
    if (reduced.sourceSize.isEmpty()) return DecodedClip {};
    if (reduced.image.isNull()) return std::nullopt;
    return finish(reduced.sourceSize, reduced.image, side);
}

DecodedClip decodeTiff(const QByteArray& bytes, int page, int side)
{
    gdiplus::TiffPages pages(bytes);
    if (!pages.isOpen()) return {};
    if (page > 0 && !pages.seek(page)) pages.seek(0);
    const auto turn = largeSourceTurn(pages.pageSize());
    const QImage pixels = pages.decode();
    return finish(pixels.size(), pixels, side);
}

DecodedClip decodeWithSet(const QByteArray& bytes, int side)
{
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    const QSize size = QImageReader(&buffer).size();
    const auto turn = largeSourceTurn(size);
    const gdiplus::Bitmap bitmap = gdiplus::Bitmap::fromData(bytes);
    if (bitmap.isEmpty()) return {};
    return finish(bitmap.image().size(), bitmap.image(), side);
}

DecodedClip decodePsd(QFile& file, int side)
{
    const std::optional<QSize> size = CPsdReader::peekSize(file.peek(26));
    if (!size) return {};
    // Reduced to the cache while it is read: only an image no larger than the cache is whole.
    const QSize cover(side, side);
    std::unique_lock<std::mutex> turn;
    if (reducedecode::reducedSize(*size, cover) == *size) turn = largeSourceTurn(*size);
    // Raw samples are read where the file lies in memory; the kernel pages them in as the rows
    // are painted.
    const uchar* mapped = file.map(0, file.size());
    const QByteArray bytes = mapped ? QByteArray() : file.readAll();
    const QByteArrayView view = mapped ? QByteArrayView(mapped, file.size()) : QByteArrayView(bytes);
    CPsdReader reader;
    const int result = reader.load(view, cover);
    if (mapped) file.unmap(const_cast<uchar*>(mapped));
    if (result != CPsdReader::kOk) return {};
    const CPsdReader::Header& h = reader.header();
    return finish(QSize(h.columns, h.rows), reader.image(), side);
}

} // namespace

QImage drawCache(const QImage& image, int side)
{
    if (image.isNull() || side <= 0) return {};
    QImage cache(side, side, QImage::Format_ARGB32);
    if (cache.isNull()) return {};
    cache.fill(Qt::transparent);
    QPainter p(&cache);
    p.setCompositionMode(QPainter::CompositionMode_Source);
    p.setRenderHint(QPainter::SmoothPixmapTransform, true);
    // The whole image goes into the whole square; painting restores the aspect ratio.
    const bool indexed = image.format() == QImage::Format_Mono || image.format() == QImage::Format_MonoLSB
        || image.format() == QImage::Format_Indexed8;
    if (!indexed) {
        p.drawImage(QRect(0, 0, side, side), image);
        return cache;
    }
    // Palette images are drawn a band of rows at a time, so that no full-size colour copy is made.
    p.scale(double(side) / image.width(), double(side) / image.height());
    constexpr int kBand = 256;
    for (int y = 0; y < image.height(); y += kBand) {
        const int rows = std::min(kBand, image.height() - y);
        p.drawImage(QPointF(0, y), image.copy(0, y, image.width(), rows).convertToFormat(QImage::Format_ARGB32));
    }
    return cache;
}

DecodedClip decodeClip(const QString& path, int page, int cacheSide)
{
    QFile file(path);
    if (cacheSide <= 0 || !openRegular(file)) return {};
    const ImageFormat format = gdiplus::Bitmap::sniffFormat(file.peek(16));
    switch (format) {
    case ImageFormat::Tiff:
        return decodeTiff(file.readAll(), page, cacheSide);
    case ImageFormat::Jpeg:
    case ImageFormat::Gif:
    case ImageFormat::Png: {
        const QByteArray bytes = file.readAll();
        if (std::optional<DecodedClip> reduced = decodeReducedClip(bytes, cacheSide)) return *std::move(reduced);
        return decodeWithSet(bytes, cacheSide);
    }
    case ImageFormat::Bmp:
        return decodeWithSet(file.readAll(), cacheSide);
    default:
        break;
    }
    // Only the exact endings: a name ending in "Psd" is not read as one.
    if (path.endsWith(QLatin1String("psd")) || path.endsWith(QLatin1String("PSD"))) return decodePsd(file, cacheSide);
    return {};
}

DecodedClip decodeWrittenClip(const QString& path, const WrittenJpeg& written, int cacheSide)
{
    if (cacheSide > 0 && written.units) {
        const reducedecode::Reduced reduced
            = reducedecode::decodeReducedJpeg(written.bytes, *written.units, QSize(cacheSide, cacheSide));
        if (!reduced.image.isNull()) return finish(reduced.sourceSize, reduced.image, cacheSide);
    }
    return decodeClip(path, 0, cacheSide);
}

void decodeTiffPages(
    const QString& path, int pages, int cacheSide, const std::function<bool(int page, DecodedClip)>& deliver)
{
    QFile file(path);
    QByteArray bytes;
    if (openRegular(file)) bytes = file.readAll();
    file.close();
    gdiplus::TiffPages reader(bytes);
    bool more = reader.isOpen();
    for (int page = 0; page < pages; ++page) {
        if (page > 0 && more) more = reader.next();
        if (!more) {
            if (!deliver(page, {})) return;
            continue;
        }
        const auto turn = largeSourceTurn(reader.pageSize());
        const QImage pixels = reader.decode();
        if (!deliver(page, finish(pixels.size(), pixels, cacheSide))) return;
    }
}

int countTiffPages(const QString& path, int limit)
{
    QFile file(path);
    if (!openRegular(file)) return 0;
    return gdiplus::countTiffPages(file, limit);
}

} // namespace tessaro
