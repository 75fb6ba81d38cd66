// Decoding an image file into thumbnails' pixel caches.
#pragma once

#include "gdiplus/bitmap.h"

#include <QImage>
#include <QSize>
#include <QString>

namespace tessaro {

/// What one thumbnail keeps of its file.
struct DecodedClip {
    QSize sourceSize; ///< the image's own size; empty when the file could not be decoded
    QImage cache; ///< the whole image stretched into a square, ARGB32; null when undecoded
};

/// One image file, decoded once and drawn page by page into caches. Only the fixed set (BMP, GIF,
/// JPEG, PNG, TIFF) counts, decided by content; every size is bounded before allocation.
class ClipSource {
public:
    explicit ClipSource(const QString& path);

    bool isValid() const { return !m_bitmap.isEmpty(); }
    /// Pages along the page dimension: TIFF pages, 1 for other single images, 0 for GIF (whose
    /// frames are along time) and for a file that cannot be decoded.
    int pageCount() const;
    /// Page `page` drawn into a `cacheSide` square. The page is selected for every file the TIFF
    /// decoder reads; a page that does not exist leaves the first one.
    DecodedClip page(int page, int cacheSide);

private:
    gdiplus::Bitmap m_bitmap;
};

/// Decodes one page of a file (a ClipSource used once).
DecodedClip decodeClip(const QString& path, int page, int cacheSide);

} // namespace tessaro
