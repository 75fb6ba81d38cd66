// Resizing: the nearest pixel, or the 5 x 5 weighing with one of the resampling kernels.
#include "engine/helpers.h"
#include "ops/geometry/frame.h"
#include "ops/geometry/geometry_ops.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

namespace mirovex {

using geometry::copyPixel;

float ResampleKernel(TxResamplingFilter filter, float x)
{
    const float a = std::fabs(x);
    switch (filter) {
    case TxResamplingFilter::rfBox:
        return (x > -0.5f && x <= 0.5f) ? 1.0f : 0.0f;
    case TxResamplingFilter::rfBilinearNarrow:
        return a < 1.0f ? 1.0f - a : 0.0f;
    case TxResamplingFilter::rfBilinearWide:
        return a < 2.0f ? 0.5f - 0.25f * a : 0.0f;
    case TxResamplingFilter::rfBSpline:
        if (a < 1.0f) return a * a * a / 2.0f - x * x + 2.0f / 3.0f;
        if (a < 2.0f) {
            const float b = 2.0f - a;
            return b * b * b / 6.0f;
        }
        return 0.0f;
    case TxResamplingFilter::rfBell:
        if (a < 0.5f) return 0.75f - x * x;
        if (a < 1.5f) {
            const float b = a - 1.5f;
            return 0.5f * (b * b);
        }
        return 0.0f;
    case TxResamplingFilter::rfHermite:
        return a < 1.0f ? x * x * (2.0f * a - 3.0f) + 1.0f : 0.0f;
    case TxResamplingFilter::rfGaussian: {
        if (!(a < 2.0f)) return 0.0f;
        constexpr float s = 0.63661975f;
        return std::exp(-(x * x) / (2.0f * (s * s))) * 0.398942280401433f / s;
    }
    default:
        return 0.0f;
    }
}

namespace {

/// The source taps of one output column (or row): the pixel nearest to the source position and
/// the kernel's weights of the five around it, zero weights left out (they add nothing).
struct Taps {
    int32_t nearest = 0;
    int32_t count = 0;
    int32_t index[5] = {};
    float weight[5] = {};
};

/// Output position i of an axis scaled by `scale` from `size` source pixels. `rowAxis` puts the
/// tap offset first in the kernel's argument (k - frac for rows, frac - l for columns): the box
/// kernel is not symmetric at +-0.5.
Taps tapsAt(int32_t i, float scale, int32_t size, TxResamplingFilter filter, bool rowAxis)
{
    const float u = static_cast<float>(i) / scale;
    Taps t;
    t.nearest = RoundHalfEven(u);
    if (filter == TxResamplingFilter::rfNone) return t;
    const float frac = u - static_cast<float>(t.nearest);
    for (int32_t o = -2; o <= 2; ++o) {
        const float off = static_cast<float>(o);
        const float w = ResampleKernel(filter, rowAxis ? off - frac : frac - off);
        if (w == 0.0f) continue;
        t.index[t.count] = SourceView::fold<Edge::Mirror>(t.nearest + o, size);
        t.weight[t.count] = w;
        ++t.count;
    }
    return t;
}

/// Blue, green, red and an unused lane as singles.
typedef float Pixel4 __attribute__((vector_size(16)));

/// The source rows as singles, converted once each while the output rows move down the picture:
/// a few rows in slots by index (the taps of one output row span at most five).
class FloatRows {
public:
    explicit FloatRows(const SourceView& src)
        : m_src(src)
        , m_width(static_cast<size_t>(src.width()))
        , m_rows(kSlots * m_width)
    {
        m_tags.fill(-1);
    }

    const Pixel4* row(int32_t y)
    {
        const size_t slot = static_cast<size_t>(y) % kSlots;
        Pixel4* line = m_rows.data() + slot * m_width;
        if (m_tags[slot] != y) {
            const uint8_t* s = m_src.row(y);
            for (size_t x = 0; x < m_width; ++x, s += 3)
                line[x] = Pixel4 {float(s[0]), float(s[1]), float(s[2]), 0.0f};
            m_tags[slot] = y;
        }
        return line;
    }

private:
    static constexpr size_t kSlots = 8;
    const SourceView& m_src;
    size_t m_width;
    std::vector<Pixel4> m_rows;
    std::array<int32_t, kSlots> m_tags {};
};

float scaleOf(int32_t newSize, int32_t size)
{
    return newSize == 1 ? 1.0f / static_cast<float>(size)
                        : static_cast<float>(newSize - 1) / static_cast<float>(size - 1);
}

} // namespace

bool ResizePicture(TImageProcessor& p, int32_t newWidth, int32_t newHeight, TxResamplingFilter filter)
{
    return sourceGridOp(p, [&](const SourceView& src) {
        const int32_t w = src.width(), h = src.height();
        if (newWidth <= 0 || newHeight <= 0) return false;
        if (static_cast<uint8_t>(filter) > static_cast<uint8_t>(TxResamplingFilter::rfGaussian)) return false;
        // One source pixel has no spacing to scale by.
        if ((w == 1 && newWidth > 1) || (h == 1 && newHeight > 1)) return false;
        if (!geometry::createdSizeAllowed(newWidth, newHeight, w, h)) return false;
        const float fx = scaleOf(newWidth, w), fy = scaleOf(newHeight, h);

        FloatRows floats(src);
        std::vector<Taps> columns(static_cast<size_t>(newWidth));
        for (int32_t x = 0; x < newWidth; ++x)
            columns[static_cast<size_t>(x)] = tapsAt(x, fx, w, filter, false);
        p.SetGridSize(newWidth, newHeight);

        for (int32_t y = 0; y < newHeight; ++y) {
            p.DoProgress(y, newHeight);
            const Taps row = tapsAt(y, fy, h, filter, true);
            uint8_t* out = p.row(y);
            if (filter == TxResamplingFilter::rfNone) {
                const uint8_t* line = src.row(std::clamp(row.nearest, 0, h - 1));
                for (int32_t x = 0; x < newWidth; ++x, out += 3)
                    copyPixel(out, line + 3 * static_cast<size_t>(std::clamp(columns[size_t(x)].nearest, 0, w - 1)));
                continue;
            }
            const Pixel4* lines[5];
            for (int32_t k = 0; k < row.count; ++k)
                lines[k] = floats.row(row.index[k]);
            for (int32_t x = 0; x < newWidth; ++x, out += 3) {
                const Taps& col = columns[static_cast<size_t>(x)];
                // Rows outer, columns inner, summed in single precision as the weights come; the
                // three channels side by side take the same steps each.
                Pixel4 sum = {0.0f, 0.0f, 0.0f, 0.0f};
                for (int32_t k = 0; k < row.count; ++k) {
                    for (int32_t l = 0; l < col.count; ++l) {
                        const float weight = row.weight[k] * col.weight[l];
                        sum += Pixel4 {weight, weight, weight, weight} * lines[k][col.index[l]];
                    }
                }
                out[0] = FloatToByte(sum[0]);
                out[1] = FloatToByte(sum[1]);
                out[2] = FloatToByte(sum[2]);
            }
        }
        return true;
    });
}

bool Resample(TImageProcessor& p, TxResamplingFilter filter)
{
    p.LoadGrid();
    return ResizePicture(p, p.width(), p.height(), filter);
}

} // namespace mirovex
