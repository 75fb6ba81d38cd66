// Shifts of whole columns and rows: random shears, scrolling and displacement by lists.
#include "engine/random.h"
#include "ops/distortions/distortion_ops.h"
#include "ops/distortions/map_driver.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace mirovex {

using distort::always;
using distort::background;
using distort::sourceOp;

namespace {

/// Row y of the output takes the source row shifted by offset: output (x, y) = source (x + offset, y)
/// where that is in the grid.
void shiftRow(const SourceView& src, int32_t y, int64_t offset, uint8_t* out)
{
    // The output keeps the source's x only on the overlap [first, last), so one memcpy moves the
    // whole row. Pixels of out outside that overlap are not written here.
    const int64_t w = src.width();
    // With w = 10 and offset 3: first = 0 and last = 7, so out bytes 0..6 take source pixels 3..9.
    // With offset -2: first = 2 and last = 10, so out pixels 2..9 take source pixels 0..7.
    const int64_t first = std::max<int64_t>(0, -offset), last = std::min<int64_t>(w, w - offset);
    // When |offset| >= w the overlap is empty and nothing is copied.
    if (first >= last) return;
    std::memcpy(out + 3 * first, src.row(y) + 3 * (first + offset), static_cast<size_t>(3 * (last - first)));
}

/// Columns are copied in strips, so the walk over rows stays cache-friendly; the draws and the
/// progress still come column by column.
constexpr int32_t kStrip = 64;

} // namespace

bool RandomColumnShear(TImageProcessor& p, int32_t amount, int32_t R, int32_t G, int32_t B)
{
    // The amount is clamped to 1..100 before any draw, so every draw is bounded by at most ±100.
    amount = ClampInt(1, 100, amount);
    return sourceOp(p, background(R, G, B), always, [&](const SourceView& src) {
        const int32_t w = src.width(), h = src.height();
        int32_t offsets[kStrip];
        // f is carried from column to column rather than reset per strip, so each offset is one
        // step of a single walk across the whole width.
        int32_t f = 0;
        for (int32_t x0 = 0; x0 < w; x0 += kStrip) {
            const int32_t n = std::min(kStrip, w - x0);
            // All draws for a strip are taken in column order before its rows are copied, so the
            // sequence of draws is the same as a column-by-column walk.
            for (int32_t i = 0; i < n; ++i) {
                p.DoProgress(x0 + i, w);
                f = RandomStep(f, -amount, amount);
                offsets[i] = f;
            }
            for (int32_t y = 0; y < h; ++y) {
                uint8_t* out = p.pixel(x0, y);
                for (int32_t i = 0; i < n; ++i, out += 3) {
                    // Output (x, y) takes source (x, y + offset). A row that falls outside the
                    // grid is skipped, and that output pixel keeps what the output grid already
                    // holds.
                    const int32_t sy = y + offsets[i];
                    if (sy < 0 || sy >= h) continue;
                    const uint8_t* s = src.at(x0 + i, sy);
                    out[0] = s[0];
                    out[1] = s[1];
                    out[2] = s[2];
                }
            }
        }
    });
}

bool RandomRowShear(TImageProcessor& p, int32_t amount, int32_t R, int32_t G, int32_t B)
{
    amount = ClampInt(1, 100, amount);
    return sourceOp(p, background(R, G, B), always, [&](const SourceView& src) {
        const int32_t h = src.height();
        int32_t f = 0;
        for (int32_t y = 0; y < h; ++y) {
            p.DoProgress(y, h);
            // This is one walk down the rows, the same scheme the column shear uses across
            // columns.
            f = RandomStep(f, -amount, amount);
            shiftRow(src, y, f, p.row(y));
        }
    });
}

bool Scroll(TImageProcessor& p, int32_t amountX, int32_t amountY)
{
    // A destination past the end comes round once, toward the amount's sign only.
    auto wrap = [](int64_t v, int64_t size, int32_t amount) {
        // Only a single wrap is done. With h = 10 and amountY = 3, row 8 goes to 11 and then to
        // row 1. With amountY = 25, row 0 goes to 25 and then to 15, which is still out of range,
        // so the row is dropped by the check below.
        if (amount > 0 && v > size - 1) v -= size;
        if (amount < 0 && v < 0) v += size;
        return v;
    };
    return sourceOp(p, std::nullopt, always, [&](const SourceView& src) {
        const int32_t w = src.width(), h = src.height();
        for (int32_t y = 0; y < h; ++y) {
            p.DoProgress(y, h);
            // This maps forward: source row y is written to destination row dy.
            const int64_t dy = wrap(int64_t(y) + amountY, h, amountY);
            if (dy < 0 || dy >= h) continue;
            const uint8_t* s = src.row(y);
            uint8_t* row = p.row(static_cast<int32_t>(dy));
            for (int32_t x = 0; x < w; ++x, s += 3) {
                const int64_t dx = wrap(int64_t(x) + amountX, w, amountX);
                if (dx < 0 || dx >= w) continue;
                std::memcpy(row + 3 * dx, s, 3);
            }
        }
    });
}

bool DisplaceColumns(TImageProcessor& p, const std::string& distancesCSV, int32_t R, int32_t G, int32_t B)
{
    std::vector<int32_t> d;
    // A list that fails to parse returns false before sourceOp runs.
    if (!ParseIntList(distancesCSV, d)) return false;
    return sourceOp(p, background(R, G, B), always, [&](const SourceView& src) {
        const int32_t w = src.width(), h = src.height();
        for (int32_t x = 0; x < w; ++x) {
            p.DoProgress(x, w);
            // Columns past the end of the list are not displaced.
            if (size_t(x) >= d.size()) continue;
            for (int32_t y = 0; y < h; ++y) {
                // Output (x, y) takes source (x, y - d[x]), so a positive distance moves the
                // column down.
                const int64_t sy = int64_t(y) - d[size_t(x)];
                if (sy < 0 || sy >= h) continue;
                std::memcpy(p.pixel(x, y), src.at(x, static_cast<int32_t>(sy)), 3);
            }
        }
    });
}

bool DisplaceRows(TImageProcessor& p, const std::string& distancesCSV, int32_t R, int32_t G, int32_t B)
{
    std::vector<int32_t> d;
    if (!ParseIntList(distancesCSV, d)) return false;
    return sourceOp(p, background(R, G, B), always, [&](const SourceView& src) {
        const int32_t h = src.height();
        for (int32_t y = 0; y < h; ++y) {
            p.DoProgress(y, h);
            // The distance is negated for shiftRow, so a positive d moves the row right. With d =
            // 2, output pixels 2.. take source pixels 0...
            if (size_t(y) < d.size()) shiftRow(src, y, -int64_t(d[size_t(y)]), p.row(y));
        }
    });
}

} // namespace mirovex
