// Tilings: scrambled tiles, copies of a block, and copies of a reduced picture.
#include "engine/random.h"
#include "ops/distortions/distortion_ops.h"
#include "ops/distortions/map_driver.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace mirovex {

using distort::sourceOp;

bool Scramble(TImageProcessor& p, int32_t tileWidth, int32_t tileHeight)
{
    int32_t tw = 0, th = 0;
    return sourceOp(
        p, std::nullopt,
        [&](int32_t w, int32_t h) {
            tw = ClampInt(2, w / 2, tileWidth);
            th = ClampInt(2, h / 2, tileHeight);
            return tw > 0 && th > 0;
        },
        [&](const SourceView& src) {
            const int32_t w = src.width(), h = src.height();
            const int32_t boundX = std::max(0, w - tw - 1), boundY = std::max(0, h - 1 - th);
            for (int32_t g = 0; g <= (h - 1) / th; ++g) {
                p.DoProgress(g, h / th);
                for (int32_t i = 0; i <= (w - 1) / tw; ++i) {
                    const int32_t sx = RandomInt(boundX);
                    const int32_t sy = RandomInt(boundY);
                    // The part of the tile whose output and source both lie in the grid.
                    const int32_t ox = tw * i, oy = th * g;
                    const int32_t cols = std::min({tw, w - ox, w - sx});
                    const int32_t rows = std::min({th, h - oy, h - sy});
                    for (int32_t k = 0; k < rows && cols > 0; ++k)
                        std::memcpy(p.pixel(ox, oy + k), src.at(sx, sy + k), 3 * static_cast<size_t>(cols));
                }
            }
        });
}

namespace {

/// Covers the working grid with copies of a dw x dh block, tile rows first, progress per tile row.
/// `blockRow(k)` is row k of the block (3 x dw bytes).
template <class BlockRow> void coverWithBlock(TImageProcessor& p, int32_t dw, int32_t dh, BlockRow&& blockRow)
{
    const int32_t w = p.width(), h = p.height();
    for (int32_t e = 0; e <= (h - 1) / dh; ++e) {
        p.DoProgress(e, h / dh);
        for (int32_t k = 0; k < dh && dh * e + k < h; ++k) {
            const uint8_t* block = blockRow(k);
            uint8_t* out = p.row(dh * e + k);
            for (int32_t x = 0; x < w; x += dw)
                std::memcpy(out + 3 * static_cast<size_t>(x), block, 3 * static_cast<size_t>(std::min(dw, w - x)));
        }
    }
}

} // namespace

bool Tile(TImageProcessor& p, int32_t sourceLeft, int32_t sourceTop, int32_t sourceRight, int32_t sourceBottom)
{
    Rect r;
    return sourceOp(
        p, std::nullopt,
        [&](int32_t, int32_t) {
            r = p.ClipRectToGrid(NormalizeRect({sourceLeft, sourceTop, sourceRight, sourceBottom}));
            return int64_t(r.Right) - r.Left > 0 && int64_t(r.Bottom) - r.Top > 0;
        },
        [&](const SourceView& src) {
            coverWithBlock(p, r.Right - r.Left, r.Bottom - r.Top, [&](int32_t k) { return src.at(r.Left, r.Top + k); });
        });
}

bool TileEx(TImageProcessor& p, int32_t sourceWidth, int32_t sourceHeight)
{
    return gridOp(p, [&] {
        const int32_t w = p.width(), h = p.height();
        const int32_t sw = ClampInt(1, w / 2, sourceWidth), sh = ClampInt(1, h / 2, sourceHeight);
        if (sw < 1 || sh < 1) return false; // a 1-pixel side leaves no room for a tile
        // Nearest pixel with the scale factors of a resize (singles).
        const float fx = sw == 1 ? 1.0f / float(w) : float(sw - 1) / float(w - 1);
        const float fy = sh == 1 ? 1.0f / float(h) : float(sh - 1) / float(h - 1);
        std::vector<int32_t> columns(static_cast<size_t>(sw));
        for (int32_t x = 0; x < sw; ++x)
            columns[size_t(x)] = static_cast<int32_t>(std::clamp<int64_t>(distort::round64(x / double(fx)), 0, w - 1));
        std::vector<uint8_t> reduced(3 * static_cast<size_t>(sw) * static_cast<size_t>(sh));
        for (int32_t y = 0; y < sh; ++y) {
            const int32_t sy = static_cast<int32_t>(std::clamp<int64_t>(distort::round64(y / double(fy)), 0, h - 1));
            uint8_t* out = reduced.data() + 3 * static_cast<size_t>(sw) * static_cast<size_t>(y);
            for (int32_t x = 0; x < sw; ++x)
                std::memcpy(out + 3 * static_cast<size_t>(x), p.pixel(columns[size_t(x)], sy), 3);
        }
        coverWithBlock(p, sw, sh, [&](int32_t k) { return reduced.data() + 3 * static_cast<size_t>(sw) * size_t(k); });
        return true;
    });
}

} // namespace mirovex
