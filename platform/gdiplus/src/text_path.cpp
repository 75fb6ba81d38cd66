// Text in the five watermark styles, through QPainterPath.
#include "gdiplus/text_path.h"

#include "gdiplus/color_matrix.h"

#include <QFontDatabase>
#include <QFontMetricsF>
#include <QPainter>
#include <QPen>

namespace gdiplus {

// The family is matched case-insensitively and takes the installed spelling. An unknown family
// falls back to the system's general font. The pixel size is rounded with a minimum of 1, so
// emPixels 0.4 becomes 1.
QFont makeFont(const TextFont& font)
{
    QFont f;
    bool installed = false;
    for (const QString& family : QFontDatabase::families())
        if (family.compare(font.family, Qt::CaseInsensitive) == 0) {
            f.setFamily(family);
            installed = true;
            break;
        }
    if (!installed) f = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    f.setPixelSize(std::max(1, qRound(font.emPixels)));
    f.setBold(font.bold);
    f.setItalic(font.italic);
    f.setKerning(true);
    // Outlines must not depend on the screen's hinting.
    f.setHintingPreference(QFont::PreferNoHinting);
    f.setStyleStrategy(QFont::PreferOutline);
    return f;
}

QPainterPath textPath(const TextFont& font, QPointF at, const QString& text, bool typographic)
{
    const QFont f = makeFont(font);
    const QFontMetricsF metrics(f);
    // Non-typographic layout indents by a sixth of the pixel size, e.g. 4 pixels for a 24-pixel
    // font.
    const double margin = typographic ? 0.0 : f.pixelSize() / 6.0;
    QPainterPath path;
    // Lines after the first step down by the line spacing, as a layout at a point does.
    const QStringList lines = text.split(QLatin1Char('\n'));
    // The first baseline sits one ascent below `at`, so `at` is the top-left corner of the first
    // line box.
    double baseline = at.y() + metrics.ascent();
    for (const QString& line : lines) {
        QString l = line;
        // Dropping a trailing carriage return lets CRLF text split cleanly on the line feed.
        if (l.endsWith(QLatin1Char('\r'))) l.chop(1);
        path.addText(QPointF(at.x() + margin, baseline), f, l);
        baseline += metrics.lineSpacing();
    }
    return path;
}

Status drawText(
    Bitmap& image, TextStyle style, const TextFont& font, QPointF at, const QString& text, Argb textColour, Argb second)
{
    if (image.isEmpty()) return Status::InvalidParameter;
    // Drawing goes to a drawable copy, and the image is replaced only after success. On any error
    // status it is left untouched.
    Bitmap work = drawableCopy(image);
    if (work.isEmpty()) return Status::OutOfMemory;
    {
        QPainter painter(&work.mutableImage());
        if (!painter.isActive()) return Status::GenericError;
        // Fills are antialiased and use the margin layout. Outlines use a 2-pixel mitred stroke in
        // textColour with no antialiasing.
        const auto fill = [&](QPointF p, Argb colour) {
            painter.setRenderHint(QPainter::Antialiasing, true);
            painter.fillPath(textPath(font, p, text, false), toQColor(colour));
        };
        const auto outline = [&](const QPainterPath& path) {
            QPen pen(toQColor(textColour), 2.0);
            pen.setJoinStyle(Qt::MiterJoin);
            pen.setCapStyle(Qt::FlatCap);
            painter.setRenderHint(QPainter::Antialiasing, false);
            painter.strokePath(path, pen);
        };
        switch (style) {
        case TextStyle::Plain:
            fill(at, textColour);
            break;
        case TextStyle::Watermark:
            // Watermark uses neither colour argument: dark text at alpha 153 (60%) with white text
            // one pixel down and right over it.
            fill(at, makeArgb(153, 0, 0, 0));
            fill(at + QPointF(1, 1), makeArgb(153, 255, 255, 255));
            break;
        case TextStyle::Shadow:
            // The shadow in the second colour is drawn first, so the text covers it.
            fill(at + QPointF(1, 1), second);
            fill(at, textColour);
            break;
        case TextStyle::Outline:
            outline(textPath(font, at, text, true));
            break;
        case TextStyle::FillOutline: {
            const QPainterPath path = textPath(font, at, text, true);
            // The interior is filled in the second colour without antialiasing, then outlined in
            // the text colour on the same typographic path.
            painter.setRenderHint(QPainter::Antialiasing, false);
            painter.fillPath(path, toQColor(second));
            outline(path);
            break;
        }
        }
    }
    image = std::move(work);
    return Status::Ok;
}

QStringList installedFontFamilies()
{
    QStringList families = QFontDatabase::families();
    // Sorted case-insensitively, so the order does not depend on capitalisation.
    families.sort(Qt::CaseInsensitive);
    return families;
}

} // namespace gdiplus
