// Decoding an image file into thumbnails' pixel caches.
#pragma once

#include <QImage>
#include <QLoggingCategory>
#include <QSize>
#include <QString>

#include <functional>
#include <memory>

namespace jpegdecode {
struct Coefficients;
}

Q_DECLARE_LOGGING_CATEGORY(lcThumbnails)

namespace tessaro {

/// What one thumbnail keeps of its file.
struct DecodedClip {
    QSize sourceSize; ///< the image's own size; empty when the file could not be decoded
    QImage cache; ///< the whole image stretched into a square, ARGB32; null when undecoded
};

/// Decodes page `page` of a file into a `cacheSide` square. The format is decided by content: BMP,
/// GIF, JPEG, PNG and TIFF (where the page is chosen; a page that does not exist leaves the first);
/// a file of none of these whose name ends in "psd" or "PSD" goes through the PSD reader. Every size
/// is bounded before allocation. Only what the cache needs is kept: JPEG, PNG and GIF files larger
/// than the cache are decoded straight to a size that still covers it (JPEG by its decoder's
/// scaling, PNG and GIF averaged row by row), PSD files likewise, the cache is drawn from the
/// decoded pixels as they stand, and sources whose pixels take more than kLargeSourceBytes are
/// decoded one at a time across all threads.
DecodedClip decodeClip(const QString& path, int page, int cacheSide);

/// A JPEG file as its writer left it: its bytes and the units it coded.
struct WrittenJpeg {
    QByteArray bytes;
    std::shared_ptr<const jpegdecode::Coefficients> units;
};

/// decodeClip of the file at `path`, which holds `written`: made from the units, without decoding
/// the coded data, where they serve (the same pixels); else from the file.
DecodedClip decodeWrittenClip(const QString& path, const WrittenJpeg& written, int cacheSide);

/// Decodes pages 0 .. pages - 1 of a TIFF file from one read of the file, in order, handing each
/// to `deliver` as it is done (pages the file does not have are handed over empty). Stops early
/// when `deliver` returns false.
void decodeTiffPages(
    const QString& path, int pages, int cacheSide, const std::function<bool(int page, DecodedClip)>& deliver);

/// Pages of a TIFF file, counted from its directory chain up to `limit`: 0 for anything else, a
/// pipe, a device or a file that cannot be read.
int countTiffPages(const QString& path, int limit);

/// Decoded pixels above this size wait for any other such decode to finish first.
inline constexpr qint64 kLargeSourceBytes = qint64(16) * 1024 * 1024;

/// The whole of `image` drawn into a `side` square, ARGB32 (null when `image` is).
QImage drawCache(const QImage& image, int side);

} // namespace tessaro
