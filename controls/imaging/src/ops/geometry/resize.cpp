// Resizing: the nearest pixel, or the 5 x 5 weighing with one of the resampling kernels.
#include "engine/helpers.h"
#include "engine/vector_level.h"
#include "ops/geometry/frame.h"
#include "ops/geometry/geometry_ops.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <type_traits>
#include <vector>

#include <immintrin.h>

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
/// Four pixels side by side.
typedef float Pixel16 __attribute__((vector_size(64)));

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
            m_convert(m_src.row(y), m_width, line);
            m_tags[slot] = y;
        }
        return line;
    }

private:
    using Convert = void (*)(const uint8_t*, size_t, Pixel4*);
    static Convert converter() { return vectorLevel() >= VectorLevel::Avx2 ? convertAvx2 : convertBase; }
    static void convertBase(const uint8_t* s, size_t width, Pixel4* line)
    {
        for (size_t x = 0; x < width; ++x, s += 3)
            line[x] = Pixel4 {float(s[0]), float(s[1]), float(s[2]), 0.0f};
    }
    /// Four pixels at a time from one 16-byte load, as long as the row holds all 16 bytes.
    __attribute__((target("avx2"))) static void convertAvx2(const uint8_t* s, size_t width, Pixel4* line)
    {
        const __m128i spread = _mm_setr_epi8(0, 1, 2, -1, 3, 4, 5, -1, 6, 7, 8, -1, 9, 10, 11, -1);
        size_t x = 0;
        for (; 3 * x + 16 <= 3 * width; x += 4) {
            const __m128i bytes
                = _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(s + 3 * x)), spread);
            const __m256 low = _mm256_cvtepi32_ps(_mm256_cvtepu8_epi32(bytes));
            const __m256 high = _mm256_cvtepi32_ps(_mm256_cvtepu8_epi32(_mm_srli_si128(bytes, 8)));
            std::memcpy(&line[x], &low, sizeof low);
            std::memcpy(&line[x + 2], &high, sizeof high);
        }
        convertBase(s + 3 * x, width - x, line + x);
    }

    const Convert m_convert = converter();
    static constexpr size_t kSlots = 8;
    const SourceView& m_src;
    size_t m_width;
    std::vector<Pixel4> m_rows;
    std::array<int32_t, kSlots> m_tags {};
};

/// The column taps of every output column, tap by tap ([tap][column]), each column's taps padded
/// to the same count with zero weights, and the columns to a multiple of four. A zero weight adds
/// +0 to a sum that is never negative (no kernel weight and no channel is), which leaves it as it
/// was, so the padded sums are the unpadded ones bit for bit.
struct ColumnTaps {
    int32_t count = 0; // taps per column
    size_t stride = 0; // columns, padded
    std::vector<int32_t> index;
    std::vector<Pixel4> weight; // the weight in every lane
};

ColumnTaps columnTaps(const std::vector<Taps>& columns)
{
    ColumnTaps t;
    for (const Taps& c : columns)
        t.count = std::max(t.count, c.count);
    t.count = std::max(t.count, 1);
    t.stride = (columns.size() + 3) & ~size_t(3);
    t.index.assign(static_cast<size_t>(t.count) * t.stride, 0);
    t.weight.assign(static_cast<size_t>(t.count) * t.stride, Pixel4 {0.0f, 0.0f, 0.0f, 0.0f});
    for (size_t x = 0; x < columns.size(); ++x) {
        const Taps& c = columns[x];
        for (int32_t l = 0; l < t.count; ++l) {
            const size_t at = static_cast<size_t>(l) * t.stride + x;
            // A padding tap reads the column's first source pixel (any pixel would do).
            t.index[at] = l < c.count ? c.index[l] : c.index[0];
            const float w = l < c.count ? c.weight[l] : 0.0f;
            t.weight[at] = Pixel4 {w, w, w, w};
        }
    }
    return t;
}

/// The weighed sums of one output row, four columns at a time: for each row tap k (in order) and
/// each column tap l (in order), sum += (rowWeight[k] x columnWeight[l]) x pixel, in single
/// precision, every lane the same steps as one pixel summed alone.
template <int32_t Count>
[[gnu::always_inline]] inline void weighRowBody(
    const Pixel4* const* lines, const float* rowWeight, int32_t rows, const ColumnTaps& taps, Pixel4* sums)
{
    static_assert(Count >= 1 && Count <= 5);
    for (size_t x = 0; x < taps.stride; x += 4) {
        Pixel16 sum = {};
        for (int32_t k = 0; k < rows; ++k) {
            const Pixel4* line = lines[k];
            const float r = rowWeight[k];
            const Pixel16 rw = {r, r, r, r, r, r, r, r, r, r, r, r, r, r, r, r};
            for (int32_t l = 0; l < Count; ++l) {
                const size_t at = static_cast<size_t>(l) * taps.stride + x;
                Pixel16 cw;
                std::memcpy(&cw, &taps.weight[at], sizeof cw);
                const int32_t* index = &taps.index[at];
                const auto low = __builtin_shufflevector(line[index[0]], line[index[1]], 0, 1, 2, 3, 4, 5, 6, 7);
                const auto high = __builtin_shufflevector(line[index[2]], line[index[3]], 0, 1, 2, 3, 4, 5, 6, 7);
                const Pixel16 px
                    = __builtin_shufflevector(low, high, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
                sum += (rw * cw) * px;
            }
        }
        std::memcpy(&sums[x], &sum, sizeof sum);
    }
}

template <class Body> [[gnu::always_inline]] inline void byCount(int32_t count, Body&& body)
{
    switch (count) {
    case 1:
        body(std::integral_constant<int32_t, 1>());
        break;
    case 2:
        body(std::integral_constant<int32_t, 2>());
        break;
    case 3:
        body(std::integral_constant<int32_t, 3>());
        break;
    case 4:
        body(std::integral_constant<int32_t, 4>());
        break;
    default:
        body(std::integral_constant<int32_t, 5>());
        break;
    }
}

void weighRowBase(
    const Pixel4* const* lines, const float* rowWeight, int32_t rows, const ColumnTaps& taps, Pixel4* sums)
{
    byCount(taps.count, [&](auto n) { weighRowBody<decltype(n)::value>(lines, rowWeight, rows, taps, sums); });
}

// The same steps on wider registers; the arithmetic of each lane is the same IEEE single.
__attribute__((target("avx2"))) void weighRowAvx2(
    const Pixel4* const* lines, const float* rowWeight, int32_t rows, const ColumnTaps& taps, Pixel4* sums)
{
    byCount(taps.count, [&](auto n) { weighRowBody<decltype(n)::value>(lines, rowWeight, rows, taps, sums); });
}

__attribute__((target("avx512f"))) void weighRowAvx512(
    const Pixel4* const* lines, const float* rowWeight, int32_t rows, const ColumnTaps& taps, Pixel4* sums)
{
    byCount(taps.count, [&](auto n) { weighRowBody<decltype(n)::value>(lines, rowWeight, rows, taps, sums); });
}

using WeighRow = void (*)(const Pixel4* const*, const float*, int32_t, const ColumnTaps&, Pixel4*);

WeighRow weighRow()
{
    switch (vectorLevel()) {
    case VectorLevel::Avx512:
        return weighRowAvx512;
    case VectorLevel::Avx2:
        return weighRowAvx2;
    default:
        return weighRowBase;
    }
}

/// FloatToByte of the three channels of `count` sums into pixels, four at a time: the sum
/// rounded half to even (the default rounding mode, as NearestEven), 255 above 255, 0 below
/// 0.000001 and for NaN.
void sumsToBytes(const Pixel4* sums, int32_t count, uint8_t* out)
{
    const __m128 high = _mm_set1_ps(255.0f), low = _mm_set1_ps(1e-6f);
    const __m128i top = _mm_set1_epi32(255);
    for (int32_t x = 0; x < count; x += 4) {
        __m128i v[4];
        for (int32_t i = 0; i < 4; ++i) {
            __m128 f;
            std::memcpy(&f, &sums[x + i], sizeof f);
            const __m128i over = _mm_castps_si128(_mm_cmpgt_ps(f, high));
            const __m128i fine = _mm_castps_si128(_mm_cmpge_ps(f, low)); // false for NaN
            const __m128i rounded = _mm_cvtps_epi32(_mm_min_ps(f, high));
            v[i] = _mm_and_si128(_mm_or_si128(_mm_andnot_si128(over, rounded), _mm_and_si128(over, top)), fine);
        }
        const __m128i bytes = _mm_packus_epi16(_mm_packs_epi32(v[0], v[1]), _mm_packs_epi32(v[2], v[3]));
        alignas(16) uint8_t b[16];
        _mm_store_si128(reinterpret_cast<__m128i*>(b), bytes);
        const int32_t n = std::min(4, count - x);
        for (int32_t i = 0; i < n; ++i, out += 3) {
            out[0] = b[4 * i];
            out[1] = b[4 * i + 1];
            out[2] = b[4 * i + 2];
        }
    }
}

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
        p.NewGrid(newWidth, newHeight);

        if (filter == TxResamplingFilter::rfNone) {
            for (int32_t y = 0; y < newHeight; ++y) {
                p.DoProgress(y, newHeight);
                const Taps row = tapsAt(y, fy, h, filter, true);
                uint8_t* out = p.row(y);
                const uint8_t* line = src.row(std::clamp(row.nearest, 0, h - 1));
                for (int32_t x = 0; x < newWidth; ++x, out += 3)
                    copyPixel(out, line + 3 * static_cast<size_t>(std::clamp(columns[size_t(x)].nearest, 0, w - 1)));
            }
            return true;
        }

        // Rows outer, columns inner, summed in single precision as the weights come; the three
        // channels side by side take the same steps each.
        const WeighRow weigh = weighRow();
        const ColumnTaps taps = columnTaps(columns);
        std::vector<Pixel4> sums(taps.stride);
        for (int32_t y = 0; y < newHeight; ++y) {
            p.DoProgress(y, newHeight);
            const Taps row = tapsAt(y, fy, h, filter, true);
            const Pixel4* lines[5];
            for (int32_t k = 0; k < row.count; ++k)
                lines[k] = floats.row(row.index[k]);
            weigh(lines, row.weight, row.count, taps, sums.data());
            sumsToBytes(sums.data(), newWidth, p.row(y));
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
