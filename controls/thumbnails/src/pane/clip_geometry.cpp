// Layout and image-box arithmetic of the thumbnail pane.
#include "pane/clip_geometry.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace tessaro {

namespace {
// a * b / c rounded to the nearest, halves away from zero, in 64 bits.
int mulDiv(int a, int b, int c)
{
    if (c == 0) return -1;
    const int64_t num = int64_t(a) * b;
    const int64_t half = std::abs(int64_t(c)) / 2;
    const bool negative = (num < 0) != (c < 0);
    const int64_t q = (std::abs(num) + half) / std::abs(int64_t(c));
    return int(negative ? -q : q);
}
} // namespace

QPoint PaneLayout::cellOrigin(int i) const
{
    if (columns <= 0) return {};
    if (row) return {i * cell.width(), kClipGap};
    return {
        kClipGap + (cell.width() + kClipGap) * (i % columns), kClipGap + (cell.height() + kClipGap) * (i / columns)};
}

PaneLayout layoutPane(QSize client, QSize cell, int count, bool row)
{
    PaneLayout out;
    out.row = row;
    out.cell = cell;
    const int pitch = cell.width() + kClipGap;
    out.columns = pitch > 0 ? client.width() / pitch : 0;
    if (out.columns <= 0) {
        out.columns = 0;
        return out;
    }
    if (row) {
        out.virtualRect = QRect(0, 0, std::max(client.width(), count * cell.width()), client.height());
    } else {
        // (count - 1) / columns truncates towards zero, so an empty pane still has one row's height.
        const int rows = (count - 1) / out.columns + 1;
        out.virtualRect = QRect(0, 0, client.width(), kClipGap + (kClipGap + cell.height()) * rows);
    }
    return out;
}

QRect imageBox(QSize cell, int topMargin, int bottomMargin)
{
    int left = 14, top = 7;
    int right = left + (cell.width() - 30), bottom = top + (cell.height() - 20);
    // A margin applies only when the edge it moves stays strictly inside the box.
    if (topMargin > 0 && top + topMargin < bottom) top += topMargin;
    if (bottomMargin > 0 && bottom - bottomMargin > top) bottom -= bottomMargin;
    return QRect(QPoint(left, top), QPoint(right - 1, bottom - 1));
}

QRect imageTarget(const QRect& box, QSize source)
{
    const int bw = box.width(), bh = box.height();
    const int w = source.width(), h = source.height();
    if (bw <= 0 || bh <= 0 || w <= 0 || h <= 0) return {};
    int fw, fh;
    if (int64_t(h) * bw < int64_t(w) * bh) {
        fw = bw;
        fh = mulDiv(bw, h, w);
    } else {
        fw = mulDiv(bh, w, h);
        fh = bh;
    }
    if (fw <= 0 || fh <= 0) return {};
    QRect target;
    if (double(fw) / fh >= double(bw) / bh) {
        const int th = int(fh * (double(bw) / fw));
        target = QRect(box.left(), box.top() + (bh - th) / 2, bw, th);
    } else {
        const int tw = int(fw * (double(bh) / fh));
        target = QRect(box.left() + (bw - tw) / 2, box.top(), tw, bh);
    }
    if (w < bw && h < bh) {
        // Small images keep their own size, centred on the target's centre.
        const int cx = (target.left() + target.left() + target.width()) / 2;
        const int cy = (target.top() + target.top() + target.height()) / 2;
        return QRect(cx - w / 2, cy - h / 2, w, h);
    }
    return target;
}

} // namespace tessaro
