// Quarter turns, flips, reflections and crops: whole pixels moved, nothing computed.
#include "engine/helpers.h"
#include "ops/geometry/frame.h"
#include "ops/geometry/geometry_ops.h"

#include <algorithm>
#include <cstring>
#include <optional>

namespace mirovex {

using geometry::copyPixel;
using geometry::mapOp;
using geometry::Size;

namespace {

std::optional<Size> sameSize(int32_t w, int32_t h)
{
    return Size {w, h};
}

/// Rows (top..bottom) and columns (left..right) of the source become the whole picture.
bool cropTo(TImageProcessor& p, const SourceView& src, Rect r)
{
    const int32_t w = r.Right - r.Left + 1, h = r.Bottom - r.Top + 1;
    p.SetGridSize(w, h);
    const size_t bytes = 3 * static_cast<size_t>(w);
    for (int32_t y = 0; y < h; ++y) {
        p.DoProgress(y, h);
        std::memcpy(p.row(y), src.row(y + r.Top) + 3 * static_cast<size_t>(r.Left), bytes);
    }
    return true;
}

} // namespace

namespace {

/// A quarter turn: output pixel (x, y) of the turned grid (source height x source width) takes
/// source pixel (column(y), x) when `clockwise`, (y, row(x)) otherwise. Walked in square tiles
/// whose source and output rows both stay in the cache, instead of striding across the source
/// once per output pixel; each band's rows report their progress as it starts.
bool quarterTurn(TImageProcessor& p, bool clockwise)
{
    return sourceGridOp(p, [&](const SourceView& src) {
        const int32_t sw = src.width(), sh = src.height();
        p.SetGridSize(sh, sw);
        const int32_t w = sh, h = sw; // the output's size
        constexpr int32_t kTile = 32;
        for (int32_t y0 = 0; y0 < h; y0 += kTile) {
            const int32_t y1 = std::min(h, y0 + kTile);
            for (int32_t y = y0; y < y1; ++y)
                p.DoProgress(y, h);
            for (int32_t x0 = 0; x0 < w; x0 += kTile) {
                const int32_t x1 = std::min(w, x0 + kTile);
                for (int32_t y = y0; y < y1; ++y) {
                    uint8_t* out = p.row(y) + 3 * static_cast<size_t>(x0);
                    if (clockwise) {
                        const int32_t sx = sw - 1 - y;
                        for (int32_t x = x0; x < x1; ++x, out += 3)
                            copyPixel(out, src.at(sx, x));
                    } else {
                        for (int32_t x = x0; x < x1; ++x, out += 3)
                            copyPixel(out, src.at(y, sh - 1 - x));
                    }
                }
            }
        }
        return true;
    });
}

} // namespace

bool Rotate90(TImageProcessor& p)
{
    return quarterTurn(p, true);
}

bool Rotate270(TImageProcessor& p)
{
    return quarterTurn(p, false);
}

bool Rotate180(TImageProcessor& p)
{
    return mapOp(p, sameSize, std::nullopt, [&](int32_t x, int32_t y, int32_t& sx, int32_t& sy) {
        sx = p.width() - 1 - x;
        sy = p.height() - 1 - y;
        return true;
    });
}

bool Flip(TImageProcessor& p)
{
    return mapOp(p, sameSize, std::nullopt, [&](int32_t x, int32_t y, int32_t& sx, int32_t& sy) {
        sx = x;
        sy = p.height() - 1 - y;
        return true;
    });
}

bool Reverse(TImageProcessor& p)
{
    return mapOp(p, sameSize, std::nullopt, [&](int32_t x, int32_t y, int32_t& sx, int32_t& sy) {
        sx = p.width() - 1 - x;
        sy = y;
        return true;
    });
}

bool Reflect(TImageProcessor& p, TxReflectionMode mode)
{
    return sourceGridOp(p, [&](const SourceView& src) {
        const int32_t w = src.width(), h = src.height();
        const int32_t h2 = h / 2, w2 = w / 2;
        const size_t bytes = 3 * static_cast<size_t>(w);
        switch (mode) {
        case TxReflectionMode::rmTop:
            for (int32_t y = h - 1; y >= h2; --y) {
                p.DoProgress(h - 1 - y, h2);
                std::memcpy(p.row(y), src.row(h - 1 - y), bytes);
            }
            break;
        case TxReflectionMode::rmBottom:
            // Rows down to the middle only: with an even height one row more would swap the two
            // middle rows instead of mirroring one onto the other.
            for (int32_t y = 0; y <= (h - 1) / 2; ++y) {
                p.DoProgress(y, h2);
                std::memcpy(p.row(y), src.row(h - 1 - y), bytes);
            }
            break;
        case TxReflectionMode::rmRight:
            for (int32_t y = 0; y < h; ++y) {
                p.DoProgress(y, h);
                for (int32_t x = 0; x <= (w - 1) / 2; ++x)
                    copyPixel(p.pixel(x, y), src.at(w - 1 - x, y));
            }
            break;
        case TxReflectionMode::rmLeft:
            for (int32_t y = 0; y < h; ++y) {
                p.DoProgress(y, h);
                for (int32_t x = w - 1; x >= w2; --x)
                    copyPixel(p.pixel(x, y), src.at(w - 1 - x, y));
            }
            break;
        default:
            break;
        }
        return true;
    });
}

bool CropPicture(TImageProcessor& p, int32_t cLeft, int32_t cTop, int32_t cRight, int32_t cBottom)
{
    return sourceGridOp(p, [&](const SourceView& src) {
        const Rect r = p.ClipRectToGrid(NormalizeRect(Rect {cLeft, cTop, cRight, cBottom}));
        // A rectangle beside the picture clips to nothing: no picture of no pixels.
        if (r.Right < r.Left || r.Bottom < r.Top) return false;
        return cropTo(p, src, r);
    });
}

bool AutoCrop(TImageProcessor& p, int32_t R, int32_t G, int32_t B, int32_t tolerance)
{
    const int32_t colour[3] = {ClampByte(B), ClampByte(G), ClampByte(R)};
    const int32_t t = ClampInt(0, 99, tolerance);
    // trunc(C x (1 -+ t / 100)), taken exactly.
    int32_t low[3], high[3];
    for (int c = 0; c < 3; ++c) {
        low[c] = colour[c] * (100 - t) / 100;
        high[c] = colour[c] * (100 + t) / 100;
    }
    auto background = [&](const uint8_t* px) {
        return px[0] >= low[0] && px[0] <= high[0] && px[1] >= low[1] && px[1] <= high[1] && px[2] >= low[2]
            && px[2] <= high[2];
    };
    return sourceGridOp(p, [&](const SourceView& src) {
        const int32_t w = src.width(), h = src.height();
        auto rowHolds = [&](int32_t y) {
            const uint8_t* px = src.row(y);
            for (int32_t x = 0; x < w; ++x, px += 3)
                if (!background(px)) return true;
            return false;
        };
        auto columnHolds = [&](int32_t x) {
            for (int32_t y = 0; y < h; ++y)
                if (!background(src.at(x, y))) return true;
            return false;
        };
        Rect r {0, 0, w - 1, h - 1};
        for (int32_t y = 0; y < h; ++y)
            if (rowHolds(y)) {
                r.Top = y;
                break;
            }
        p.DoProgress(1, 5);
        for (int32_t y = h - 1; y >= 0; --y)
            if (rowHolds(y)) {
                r.Bottom = y;
                break;
            }
        p.DoProgress(2, 5);
        for (int32_t x = 0; x < w; ++x)
            if (columnHolds(x)) {
                r.Left = x;
                break;
            }
        p.DoProgress(3, 5);
        for (int32_t x = w - 1; x >= 0; --x)
            if (columnHolds(x)) {
                r.Right = x;
                break;
            }
        p.DoProgress(4, 5);
        const int32_t cw = r.Right - r.Left + 1, ch = r.Bottom - r.Top + 1;
        p.SetGridSize(cw, ch);
        const size_t bytes = 3 * static_cast<size_t>(cw);
        for (int32_t y = 0; y < ch; ++y)
            std::memcpy(p.row(y), src.row(y + r.Top) + 3 * static_cast<size_t>(r.Left), bytes);
        return true;
    });
}

} // namespace mirovex
