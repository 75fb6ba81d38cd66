// The window filters: box, radial, tangential and gradient blurs, maximum and minimum, oil
// painting. The square windows slide (running sums, running histograms, block extremes), which
// gives the same bytes as visiting every cell of every window.
#include "engine/helpers.h"
#include "ops/filters/filter_ops.h"
#include "ops/filters/frame.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

namespace mirovex {

namespace {

using filters::copyPixel;
using filters::sourceRowsOp;

// --- box blur ----------------------------------------------------------------------------------

bool boxBlur(TImageProcessor& p, int32_t r, bool selection)
{
    // Column sums over the rows of the window, moved down one row at a time, then prefix sums
    // along the row give every window sum with two reads.
    std::vector<int32_t> columns;
    std::vector<int64_t> prefix;
    return sourceRowsOp(p, selection, [&](const SourceView& src, int32_t y, uint8_t* out, const uint8_t* cells) {
        const int32_t w = src.width(), h = src.height();
        const size_t bytes = 3 * static_cast<size_t>(w);
        if (y == 0) {
            columns.assign(bytes, 0);
            prefix.assign(bytes + 3, 0);
            for (int32_t yy = 0; yy <= std::min(h - 1, r); ++yy) {
                const uint8_t* s = src.row(yy);
                for (size_t i = 0; i < bytes; ++i)
                    columns[i] += s[i];
            }
        } else {
            if (y + r <= h - 1) {
                const uint8_t* s = src.row(y + r);
                for (size_t i = 0; i < bytes; ++i)
                    columns[i] += s[i];
            }
            if (y - r - 1 >= 0) {
                const uint8_t* s = src.row(y - r - 1);
                for (size_t i = 0; i < bytes; ++i)
                    columns[i] -= s[i];
            }
        }
        for (size_t i = 0; i < bytes; ++i)
            prefix[i + 3] = prefix[i] + columns[i];
        const int64_t rows = std::min(h - 1, y + r) - std::max(0, y - r) + 1;
        for (int32_t x = 0; x < w; ++x) {
            if (cells && !cells[x]) continue;
            const int32_t x0 = std::max(0, x - r), x1 = std::min(w - 1, x + r);
            const int64_t count = rows * (x1 - x0 + 1);
            for (size_t ch = 0; ch < 3; ++ch) {
                const int64_t sum
                    = prefix[3 * static_cast<size_t>(x1 + 1) + ch] - prefix[3 * static_cast<size_t>(x0) + ch];
                out[3 * static_cast<size_t>(x) + ch] = static_cast<uint8_t>(sum / count);
            }
        }
    });
}

// --- radial and tangential blur ---------------------------------------------------------------

// a - b, saturated: a centre near the ends of the long range must not overflow the offset.
int32_t offsetFrom(int32_t a, int32_t b)
{
    return static_cast<int32_t>(std::clamp<int64_t>(int64_t(a) - b, INT32_MIN, INT32_MAX));
}

template <bool Radial> bool polarBlur(TImageProcessor& p, int32_t cx, int32_t cy, int32_t r, bool selection)
{
    return neighbourhoodOp(p, selection, [&](const SourceView& src, int32_t x, int32_t y, uint8_t* out) {
        float rho = 0, theta = 0;
        CartesianToPolar(offsetFrom(x, cx), offsetFrom(cy, y), rho, theta);
        int32_t sum[3] = {0, 0, 0};
        int32_t count = 0;
        for (int32_t k = -r; k <= r; ++k) {
            int32_t u = 0, v = 0;
            if constexpr (Radial)
                PolarToCartesian(static_cast<float>(static_cast<long double>(rho) + k), theta, u, v);
            else
                PolarToCartesian(rho, static_cast<float>(static_cast<long double>(theta) + 0.005L * k), u, v);
            const int64_t sx = int64_t(cx) + u, sy = int64_t(cy) - v;
            if (sx < 0 || sy < 0 || sx >= src.width() || sy >= src.height()) continue;
            const uint8_t* s = src.at(static_cast<int32_t>(sx), static_cast<int32_t>(sy));
            sum[0] += s[0];
            sum[1] += s[1];
            sum[2] += s[2];
            ++count;
        }
        if (count == 0) return;
        for (size_t ch = 0; ch < 3; ++ch)
            out[ch] = static_cast<uint8_t>(sum[ch] / count);
    });
}

// --- maximum and minimum ----------------------------------------------------------------------

struct MaxOp {
    static constexpr uint8_t kStart = 0;
    static uint8_t pick(uint8_t a, uint8_t b) { return a > b ? a : b; }
};
struct MinOp {
    static constexpr uint8_t kStart = 255;
    static uint8_t pick(uint8_t a, uint8_t b) { return a < b ? a : b; }
};

// out[i] = extreme of in[i - w .. i + w] clipped to 0..n-1, for one channel (elements `stride`
// bytes apart). Blocks of 2w + 1 with running extremes from each end (van Herk / Gil-Werman):
// every padded window spans the tail of one block and the head of the next.
template <class Op>
void windowExtreme(const uint8_t* in, size_t stride, int32_t n, int32_t w, uint8_t* out, size_t outStride,
    std::vector<uint8_t>& head, std::vector<uint8_t>& tail)
{
    w = std::min(w, n - 1); // a wider window holds the same cells
    const size_t k = 2 * static_cast<size_t>(w) + 1;
    const size_t padded = static_cast<size_t>(n) + 2 * static_cast<size_t>(w);
    head.resize(padded);
    tail.resize(padded);
    auto value = [&](size_t i) -> uint8_t {
        const int64_t src = int64_t(i) - w;
        return src < 0 || src >= n ? Op::kStart : in[static_cast<size_t>(src) * stride];
    };
    for (size_t i = 0; i < padded; ++i)
        head[i] = i % k == 0 ? value(i) : Op::pick(head[i - 1], value(i));
    for (size_t i = padded; i-- > 0;)
        tail[i] = (i % k == k - 1 || i == padded - 1) ? value(i) : Op::pick(tail[i + 1], value(i));
    for (int32_t i = 0; i < n; ++i)
        out[static_cast<size_t>(i) * outStride]
            = Op::pick(tail[static_cast<size_t>(i)], head[static_cast<size_t>(i) + 2 * w]);
}

// Half-width of the circle of radius r at row offset dy: the largest dx with dx^2 + dy^2 <= r^2.
int32_t circleHalfWidth(int32_t r, int32_t dy)
{
    const int64_t rest = int64_t(r) * r - int64_t(dy) * dy;
    auto dx = static_cast<int32_t>(std::sqrt(static_cast<double>(rest)));
    while (int64_t(dx) * dx > rest)
        --dx;
    while (int64_t(dx + 1) * (dx + 1) <= rest)
        ++dx;
    return dx;
}

template <class Op> bool rankFilter(TImageProcessor& p, TxBlockShape shape, int32_t r, bool selection)
{
    std::vector<uint8_t> head, tail, result, line;
    return sourceRowsOp(p, selection, [&](const SourceView& src, int32_t y, uint8_t* out, const uint8_t* cells) {
        const int32_t w = src.width(), h = src.height();
        const size_t bytes = 3 * static_cast<size_t>(w);
        if (shape == TxBlockShape::bsCircle) {
            // The circle is a stack of rows of known half-widths: the extreme of the row extremes.
            result.assign(bytes, Op::kStart);
            line.resize(bytes);
            for (int32_t dy = -r; dy <= r; ++dy) {
                const int32_t yy = y + dy;
                if (yy < 0 || yy >= h) continue;
                const int32_t half = circleHalfWidth(r, dy);
                for (size_t ch = 0; ch < 3; ++ch)
                    windowExtreme<Op>(src.row(yy) + ch, 3, w, half, line.data() + ch, 3, head, tail);
                for (size_t i = 0; i < bytes; ++i)
                    result[i] = Op::pick(result[i], line[i]);
            }
        } else {
            // The square is separable: the extremes along the rows once for the whole grid, then
            // along the columns of that.
            if (y == 0) {
                line.resize(bytes * static_cast<size_t>(h));
                for (int32_t yy = 0; yy < h; ++yy)
                    for (size_t ch = 0; ch < 3; ++ch)
                        windowExtreme<Op>(src.row(yy) + ch, 3, w, r, line.data() + bytes * static_cast<size_t>(yy) + ch,
                            3, head, tail);
                result.resize(bytes * static_cast<size_t>(h));
                for (size_t i = 0; i < bytes; ++i)
                    windowExtreme<Op>(line.data() + i, bytes, h, r, result.data() + i, bytes, head, tail);
            }
        }
        const uint8_t* res
            = shape == TxBlockShape::bsCircle ? result.data() : result.data() + bytes * static_cast<size_t>(y);
        for (int32_t x = 0; x < w; ++x)
            if (!cells || cells[x]) copyPixel(out + 3 * static_cast<size_t>(x), res + 3 * static_cast<size_t>(x));
    });
}

// --- oil painting -----------------------------------------------------------------------------

bool oilPainting(TImageProcessor& p, int32_t r, bool selection)
{
    // Three histograms of the window slide along the row: a column of the window leaves on one
    // side and enters on the other.
    std::array<std::array<int32_t, 256>, 3> hist {};
    return sourceRowsOp(p, selection, [&](const SourceView& src, int32_t y, uint8_t* out, const uint8_t* cells) {
        const int32_t w = src.width(), h = src.height();
        const int32_t y0 = std::max(0, y - r), y1 = std::min(h - 1, y + r);
        auto column = [&](int32_t x, int32_t delta) {
            for (int32_t yy = y0; yy <= y1; ++yy) {
                const uint8_t* s = src.at(x, yy);
                hist[0][s[0]] += delta;
                hist[1][s[1]] += delta;
                hist[2][s[2]] += delta;
            }
        };
        for (auto& h3 : hist)
            h3.fill(0);
        for (int32_t x = 0; x <= std::min(w - 1, r); ++x)
            column(x, 1);
        for (int32_t x = 0; x < w; ++x) {
            if (!cells || cells[x]) {
                for (size_t ch = 0; ch < 3; ++ch) {
                    const auto& counts = hist[ch];
                    int32_t best = 0;
                    for (int32_t v = 1; v < 256; ++v)
                        if (counts[static_cast<size_t>(v)] > counts[static_cast<size_t>(best)]) best = v;
                    out[3 * static_cast<size_t>(x) + ch] = static_cast<uint8_t>(best);
                }
            }
            if (x - r >= 0) column(x - r, -1);
            if (x + r + 1 < w) column(x + r + 1, 1);
        }
    });
}

} // namespace

bool Blur(TImageProcessor& p, int32_t amount, bool selection)
{
    return boxBlur(p, ClampInt(1, 100, amount), selection);
}

bool BlurRadial(TImageProcessor& p, int32_t cx, int32_t cy, int32_t amount, bool selection)
{
    return polarBlur<true>(p, cx, cy, ClampInt(1, 100, amount), selection);
}

bool BlurTangential(TImageProcessor& p, int32_t cx, int32_t cy, int32_t amount, bool selection)
{
    return polarBlur<false>(p, cx, cy, ClampInt(1, 100, amount), selection);
}

bool BlurGradient(TImageProcessor& p, int32_t cx, int32_t cy, int32_t amount, bool Reverse)
{
    const int32_t a = ClampInt(1, 100, amount);
    // The source copy is made and released but not read: each window reads the grid as it is
    // being rewritten, so pixels done above and to the left feed the later ones.
    return sourceGridOp(p, [&](const SourceView&) {
        const int32_t w = p.width(), h = p.height();
        const long double far = p.FarthestCornerDistance(cx, cy);
        for (int32_t y = 0; y < h; ++y) {
            p.DoProgress(y, h);
            for (int32_t x = 0; x < w; ++x) {
                const long double dx = static_cast<long double>(x) - cx, dy = static_cast<long double>(y) - cy;
                const long double d = std::sqrt(dy * dy + dx * dx);
                const long double radius = Reverse ? (1 - d / far) * a : a * d / far;
                // A pixel is never farther than the farthest corner, so the radius is >= 0 up to
                // the rounding of that distance; a negative one would leave an empty window.
                const int32_t g = std::max(0, RoundHalfEven(static_cast<double>(radius)));
                const int32_t x0 = std::max(0, x - g), x1 = std::min(w - 1, x + g);
                const int32_t y0 = std::max(0, y - g), y1 = std::min(h - 1, y + g);
                int64_t sum[3] = {0, 0, 0};
                for (int32_t yy = y0; yy <= y1; ++yy) {
                    const uint8_t* s = p.pixel(x0, yy);
                    for (int32_t xx = x0; xx <= x1; ++xx, s += 3) {
                        sum[0] += s[0];
                        sum[1] += s[1];
                        sum[2] += s[2];
                    }
                }
                const int64_t count = int64_t(x1 - x0 + 1) * (y1 - y0 + 1);
                uint8_t* out = p.pixel(x, y);
                for (size_t ch = 0; ch < 3; ++ch)
                    out[ch] = static_cast<uint8_t>(sum[ch] / count);
            }
        }
        return true;
    });
}

bool Maximum(TImageProcessor& p, TxBlockShape blockshape, int32_t blocksize, bool selection)
{
    return rankFilter<MaxOp>(p, blockshape, ClampInt(1, 100, blocksize), selection);
}

bool Minimum(TImageProcessor& p, TxBlockShape blockshape, int32_t blocksize, bool selection)
{
    return rankFilter<MinOp>(p, blockshape, ClampInt(1, 100, blocksize), selection);
}

bool OilPainting(TImageProcessor& p, int32_t blocksize, bool selection)
{
    return oilPainting(p, ClampInt(1, 100, blocksize), selection);
}

bool Mosaic(TImageProcessor& p, int32_t cellWidth, int32_t cellHeight, bool selection)
{
    int32_t cw = 0, ch = 0;
    // The limits come from the picture just loaded; on a 1-pixel side they are 0 and the cell
    // size with them, which fails.
    const auto cellsFit = [&] {
        cw = ClampInt(1, p.width() / 2, cellWidth);
        ch = ClampInt(1, p.height() / 2, cellHeight);
        return cw > 0 && ch > 0;
    };
    return sourceGridOp(p, cellsFit, [&](const SourceView& src) {
        const int32_t w = p.width(), h = p.height();
        for (int32_t y = 0; y < h; ++y) {
            p.DoProgress(y, h);
            const int32_t sy = ch * (y / ch) + ch / 2;
            uint8_t* out = p.row(y);
            const uint8_t* cells = p.selection().row(y);
            for (int32_t x = 0; x < w; ++x) {
                if (selection && !cells[x]) continue;
                const int32_t sx = cw * (x / cw) + cw / 2;
                if (src.inGrid(sx, sy)) copyPixel(out + 3 * static_cast<size_t>(x), src.at(sx, sy));
            }
        }
        return true;
    });
}

bool MosaicConcentric(TImageProcessor& p, int32_t cx, int32_t cy, int32_t size)
{
    const int32_t s = ClampInt(2, 100, size);
    return neighbourhoodOp(p, false, [&](const SourceView& src, int32_t x, int32_t y, uint8_t* out) {
        float rho = 0, theta = 0;
        CartesianToPolar(offsetFrom(x, cx), offsetFrom(cy, y), rho, theta);
        const long double ring = std::trunc(static_cast<long double>(rho) / s) * s;
        int32_t u = 0, v = 0;
        PolarToCartesian(static_cast<float>(ring), theta, u, v);
        const int64_t sx = int64_t(cx) + u, sy = int64_t(cy) - v;
        if (sx < 0 || sy < 0 || sx >= src.width() || sy >= src.height()) return;
        copyPixel(out, src.at(static_cast<int32_t>(sx), static_cast<int32_t>(sy)));
    });
}

bool Emboss(
    TImageProcessor& p, TxEmbossDirection direction, int32_t amount, int32_t bias, bool monochrome, bool selection)
{
    const int32_t a = ClampInt(1, 10, amount);
    const int32_t b = ClampByte(bias);
    int32_t dx = 0, dy = 0;
    switch (direction) {
    case TxEmbossDirection::edNorth:
        dy = a;
        break;
    case TxEmbossDirection::edNorthEast:
        dx = a, dy = a;
        break;
    case TxEmbossDirection::edEast:
        dx = a;
        break;
    case TxEmbossDirection::edSouthEast:
        dx = a, dy = -a;
        break;
    case TxEmbossDirection::edSouth:
        dy = -a;
        break;
    case TxEmbossDirection::edSouthWest:
        dx = -a, dy = -a;
        break;
    case TxEmbossDirection::edWest:
        dx = -a;
        break;
    case TxEmbossDirection::edNorthWest:
        dx = -a, dy = a;
        break;
    }
    auto grey = [](const uint8_t* px) {
        return FloatToByte(static_cast<float>(0.299L * px[2] + 0.587L * px[1] + 0.114L * px[0]));
    };
    return neighbourhoodOp(p, selection, [&](const SourceView& src, int32_t x, int32_t y, uint8_t* out) {
        const uint8_t* self = src.at(x, y);
        const uint8_t* n = src.edge<Edge::Clamp>(x + dx, y + dy);
        if (monochrome) {
            const uint8_t v = ClampByte(b + grey(self) - grey(n));
            out[0] = out[1] = out[2] = v;
        } else {
            for (size_t ch = 0; ch < 3; ++ch)
                out[ch] = ClampByte(b + self[ch] - n[ch]);
        }
    });
}

bool Wind(TImageProcessor& p, int32_t amount, float direction, bool selection)
{
    if (!std::isfinite(direction)) return false;
    const int32_t a = ClampInt(1, 100, amount);
    const int32_t degrees = ClampRound(direction, 360.0f, -360.0f);
    const long double radians = degrees * 0.017453292519943295769L;
    const auto cs = static_cast<float>(std::cos(radians));
    const auto sn = static_cast<float>(std::sin(radians));
    // The sample offsets are the same for every pixel.
    std::vector<std::array<int32_t, 2>> steps;
    for (int32_t g = 0; g <= a; ++g)
        steps.push_back({-RoundHalfEven(static_cast<double>(g) * cs), RoundHalfEven(static_cast<double>(g) * sn)});
    return neighbourhoodOp(p, selection, [&](const SourceView& src, int32_t x, int32_t y, uint8_t* out) {
        int32_t sum[3] = {0, 0, 0};
        int32_t count = 1;
        for (const auto& s : steps) {
            const int32_t sx = x + s[0], sy = y + s[1];
            if (!src.inGrid(sx, sy)) continue;
            const uint8_t* px = src.at(sx, sy);
            sum[0] += px[0];
            sum[1] += px[1];
            sum[2] += px[2];
            ++count;
        }
        const uint8_t* self = src.at(x, y);
        for (size_t ch = 0; ch < 3; ++ch)
            out[ch] = std::max(self[ch], static_cast<uint8_t>(sum[ch] / count));
    });
}

} // namespace mirovex
