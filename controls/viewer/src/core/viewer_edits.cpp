// Edits, conversions and drawing of the viewer.
#include "core/viewer_edits.h"

#include "gdiplus/emf.h"
#include "gdiplus/encoders.h"
#include "reducedecode/reduce_decode.h"

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QImageReader>
#include <algorithm>

namespace lumivane {

using gdiplus::Bitmap;
using gdiplus::ColorMatrix;
using gdiplus::ImageAttributes;
using gdiplus::PixelFormat;

namespace {

ColorMatrix diagonal(float scale, float offset)
{
    ColorMatrix m = ColorMatrix::identity();
    for (size_t i = 0; i < 3; ++i) {
        m.m[i][i] = scale;
        m.m[4][i] = offset;
    }
    return m;
}

bool sizeAllowed(int w, int h)
{
    return imagelimits::createdSizeAllowed(w, h);
}

/// JPEG, PNG and GIF files of more pixels than this that are drawn smaller are decoded at the size
/// they are drawn, never whole: their whole pixels, converted and adjusted, would take gigabytes
/// to draw into a small rectangle. Smaller files are decoded whole and drawn as always.
constexpr int64_t kWholeDrawnSourcePixels = int64_t(2048) * 2048;

/// Image files are read whole, as the graphics layer reads them.
constexpr qint64 kMaxDrawnFileBytes = qint64(2) * 1024 * 1024 * 1024;

/// A large JPEG, PNG or GIF (`bytes`) decoded at a size that still covers `drawn`, averaged from
/// its rows (a JPEG scaled by its decoder); null when it is not such a file, is not larger than
/// kWholeDrawnSourcePixels or than the size drawn, or cannot be read that way.
QImage reducedToDraw(const QByteArray& bytes, QSize drawn)
{
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    const QSize size = QImageReader(&buffer).size();
    if (!size.isValid() || int64_t(size.width()) * size.height() <= kWholeDrawnSourcePixels
        || reducedecode::reducedSize(size, drawn) == size)
        return {};
    return reducedecode::decodeReduced(bytes, drawn).image;
}

/// The pixels of the image file `path` to draw at `drawn`: a large one reduced (reducedToDraw),
/// any other decoded whole. Null when the file cannot be decoded.
QImage pictureToDraw(const QString& path, QSize drawn)
{
    QFile file(path);
    if (file.open(QIODevice::ReadOnly) && file.size() <= kMaxDrawnFileBytes) {
        const gdiplus::ImageFormat format = Bitmap::sniffFormat(file.peek(16));
        if (format == gdiplus::ImageFormat::Jpeg || format == gdiplus::ImageFormat::Png
            || format == gdiplus::ImageFormat::Gif) {
            const QByteArray bytes = file.readAll();
            if (QImage reduced = reducedToDraw(bytes, drawn); !reduced.isNull()) return reduced;
            return Bitmap::fromData(bytes).toArgb32();
        }
    }
    return gdiplus::decodeImageFile(path).toArgb32();
}

} // namespace

ViewerEdits::ViewerEdits(ViewerModel& model)
    : m_model(model)
    , m_fonts(gdiplus::installedFontFamilies())
{
}

void ViewerEdits::resize(int newWidth, int newHeight)
{
    if (!m_model.hasImage()) return;
    // Sizes the image cannot take leave it alone rather than replace it by the empty image.
    if (!sizeAllowed(newWidth, newHeight)) return;
    m_model.setDisplayedSize(newWidth, newHeight);
    Bitmap scaled = m_model.image()->thumbnail(newWidth, newHeight);
    if (!scaled.isEmpty() || m_model.image()->isEmpty()) m_model.setImage(std::move(scaled));
    m_model.UpdateScrollBars();
    m_model.CommitEdit();
}

void ViewerEdits::crop(int left, int top, int width, int height)
{
    if (!m_model.hasImage() || width == 0 || height == 0) return;
    const Bitmap& image = *m_model.image();
    if (width < 0 || height < 0) return;
    // The part of the rectangle that lies on the image; nothing when none does. Worked out in
    // 64 bits: a width of "all the rest" (the largest long) must not overflow the right edge.
    const int64_t x1 = std::max<int64_t>(left, 0), y1 = std::max<int64_t>(top, 0);
    const int64_t x2 = std::min<int64_t>(int64_t(left) + width, image.width());
    const int64_t y2 = std::min<int64_t>(int64_t(top) + height, image.height());
    if (x2 <= x1 || y2 <= y1) return;
    const QRect area(int(x1), int(y1), int(x2 - x1), int(y2 - y1));
    Bitmap cut = image.clone(area.x(), area.y(), area.width(), area.height());
    if (cut.isEmpty()) return;
    m_model.setDisplayedSize(area.width(), area.height());
    m_model.setImage(std::move(cut));
    m_model.CommitEdit();
    m_model.UpdateScrollBars();
}

void ViewerEdits::convertImageToGrayScaled()
{
    Bitmap* image = m_model.mutableImage();
    if (!image) return;
    // Formats the grey matrix cannot be drawn for are left as they are, without even a repaint.
    if (gdiplus::convertToGrayScaled(*image) == gdiplus::Status::WrongState) return;
    m_model.CommitEdit();
}

void ViewerEdits::convertImageToGrayScaled2()
{
    Bitmap* image = m_model.mutableImage();
    if (!image) return;
    gdiplus::convertToGrayScaledKeeping(*image, gdiplus::grayScaleKeptColours());
    m_model.CommitEdit();
}

void ViewerEdits::convertImageToBlackWhite()
{
    Bitmap* image = m_model.mutableImage();
    if (!image || image->pixelFormat() == PixelFormat::Indexed1) return;
    Bitmap bw = gdiplus::toBlackWhite(*image);
    if (bw.isEmpty()) return; // nothing changed: no repaint, no undo step
    m_model.setImage(std::move(bw));
    m_model.CommitEdit();
}

void ViewerEdits::convertFrom1bpp()
{
    if (!m_model.hasImage()) return;
    // The GIF round trip happens in memory; a failure leaves the image and its history alone.
    QByteArray gif;
    if (gdiplus::encodeImage(*m_model.image(), QStringLiteral("image/gif"), {}, {}, &gif) != gdiplus::Status::Ok)
        return;
    Bitmap loaded = Bitmap::fromData(gif);
    if (loaded.isEmpty()) return;
    const int w = loaded.width(), h = loaded.height();
    m_model.setDisplayedSize(w, h);
    m_model.setOriginDirect((m_model.clientWidth() - w) / 2, (m_model.clientHeight() - h) / 2);
    m_model.setImage(std::move(loaded));
    m_model.rotate180();
    m_model.rotate180();
}

void ViewerEdits::applyAttributes(const ImageAttributes& attributes)
{
    Bitmap* image = m_model.mutableImage();
    if (!image) return;
    gdiplus::applyToImage(*image, attributes);
    m_model.CommitEdit();
}

void ViewerEdits::invert()
{
    ImageAttributes a;
    a.matrix = diagonal(-1.0f, 1.0f);
    applyAttributes(a);
}

void ViewerEdits::setGamma(double gamma)
{
    ImageAttributes a;
    if (float(gamma) > 0.0f) // a gamma the attributes refuse leaves the draw unadjusted
        a.gamma = float(gamma);
    applyAttributes(a);
}

void ViewerEdits::setContrast(double contrast)
{
    const float c = float(contrast);
    ImageAttributes a;
    a.matrix = diagonal(c, (1.0f - c) * 0.5f);
    applyAttributes(a);
}

void ViewerEdits::setLightness(double lightness)
{
    ImageAttributes a;
    a.matrix = diagonal(1.0f, float(lightness));
    applyAttributes(a);
}

void ViewerEdits::setRed(int16_t red)
{
    ImageAttributes a;
    a.matrix = ColorMatrix::identity();
    a.matrix->m[4][0] = float(red) / 255.0f;
    applyAttributes(a);
}

void ViewerEdits::setGreen(int16_t green)
{
    ImageAttributes a;
    a.matrix = ColorMatrix::identity();
    a.matrix->m[4][1] = float(green) / 255.0f;
    applyAttributes(a);
}

void ViewerEdits::setBlue(int16_t blue)
{
    ImageAttributes a;
    a.matrix = ColorMatrix::identity();
    a.matrix->m[4][2] = float(blue) / 255.0f;
    applyAttributes(a);
}

void ViewerEdits::setSaturation(double saturation)
{
    const float s = float(saturation), u = 1.0f - s;
    ImageAttributes a;
    a.matrix = ColorMatrix::identity();
    a.matrix->m[0] = {s + 0.3086f * u, 0.3086f * u, 0.3086f * u, 0, 0};
    a.matrix->m[1] = {0.6094f * u, s + 0.6094f * u, 0.6094f * u, 0, 0};
    a.matrix->m[2] = {0.082f * u, 0.082f * u, s + 0.082f * u, 0, 0};
    applyAttributes(a);
}

void ViewerEdits::setThreshold(double threshold)
{
    ImageAttributes a;
    a.threshold = float(threshold);
    applyAttributes(a);
}

void ViewerEdits::recolor(uint32_t originalColor, uint32_t newColor)
{
    ImageAttributes a;
    a.remap.append({gdiplus::argbFromOleColor(originalColor), gdiplus::argbFromOleColor(newColor)});
    applyAttributes(a);
}

void ViewerEdits::drawStyled(gdiplus::TextStyle style, int x, int y, const QString& text, uint32_t second)
{
    Bitmap* image = m_model.mutableImage();
    if (!image || text.isEmpty()) return; // no text draws no pixel, so there is no step to record
    const Properties& p = m_model.properties();
    const gdiplus::TextFont font {p.textFont, double(p.textSize), p.textBold, p.textItalic};
    gdiplus::drawText(*image, style, font, QPointF(x, y), text, gdiplus::argbFromOleColor(p.textColor),
        gdiplus::argbFromOleColor(second));
    m_model.CommitEdit();
}

void ViewerEdits::drawText(int x, int y, const QString& text)
{
    drawStyled(gdiplus::TextStyle::Plain, x, y, text, 0);
}

void ViewerEdits::drawWaterMarkText(int x, int y, const QString& text)
{
    drawStyled(gdiplus::TextStyle::Watermark, x, y, text, 0);
}

void ViewerEdits::drawOutlineText(int x, int y, const QString& text)
{
    drawStyled(gdiplus::TextStyle::Outline, x, y, text, 0);
}

void ViewerEdits::drawFillOutlineText(int x, int y, const QString& text, uint32_t fillColor)
{
    drawStyled(gdiplus::TextStyle::FillOutline, x, y, text, fillColor);
}

void ViewerEdits::drawShadowText(int x, int y, const QString& text, uint32_t shadowColor)
{
    drawStyled(gdiplus::TextStyle::Shadow, x, y, text, shadowColor);
}

void ViewerEdits::drawFile(
    const QString& path, int left, int top, int width, int height, const ImageAttributes& attributes)
{
    if (!m_model.hasImage() || path.isEmpty() || !ViewerModel::IsSupportedImageFile(path)
        || !ViewerModel::FileExists(path))
        return;
    // A rectangle that covers no pixel of the image (empty, negative, or wholly beside it)
    // changes nothing: no drawing, no repaint, no undo step.
    const int64_t right = int64_t(left) + width, bottom = int64_t(top) + height;
    const Bitmap& current = *m_model.image();
    if (width <= 0 || height <= 0 || right <= 0 || bottom <= 0 || left >= current.width() || top >= current.height())
        return;
    const QImage other = pictureToDraw(path, QSize(width, height));
    if (other.isNull()) return;
    Bitmap* image = m_model.mutableImage();
    Bitmap work = gdiplus::drawableCopy(*image);
    // A rectangle whose far edge lies beyond the long range has no integer form to draw into;
    // it is left out rather than wrapped around.
    const bool inRange = int64_t(left) + width <= INT32_MAX && int64_t(top) + height <= INT32_MAX;
    if (!work.isEmpty() && width > 0 && height > 0 && inRange
        && gdiplus::drawImage(work, QRect(left, top, width, height), other, attributes) == gdiplus::Status::Ok)
        m_model.setImage(std::move(work));
    m_model.CommitEdit();
}

void ViewerEdits::drawImage(const QString& path, int left, int top, int width, int height)
{
    drawFile(path, left, top, width, height, {});
}

void ViewerEdits::drawWaterMarkImage(const QString& path, int left, int top, int width, int height)
{
    ImageAttributes a;
    a.matrix = ColorMatrix::opacity(0.3f);
    drawFile(path, left, top, width, height, a);
}

void ViewerEdits::drawLogo(
    const QString& path, int left, int top, int width, int height, uint32_t transparencyColor, int transparencyLevel)
{
    ImageAttributes a;
    a.remap.append({gdiplus::argbFromOleColor(transparencyColor), 0u});
    a.matrix = ColorMatrix::opacity(float(100 - transparencyLevel) * 0.01f);
    drawFile(path, left, top, width, height, a);
}

int ViewerEdits::getTextFontCount() const
{
    return int(gdiplus::installedFontFamilies().size());
}

QString ViewerEdits::getTextFont(int index) const
{
    return index >= 0 && index < m_fonts.size() ? m_fonts[index] : QString();
}

uint32_t ViewerEdits::getPixelColor(const QImage& shown, int x, int y)
{
    if (x < 0 || y < 0 || x >= shown.width() || y >= shown.height())
        return 0xFFFFFFFFu; // no such point on the window: the invalid colour
    const QRgb c = shown.pixel(x, y);
    return uint32_t(qRed(c)) | (uint32_t(qGreen(c)) << 8) | (uint32_t(qBlue(c)) << 16);
}

} // namespace lumivane
