// Comparing a picture with a reference drawn by another renderer, where anti-aliasing and glyphs
// differ: the mean difference over the picture and the worst difference of block averages; and
// measures of dark drawing (text) inside a rectangle that hold across renderers.
#pragma once

#include <QImage>
#include <QRect>

#include <algorithm>
#include <cstdlib>

namespace imagecompare {

/// Mean absolute difference per colour channel over every pixel, 0 to 255 (same sizes).
inline double meanDifference(const QImage& a, const QImage& b)
{
    const QImage x = a.convertToFormat(QImage::Format_RGB32), y = b.convertToFormat(QImage::Format_RGB32);
    double sum = 0;
    for (int row = 0; row < x.height(); ++row)
        for (int col = 0; col < x.width(); ++col) {
            const QRgb p = x.pixel(col, row), q = y.pixel(col, row);
            sum += std::abs(qRed(p) - qRed(q)) + std::abs(qGreen(p) - qGreen(q)) + std::abs(qBlue(p) - qBlue(q));
        }
    return sum / (3.0 * x.width() * x.height());
}

/// Largest channel difference between the averages of `block` x `block` squares (same sizes): a
/// shape missing, misplaced or painted in a wrong colour shows here even where edges differ.
inline int coarseDifference(const QImage& a, const QImage& b, int block = 8)
{
    const QImage x = a.convertToFormat(QImage::Format_RGB32), y = b.convertToFormat(QImage::Format_RGB32);
    int worst = 0;
    for (int by = 0; by + block <= x.height(); by += block)
        for (int bx = 0; bx + block <= x.width(); bx += block) {
            int sa[3] = {0, 0, 0}, sb[3] = {0, 0, 0};
            for (int row = by; row < by + block; ++row)
                for (int col = bx; col < bx + block; ++col) {
                    const QRgb p = x.pixel(col, row), q = y.pixel(col, row);
                    sa[0] += qRed(p), sa[1] += qGreen(p), sa[2] += qBlue(p);
                    sb[0] += qRed(q), sb[1] += qGreen(q), sb[2] += qBlue(q);
                }
            for (int c = 0; c < 3; ++c)
                worst = std::max(worst, std::abs(sa[c] - sb[c]) / (block * block));
        }
    return worst;
}

/// Pixels of black or grey ink (text, frames, grid lines) inside a rectangle: every channel below
/// 110. Bolder strokes give more of them whatever the renderer's anti-aliasing.
inline int inkIn(const QImage& image, const QRect& box)
{
    int ink = 0;
    for (int y = box.top(); y <= box.bottom(); ++y)
        for (int x = box.left(); x <= box.right(); ++x) {
            const QRgb p = image.pixel(x, y);
            if (std::max({qRed(p), qGreen(p), qBlue(p)}) < 110) ++ink;
        }
    return ink;
}

/// How far right the ink of the top third of a rectangle lies from the ink of its bottom third, in
/// pixels: about zero for upright letters, a few pixels for slanted (italic) ones.
inline double inkSlant(const QImage& image, const QRect& rect)
{
    const auto centre = [&](int top, int bottom) {
        double ink = 0, moment = 0;
        for (int row = top; row <= bottom; ++row)
            for (int col = rect.left(); col <= rect.right(); ++col) {
                const QRgb p = image.pixel(col, row);
                if (std::max({qRed(p), qGreen(p), qBlue(p)}) >= 110) continue;
                ink += 1;
                moment += col;
            }
        return ink > 0 ? moment / ink : 0.0;
    };
    const int third = rect.height() / 3;
    return centre(rect.top(), rect.top() + third - 1) - centre(rect.bottom() - third + 1, rect.bottom());
}

} // namespace imagecompare
