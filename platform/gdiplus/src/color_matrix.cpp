// The per-pixel colour engine and the grey and black-and-white conversions.
#include "gdiplus/color_matrix.h"

#include <QPainter>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace gdiplus {

namespace {

// Clamps to [0, 1] and rounds half up: 0.5 gives 127.5 + 0.5, stored as 128.
inline int toByte(float v)
{
    if (!(v > 0.0f)) // also catches NaN
        return 0;
    if (v >= 1.0f) return 255;
    return int(v * 255.0f + 0.5f);
}

} // namespace

ColorMatrix ColorMatrix::identity()
{
    ColorMatrix c;
    for (int i = 0; i < 5; ++i)
        c.m[size_t(i)][size_t(i)] = 1.0f;
    return c;
}

// Rows are the input channels and columns the outputs, so each of R, G and B becomes kr*r + kg*g +
// kb*b; alpha keeps its identity row.
ColorMatrix ColorMatrix::grayScale(float kr, float kg, float kb)
{
    ColorMatrix c = identity();
    c.m[0] = {kr, kr, kr, 0, 0};
    c.m[1] = {kg, kg, kg, 0, 0};
    c.m[2] = {kb, kb, kb, 0, 0};
    return c;
}

// Only the alpha diagonal changes, so 0.5 turns alpha 255 into 128.
ColorMatrix ColorMatrix::opacity(float opacity)
{
    ColorMatrix c = identity();
    c.m[3][3] = opacity;
    return c;
}

Argb applyAttributes(Argb colour, const ImageAttributes& a)
{
    // An exact ARGB match with the first remap entry only; a colour remapped here is not looked up
    // again.
    for (const auto& [from, to] : a.remap) {
        if (colour == from) {
            colour = to;
            break;
        }
    }
    // With only a remap the colour never goes through floats, so it comes out exact.
    if (!a.matrix && !a.threshold && !a.gamma) return colour;
    float v[4] = {float(redOf(colour)) / 255.0f, float(greenOf(colour)) / 255.0f, float(blueOf(colour)) / 255.0f,
        float(alphaOf(colour)) / 255.0f};
    if (a.matrix) {
        const auto& m = a.matrix->m;
        float out[4];
        for (size_t j = 0; j < 4; ++j) {
            // Row 4 is a constant added to each output channel; each sum is clamped to [0, 1].
            float sum = m[4][j];
            for (size_t i = 0; i < 4; ++i)
                sum += v[i] * m[i][j];
            out[j] = std::clamp(sum, 0.0f, 1.0f);
        }
        std::memcpy(v, out, sizeof v);
    }
    // Threshold and gamma act on R, G and B only; threshold is strict, so a channel equal to the
    // threshold becomes 0.
    if (a.threshold) {
        for (int i = 0; i < 3; ++i)
            v[i] = v[i] > *a.threshold ? 1.0f : 0.0f;
    }
    if (a.gamma) {
        for (int i = 0; i < 3; ++i)
            v[i] = std::pow(v[i], *a.gamma);
    }
    return makeArgb(toByte(v[3]), toByte(v[0]), toByte(v[1]), toByte(v[2]));
}

QImage transformed(const QImage& source, const ImageAttributes& attributes)
{
    // Gamma must be positive (NaN included among the refused values); a null result makes
    // drawImage report InvalidParameter.
    if (source.isNull() || (attributes.gamma && !(*attributes.gamma > 0.0f))) return {};
    QImage out = source.convertToFormat(QImage::Format_ARGB32);
    if (out.isNull() || attributes.isEmpty()) return out;
    // Screens and scans repeat colours along a row, so the last result is worth keeping.
    Argb lastIn = 0;
    // The cache starts with the result for 0, so a first pixel of 0 still gets its transformed
    // value.
    Argb lastOut = applyAttributes(0, attributes);
    for (int y = 0; y < out.height(); ++y) {
        auto* row = reinterpret_cast<QRgb*>(out.scanLine(y));
        for (int x = 0; x < out.width(); ++x) {
            if (row[x] != lastIn) {
                lastIn = row[x];
                lastOut = applyAttributes(lastIn, attributes);
            }
            row[x] = lastOut;
        }
    }
    return out;
}

Bitmap drawableCopy(const Bitmap& image)
{
    // Formats that can be drawn on are returned as they stand; any other is converted to Rgb24,
    // and a failed conversion comes back empty.
    if (image.isEmpty() || isDrawableFormat(image.pixelFormat())) return image;
    Bitmap copy = image.convertedTo(PixelFormat::Rgb24);
    return copy;
}

Status drawImage(Bitmap& target, const QRect& destination, const QImage& source, const ImageAttributes& attributes)
{
    if (target.isEmpty() || !isDrawableFormat(target.pixelFormat()) || source.isNull()) return Status::InvalidParameter;
    if (destination.width() <= 0 || destination.height() <= 0) return Status::InvalidParameter;
    const QImage src = transformed(source, attributes);
    if (src.isNull()) return Status::InvalidParameter;
    QImage& pixels = target.mutableImage();
    QPainter painter(&pixels);
    if (!painter.isActive()) return Status::GenericError;
    // Smoothing is turned on only when the image is scaled.
    painter.setRenderHint(QPainter::SmoothPixmapTransform, destination.size() != src.size());
    // The transformed pixels are blended over the target by their alpha rather than replacing it.
    painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    painter.drawImage(destination, src);
    return Status::Ok;
}

Status applyToImage(Bitmap& image, const ImageAttributes& attributes)
{
    if (image.isEmpty()) return Status::InvalidParameter;
    Bitmap work = drawableCopy(image);
    if (work.isEmpty()) return Status::OutOfMemory;
    const QImage source = work.image();
    // The image is drawn over a copy of itself, so where the transformed alpha falls below opaque
    // the original pixels show through.
    const Status s = drawImage(work, QRect(0, 0, work.width(), work.height()), source, attributes);
    // The result replaces the image only on success; on failure the image is unchanged.
    if (s == Status::Ok) image = std::move(work);
    return s;
}

Status convertToGrayScaled(Bitmap& image)
{
    switch (image.pixelFormat()) {
    case PixelFormat::Undefined:
    case PixelFormat::Indexed1:
    case PixelFormat::Indexed4:
    case PixelFormat::Gray16:
        // These formats are refused without touching the image.
        return Status::WrongState;
    default:
        break;
    }
    ImageAttributes attributes;
    attributes.matrix = ColorMatrix::grayScale();
    return applyToImage(image, attributes);
}

const QList<Argb>& grayScaleKeptColours()
{
    static const QList<Argb> kColours = {makeArgb(255, 221, 255, 204), makeArgb(255, 255, 0, 51),
        makeArgb(255, 255, 245, 66), makeArgb(255, 255, 102, 255), makeArgb(255, 0, 204, 255)};
    return kColours;
}

Status convertToGrayScaledKeeping(Bitmap& image, const QList<Argb>& keep)
{
    if (image.isEmpty()) return Status::InvalidParameter;
    QImage argb = image.toArgb32();
    if (argb.isNull()) return Status::OutOfMemory;
    for (int y = 0; y < argb.height(); ++y) {
        auto* row = reinterpret_cast<QRgb*>(argb.scanLine(y));
        for (int x = 0; x < argb.width(); ++x) {
            const QRgb c = row[x];
            bool kept = false;
            for (Argb k : keep)
                if ((c & 0x00FFFFFFu) == (k & 0x00FFFFFFu)) kept = true;
            if (kept) continue;
            // Truncated as the classic loop does: double arithmetic, then the integer part.
            const int g = int(0.299 * qRed(c) + 0.587 * qGreen(c) + 0.114 * qBlue(c));
            row[x] = qRgb(g, g, g);
        }
    }
    // Indexed images take no pixel writes; they become 24-bit so the grey actually lands.
    const PixelFormat format = isIndexed(image.pixelFormat()) ? PixelFormat::Rgb24 : image.pixelFormat();
    Bitmap result = Bitmap::fromImage(argb, format);
    if (result.isEmpty()) return Status::OutOfMemory;
    result.setResolution(image.horizontalResolution(), image.verticalResolution());
    image = std::move(result);
    return Status::Ok;
}

Bitmap toBlackWhite(const Bitmap& image)
{
    if (image.isEmpty() || image.pixelFormat() == PixelFormat::Indexed1) return image;
    // Straight colours: alpha is not blended in, as a 24-bit read of the pixels gives.
    const QImage rgb = image.toArgb32();
    // A same-size image: any size the source could be decoded at, not only the sizes new
    // images may be created at.
    QImage mono(image.width(), image.height(), QImage::Format_Mono);
    if (rgb.isNull() || mono.isNull()) return {};
    mono.setColorTable({0xFF000000, 0xFFFFFFFF});
    Bitmap out = Bitmap::fromImage(mono, PixelFormat::Indexed1);
    if (out.isEmpty()) return {};
    QImage& bits = out.mutableImage();
    for (int y = 0; y < rgb.height(); ++y) {
        const auto* in = reinterpret_cast<const QRgb*>(rgb.constScanLine(y));
        uchar* o = bits.scanLine(y);
        // The whole row, padding included, is cleared before the set bits are ORed in.
        std::memset(o, 0, size_t(bits.bytesPerLine()));
        for (int x = 0; x < rgb.width(); ++x) {
            // White only when all three channels are above 128; (129, 129, 128) becomes black.
            if (qRed(in[x]) > 128 && qGreen(in[x]) > 128 && qBlue(in[x]) > 128) o[x >> 3] |= uchar(0x80 >> (x & 7));
        }
    }
    out.setResolution(image.horizontalResolution(), image.verticalResolution());
    return out;
}

} // namespace gdiplus
