// Text drawn into bitmaps in the five watermark styles, through QPainterPath outlines.
#pragma once

#include "gdiplus/bitmap.h"

#include <QFont>
#include <QPainterPath>
#include <QPointF>
#include <QString>
#include <QStringList>

namespace gdiplus {

/// A font by family name, em size in pixels and style.
struct TextFont {
    QString family;
    double emPixels = 12.0;
    bool bold = false;
    bool italic = false;
};

/// The five ways the viewer draws text:
/// - Plain: the text filled with the text colour.
/// - Watermark: black at alpha 153, then white at alpha 153 one pixel right and down.
/// - Outline: the outline stroked with a 2-pixel pen of the text colour.
/// - FillOutline: the outline filled with the second colour, then stroked as Outline.
/// - Shadow: the text in the second colour one pixel right and down, then in the text colour.
enum class TextStyle { Plain, Watermark, Outline, FillOutline, Shadow };

/// The QFont for a TextFont. A family that is not installed falls back to the default sans
/// family, so that settings written on another system still draw text.
QFont makeFont(const TextFont& font);

/// The outline of `text` laid out from the point `at` (the top-left of the line box; the
/// baseline lies one ascent below it). The default layout keeps a margin of 1/6 em before the
/// first glyph; the typographic layout has none.
QPainterPath textPath(const TextFont& font, QPointF at, const QString& text, bool typographic);

/// Draws text into the image in a style (drawing into a 24-bit copy when the format cannot be
/// drawn into). Filled text is anti-aliased; outlines are drawn aliased. `second` is the fill
/// colour of FillOutline and the shadow colour of Shadow, unused otherwise. InvalidParameter for
/// the empty image.
Status drawText(Bitmap& image, TextStyle style, const TextFont& font, QPointF at, const QString& text, Argb textColour,
    Argb second = 0);

/// The installed font families, sorted.
QStringList installedFontFamilies();

} // namespace gdiplus
