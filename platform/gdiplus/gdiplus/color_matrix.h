// The per-pixel colour engine: 5 x 5 colour matrices, colour remap tables, threshold and gamma
// applied as image attributes, and the grey and black-and-white conversions.
//
// Common rules: pixels are handled as straight (not premultiplied) 8-bit ARGB. Each channel is
// scaled to 0..1, transformed in single precision, clamped to 0..1 and brought back to a byte by
// rounding halves up. Attributes apply in a fixed order: remap table, colour matrix, threshold,
// gamma (alpha is changed by the matrix only).
#pragma once

#include "gdiplus/bitmap.h"
#include "gdiplus/graphics.h"

#include <QImage>
#include <QList>
#include <QPair>
#include <QRect>
#include <array>
#include <optional>

namespace gdiplus {

/// A colour matrix written row by row: rows red, green, blue, alpha, offset; each row gives
/// its contributions to red, green, blue and alpha (column 4 is ignored). A colour (r, g, b, a)
/// becomes (r, g, b, a, 1) x M.
struct ColorMatrix {
    std::array<std::array<float, 5>, 5> m {};

    static ColorMatrix identity();
    /// The red, green and blue rows set to (k.r, k.r, k.r), (k.g, ...), (k.b, ...): luminance grey.
    static ColorMatrix grayScale(float kr = 0.299f, float kg = 0.587f, float kb = 0.114f);
    /// Alpha scaled by `opacity` (0..1), colours unchanged.
    static ColorMatrix opacity(float opacity);
};

/// The adjustments of one draw (what a classic "image attributes" object holds).
struct ImageAttributes {
    QList<QPair<Argb, Argb>> remap; ///< exact colour -> replacement, first match wins
    std::optional<ColorMatrix> matrix;
    std::optional<float> threshold; ///< 0..1: a channel above it becomes 255, else 0
    std::optional<float> gamma; ///< > 0: channel = 255 x (channel / 255) ^ gamma

    bool isEmpty() const { return remap.isEmpty() && !matrix && !threshold && !gamma; }
};

/// One colour through the attributes.
Argb applyAttributes(Argb colour, const ImageAttributes& attributes);

/// A straight ARGB32 copy of `source` with the attributes applied to every pixel. A null image
/// when the source is null or a gamma is not above 0.
QImage transformed(const QImage& source, const ImageAttributes& attributes);

/// The image itself when it can be drawn into (isDrawableFormat() of "gdiplus/graphics.h": not
/// undefined, indexed, ARGB 1555 or 16-bit grey), else its 24-bit RGB copy.
Bitmap drawableCopy(const Bitmap& image);

/// Draws the whole of `source` stretched into `target` through the attributes, blended over the
/// target's pixels (source-over, smooth scaling). `target` is drawn into in place; InvalidParameter
/// when it is empty or not drawable, or the source is empty.
Status drawImage(
    Bitmap& target, const QRect& destination, const QImage& source, const ImageAttributes& attributes = {});

/// Draws the image onto itself through the attributes (the whole image, same place), in a
/// drawable copy when needed. The adjustment edits of the viewer are this call.
Status applyToImage(Bitmap& image, const ImageAttributes& attributes);

/// Grey by the luminance matrix. Nothing (WrongState) for undefined, 1- and 4-bit indexed and
/// 16-bit grey images; 8-bit indexed and ARGB 1555 images become 24-bit RGB.
Status convertToGrayScaled(Bitmap& image);

/// Grey pixel by pixel: g = trunc(0.299 R + 0.587 G + 0.114 B), opaque; pixels whose colour is
/// exactly one of `keep` stay as they are. Same pixel format where it can hold colour, else
/// 24-bit RGB.
Status convertToGrayScaledKeeping(Bitmap& image, const QList<Argb>& keep);
/// The five colours the viewer's pixel-by-pixel grey keeps.
const QList<Argb>& grayScaleKeptColours();

/// A 1-bit image (palette black, white): white where red, green and blue are all above 128.
/// The image is left alone when it is already 1-bit.
Bitmap toBlackWhite(const Bitmap& image);

} // namespace gdiplus
