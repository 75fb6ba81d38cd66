// Thumbnail decoding over the graphics layer's decoders.
#include "io/clip_decoder.h"

#include <QPainter>

namespace tessaro {

using gdiplus::FrameDimension;
using gdiplus::ImageFormat;

ClipSource::ClipSource(const QString& path)
    : m_bitmap(gdiplus::Bitmap::fromFile(path))
{
}

int ClipSource::pageCount() const
{
    return m_bitmap.frameCount(FrameDimension::Page);
}

DecodedClip ClipSource::page(int page, int cacheSide)
{
    DecodedClip out;
    if (m_bitmap.isEmpty() || cacheSide <= 0) return out;
    const bool tiff = m_bitmap.rawFormat() == ImageFormat::Tiff;
    if (tiff && page != m_bitmap.activeFrame() && page >= 0 && page < pageCount())
        m_bitmap.selectActiveFrame(FrameDimension::Page, page);
    const QImage pixels = m_bitmap.toArgb32();
    if (pixels.isNull()) return out;

    QImage cache(cacheSide, cacheSide, QImage::Format_ARGB32);
    if (cache.isNull()) return out;
    cache.fill(Qt::transparent);
    {
        // The whole image goes into the whole square; painting restores the aspect ratio.
        QPainter p(&cache);
        p.setCompositionMode(QPainter::CompositionMode_Source);
        p.setRenderHint(QPainter::SmoothPixmapTransform, true);
        p.drawImage(QRect(0, 0, cacheSide, cacheSide), pixels);
    }
    out.sourceSize = pixels.size();
    out.cache = std::move(cache);
    return out;
}

DecodedClip decodeClip(const QString& path, int page, int cacheSide)
{
    ClipSource source(path);
    return source.page(page, cacheSide);
}

} // namespace tessaro
