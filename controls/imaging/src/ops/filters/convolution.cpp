// The 3x3 convolution and the filters that are one fixed kernel of it.
#include "engine/helpers.h"
#include "ops/filters/filter_ops.h"
#include "ops/filters/frame.h"
#include "ops/filters/kernel_rounding.h"

#include <array>
#include <cmath>
#include <utility>
#include <vector>

namespace mirovex {

namespace {

using filters::sourceRowsOp;

struct Kernel {
    std::array<int8_t, 9> c; // row by row, top row first
    int8_t divisor;
};

constexpr Kernel kEnhanceEdge {{0, -1, 0, -1, 5, -1, 0, -1, 0}, 1};
constexpr Kernel kSharpen {{-1, -1, -1, -1, 16, -1, -1, -1, -1}, 8};
constexpr Kernel kAntialias {{1, 1, 1, 1, 1, 1, 1, 1, 1}, 9};
constexpr Kernel kSoftenLess {{0, 1, 0, 1, 2, 1, 0, 1, 0}, 6};
constexpr Kernel kSoftenMore {{2, 2, 2, 2, 0, 2, 2, 2, 2}, 16};

constexpr Kernel kHighPass[] = {
    {{-1, -1, -1, -1, 9, -1, -1, -1, -1}, 1}, // hp1
    kEnhanceEdge, // hp2
    {{1, -2, 1, -2, 5, -2, 1, -2, 1}, 1}, // hp3
};

constexpr Kernel kLowPass[] = {
    {{1, 2, 1, 2, 4, 2, 1, 2, 1}, 16}, // lp1
    kAntialias, // lp2
    {{1, 1, 1, 1, 2, 1, 1, 1, 1}, 10}, // lp3
    {{1, 1, 1, 1, 4, 1, 1, 1, 1}, 12}, // lp4
    {{1, 1, 1, 1, 12, 1, 1, 1, 1}, 20}, // lp5
};

constexpr Kernel kColorEmboss[] = {
    {{-1, -1, -1, 0, 1, 0, 1, 1, 1}, 1}, // edNorth
    {{0, -1, -1, 1, 1, -1, 1, 1, 0}, 1}, // edNorthEast
    {{1, 0, -1, 1, 1, -1, 1, 0, -1}, 1}, // edEast
    {{1, 1, 0, 1, 1, -1, 0, -1, -1}, 1}, // edSouthEast
    {{1, 1, 1, 0, 1, 0, -1, -1, -1}, 1}, // edSouth
    {{0, 1, 1, -1, 1, 1, -1, -1, 0}, 1}, // edSouthWest
    {{-1, 0, 1, -1, 1, 1, -1, 0, 1}, 1}, // edWest
    {{-1, -1, 0, -1, 1, 1, 0, 1, 1}, 1}, // edNorthWest
};

constexpr Kernel kSpecial[] = {
    {{-1, 1, 1, -1, -2, 1, -1, 1, 1}, 1}, // sfGradientE
    {{1, 1, 1, 1, -2, 1, -1, -1, -1}, 1}, // sfGradientN
    {{-1, -1, -1, 1, -2, 1, 1, 1, 1}, 1}, // sfGradientS
    {{1, 1, -1, 1, -2, -1, 1, 1, -1}, 1}, // sfGradientW
    {{0, -1, 0, -1, 4, -1, 0, -1, 0}, 1}, // sfLaplace1
    {{-1, -1, -1, -1, 8, -1, -1, -1, -1}, 1}, // sfLaplace2
    {{1, -2, 1, -2, 4, -2, 1, -2, 1}, 1}, // sfLaplace3
    {{-1, 0, -1, 0, 4, 0, -1, 0, -1}, 1}, // sfLaplaceDiagonal
    {{0, -1, 0, 0, 2, 0, 0, -1, 0}, 1}, // sfLaplaceHorizontal
    {{0, 0, 0, -1, 2, -1, 0, 0, 0}, 1}, // sfLaplaceVertical
    {{-1, -1, -1, 0, 0, 0, 1, 1, 1}, 1}, // sfPrewittHorizontal
    {{1, 0, -1, 1, 0, -1, 1, 0, -1}, 1}, // sfPrewittVertical
    {{-1, 0, 0, 0, 1, 0, 0, 0, 0}, 1}, // sfShiftAndDifferenceDiagonal
    {{0, -1, 0, 0, 1, 0, 0, 0, 0}, 1}, // sfShiftAndDifferenceHorizontal
    {{0, 0, 0, -1, 1, 0, 0, 0, 0}, 1}, // sfShiftAndDifferenceVertical
    {{1, 2, 1, 0, 0, 0, -1, -2, -1}, 1}, // sfSobelHorizontal
    {{1, 0, -1, 2, 0, -2, 1, 0, -1}, 1}, // sfSobelVertical
};

// Integer kernels whose weighted sums span at most this many values get a lookup table from the
// sum to the byte; a table entry is computed exactly as the per-pixel form would be.
constexpr int64_t kMaxTableSpan = int64_t(1) << 22;
constexpr float kMaxIntegerTap = 65536.0f;

// The byte of one channel from its weighted sum, in extended precision as the per-pixel form.
uint8_t convolvedByte(long double sum, float divisor, int32_t bias)
{
    const long double value = sum / static_cast<long double>(divisor) + static_cast<long double>(bias);
    return FloatToByte(static_cast<float>(value));
}

// The three source rows the kernel reads for row y, mirrored at the top and bottom.
struct Taps {
    const uint8_t* rows[3];
};

Taps tapsFor(const SourceView& src, int32_t y)
{
    return {{src.row(SourceView::fold<Edge::Mirror>(y - 1, src.height())), src.row(y),
        src.row(SourceView::fold<Edge::Mirror>(y + 1, src.height()))}};
}

// Sums of an integer kernel over the interior bytes [3, end) of a row, taps a (above), b, c
// (below). Built for AVX2 as well, picked at load time where the processor has it.
template <class Acc>
inline void interiorSums(const uint8_t* a, const uint8_t* b, const uint8_t* c, size_t end, const Acc* k, Acc* sum)
{
    const Acc k0 = k[0], k1 = k[1], k2 = k[2], k3 = k[3], k4 = k[4], k5 = k[5], k6 = k[6], k7 = k[7], k8 = k[8];
    for (size_t i = 3; i < end; ++i) {
        sum[i] = Acc(k0 * a[i - 3] + k1 * a[i] + k2 * a[i + 3] + k3 * b[i - 3] + k4 * b[i] + k5 * b[i + 3]
            + k6 * c[i - 3] + k7 * c[i] + k8 * c[i + 3]);
    }
}

#if defined(__x86_64__) && !defined(__SANITIZE_ADDRESS__)
#define MIROVEX_WIDE_VARIANTS __attribute__((target_clones("avx2", "default")))
#else
#define MIROVEX_WIDE_VARIANTS
#endif

MIROVEX_WIDE_VARIANTS
void interiorSums16(const uint8_t* a, const uint8_t* b, const uint8_t* c, size_t end, const int16_t* k, int16_t* sum)
{
    interiorSums<int16_t>(a, b, c, end, k, sum);
}

MIROVEX_WIDE_VARIANTS
void interiorSums32(const uint8_t* a, const uint8_t* b, const uint8_t* c, size_t end, const int32_t* k, int32_t* sum)
{
    interiorSums<int32_t>(a, b, c, end, k, sum);
}

// Sums of the integer kernel k for every byte of row y. Acc is int16_t when every sum fits, so
// the interior loop runs eight (sixteen) lanes wide.
template <class Acc> void integerRowSums(const SourceView& src, int32_t y, const std::array<int32_t, 9>& k, Acc* sum)
{
    const Taps t = tapsFor(src, y);
    const int32_t w = src.width();
    const uint8_t* a = t.rows[0];
    const uint8_t* b = t.rows[1];
    const uint8_t* c = t.rows[2];
    const size_t end = 3 * static_cast<size_t>(w > 1 ? w - 1 : 1);
    std::array<Acc, 9> narrow {};
    for (size_t i = 0; i < 9; ++i)
        narrow[i] = static_cast<Acc>(k[i]);
    if constexpr (sizeof(Acc) == 2)
        interiorSums16(a, b, c, end, narrow.data(), sum);
    else
        interiorSums32(a, b, c, end, narrow.data(), sum);
    // The border pixels with the edge rule.
    for (int32_t x : {0, w - 1}) {
        const size_t l = 3 * static_cast<size_t>(SourceView::fold<Edge::Mirror>(x - 1, w));
        const size_t m = 3 * static_cast<size_t>(x);
        const size_t r = 3 * static_cast<size_t>(SourceView::fold<Edge::Mirror>(x + 1, w));
        for (size_t ch = 0; ch < 3; ++ch) {
            sum[m + ch] = Acc(k[0] * a[l + ch] + k[1] * a[m + ch] + k[2] * a[r + ch] + k[3] * b[l + ch]
                + k[4] * b[m + ch] + k[5] * b[r + ch] + k[6] * c[l + ch] + k[7] * c[m + ch] + k[8] * c[r + ch]);
        }
    }
}

template <class Acc>
bool integerConvolution(
    TImageProcessor& p, const std::array<int32_t, 9>& k, int32_t lowest, std::vector<uint8_t> table, bool selection)
{
    std::vector<Acc> sums;
    return sourceRowsOp(p, selection, [&](const SourceView& src, int32_t y, uint8_t* out, const uint8_t* cells) {
        const size_t bytes = 3 * static_cast<size_t>(src.width());
        if (sums.size() != bytes) sums.assign(bytes, 0);
        integerRowSums<Acc>(src, y, k, sums.data());
        const uint8_t* lut = table.data();
        const int32_t shift = -lowest;
        if (!cells) {
            for (size_t i = 0; i < bytes; ++i)
                out[i] = lut[sums[i] + shift];
            return;
        }
        for (int32_t x = 0; x < src.width(); ++x) {
            if (!cells[x]) continue;
            const size_t i = 3 * static_cast<size_t>(x);
            out[i] = lut[sums[i] + shift];
            out[i + 1] = lut[sums[i + 1] + shift];
            out[i + 2] = lut[sums[i + 2] + shift];
        }
    });
}

// The per-pixel form, for kernels with fractional or very large taps.
bool realConvolution(TImageProcessor& p, const std::array<float, 9>& c, float divisor, int32_t bias, bool selection)
{
    return sourceRowsOp(p, selection, [&](const SourceView& src, int32_t y, uint8_t* out, const uint8_t* cells) {
        const Taps t = tapsFor(src, y);
        const int32_t w = src.width();
        for (int32_t x = 0; x < w; ++x) {
            if (cells && !cells[x]) continue;
            const size_t cols[3] = {3 * static_cast<size_t>(SourceView::fold<Edge::Mirror>(x - 1, w)),
                3 * static_cast<size_t>(x), 3 * static_cast<size_t>(SourceView::fold<Edge::Mirror>(x + 1, w))};
            for (size_t ch = 0; ch < 3; ++ch) {
                long double sum = 0;
                for (size_t r = 0; r < 3; ++r)
                    for (size_t col = 0; col < 3; ++col)
                        sum += static_cast<long double>(c[3 * r + col]) * t.rows[r][cols[col] + ch];
                out[3 * static_cast<size_t>(x) + ch] = convolvedByte(sum, divisor, bias);
            }
        }
    });
}

bool convolve(TImageProcessor& p, const std::array<float, 9>& c, float divisor, int32_t bias, bool selection)
{
    if (!std::isfinite(divisor)) return false;
    for (float v : c)
        if (!std::isfinite(v)) return false;
    if (std::fabs(static_cast<long double>(divisor)) <= 0.000001L) return false;

    bool integral = true;
    std::array<int32_t, 9> k {};
    int64_t positive = 0, negative = 0;
    for (size_t i = 0; i < 9 && integral; ++i) {
        integral = std::trunc(c[i]) == c[i] && std::fabs(c[i]) <= kMaxIntegerTap;
        if (!integral) break;
        k[i] = static_cast<int32_t>(c[i]);
        (k[i] > 0 ? positive : negative) += k[i];
    }
    const int64_t lowest = 255 * negative, highest = 255 * positive;
    if (!integral || highest - lowest + 1 > kMaxTableSpan) return realConvolution(p, c, divisor, bias, selection);

    // Every sum of an integer kernel over bytes is an exact integer in lowest..highest, so one
    // table entry per possible sum gives the byte the per-pixel form would give.
    std::vector<uint8_t> table(static_cast<size_t>(highest - lowest + 1));
    for (int64_t s = lowest; s <= highest; ++s)
        table[static_cast<size_t>(s - lowest)] = convolvedByte(static_cast<long double>(s), divisor, bias);
    if (lowest >= INT16_MIN && highest <= INT16_MAX)
        return integerConvolution<int16_t>(p, k, static_cast<int32_t>(lowest), std::move(table), selection);
    return integerConvolution<int32_t>(p, k, static_cast<int32_t>(lowest), std::move(table), selection);
}

// --- the fixed kernels -------------------------------------------------------------------------

constexpr int absoluteSum(const Kernel& k)
{
    int sum = 0;
    for (int8_t c : k.c)
        sum += c < 0 ? -c : c;
    return sum;
}

// One fixed kernel with its weights and divisor known to the compiler: zero taps vanish, unit
// taps are additions, and the rounding is integer (kernel_rounding.h), sixteen-bit wide.
template <Kernel K> bool fixedKernel(TImageProcessor& p, int32_t bias, bool selection)
{
    constexpr int D = K.divisor;
    // Every sum, biased and doubled for the rounding, fits sixteen bits.
    static_assert(2 * (255 * absoluteSum(K) + 255 * D) + D < 32768);
    constexpr int16_t k0 = K.c[0], k1 = K.c[1], k2 = K.c[2], k3 = K.c[3], k4 = K.c[4], k5 = K.c[5], k6 = K.c[6],
                      k7 = K.c[7], k8 = K.c[8];
    const auto biasShift = static_cast<int16_t>(bias * D);
    std::vector<uint8_t> line;
    return sourceRowsOp(p, selection, [&](const SourceView& src, int32_t y, uint8_t* out, const uint8_t* cells) {
        const int16_t shift = biasShift; // a local, not a capture the stores below might alias
        const Taps t = tapsFor(src, y);
        const int32_t w = src.width();
        const size_t bytes = 3 * static_cast<size_t>(w);
        uint8_t* dst = out;
        if (cells) {
            line.resize(bytes);
            dst = line.data();
        }
        const uint8_t* a = t.rows[0];
        const uint8_t* b = t.rows[1];
        const uint8_t* c = t.rows[2];
        const size_t end = 3 * static_cast<size_t>(w > 1 ? w - 1 : 1);
        for (size_t i = 3; i < end; ++i) {
            const auto s = static_cast<int16_t>(k0 * a[i - 3] + k1 * a[i] + k2 * a[i + 3] + k3 * b[i - 3] + k4 * b[i]
                + k5 * b[i + 3] + k6 * c[i - 3] + k7 * c[i] + k8 * c[i + 3] + shift);
            dst[i] = static_cast<uint8_t>(filters::roundedQuotient<D>(s));
        }
        for (int32_t x : {0, w - 1}) {
            const size_t l = 3 * static_cast<size_t>(SourceView::fold<Edge::Mirror>(x - 1, w));
            const size_t m = 3 * static_cast<size_t>(x);
            const size_t r = 3 * static_cast<size_t>(SourceView::fold<Edge::Mirror>(x + 1, w));
            for (size_t ch = 0; ch < 3; ++ch) {
                const auto s = static_cast<int16_t>(k0 * a[l + ch] + k1 * a[m + ch] + k2 * a[r + ch] + k3 * b[l + ch]
                    + k4 * b[m + ch] + k5 * b[r + ch] + k6 * c[l + ch] + k7 * c[m + ch] + k8 * c[r + ch] + shift);
                dst[m + ch] = static_cast<uint8_t>(filters::roundedQuotient<D>(s));
            }
        }
        if (!cells) return;
        for (int32_t x = 0; x < w; ++x)
            if (cells[x]) filters::copyPixel(out + 3 * static_cast<size_t>(x), dst + 3 * static_cast<size_t>(x));
    });
}

using KernelFn = bool (*)(TImageProcessor&, int32_t bias, bool selection);

template <const auto& Table, size_t... I> constexpr auto kernelFns(std::index_sequence<I...>)
{
    return std::array<KernelFn, sizeof...(I)> {&fixedKernel<Table[I]>...};
}

// The function of each row of a kernel table.
template <const auto& Table> constexpr auto kFns = kernelFns<Table>(std::make_index_sequence<std::size(Table)> {});

// The kernel of an enumeration value, or false when the value is outside the table.
template <const auto& Table, class Enum> bool runFrom(TImageProcessor& p, Enum value, int32_t bias, bool selection)
{
    const auto index = static_cast<size_t>(value);
    return index < kFns<Table>.size() && kFns<Table>[index](p, bias, selection);
}

} // namespace

bool Convolution3x3(TImageProcessor& p, float c11, float c12, float c13, float c21, float c22, float c23, float c31,
    float c32, float c33, float divisor, int32_t bias, bool selection)
{
    return convolve(p, {c11, c12, c13, c21, c22, c23, c31, c32, c33}, divisor, bias, selection);
}

bool Antialias(TImageProcessor& p, bool selection)
{
    return fixedKernel<kAntialias>(p, 0, selection);
}

bool EnhanceEdge(TImageProcessor& p, bool selection)
{
    return fixedKernel<kEnhanceEdge>(p, 0, selection);
}

bool Sharpen(TImageProcessor& p, bool selection)
{
    return fixedKernel<kSharpen>(p, 0, selection);
}

bool SoftenLess(TImageProcessor& p, bool selection)
{
    return fixedKernel<kSoftenLess>(p, 0, selection);
}

bool SoftenMore(TImageProcessor& p, bool selection)
{
    return fixedKernel<kSoftenMore>(p, 0, selection);
}

bool HighPass(TImageProcessor& p, TxHighPassVersion version, bool selection)
{
    return runFrom<kHighPass>(p, version, 0, selection);
}

bool LowPass(TImageProcessor& p, TxLowPassVersion version, bool selection)
{
    return runFrom<kLowPass>(p, version, 0, selection);
}

bool ColorEmboss(TImageProcessor& p, TxEmbossDirection direction, bool selection)
{
    return runFrom<kColorEmboss>(p, direction, 0, selection);
}

bool SpecialFilter(TImageProcessor& p, TxSpecialFilter filter, int32_t bias, bool selection)
{
    const int32_t b = ClampInt(0, 255, bias);
    return runFrom<kSpecial>(p, filter, b, selection);
}

} // namespace mirovex
