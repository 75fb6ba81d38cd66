// The per-pixel effects of the filter family: noise, spray, melt, blobs, grid, texture, tone
// compression and de-interlacing.
#include "engine/helpers.h"
#include "engine/random.h"
#include "engine/vector_level.h"
#include "ops/filters/filter_ops.h"
#include "ops/filters/frame.h"

#include "imagelimits/image_limits.h"

#include <QImage>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace mirovex {

namespace {

using filters::copyPixel;

// The first index k0 in 1..r + 1 such that every luminance of lum[k0..r] is <= limit: how far
// the pixel at r + 1 rises. Scanning runs of equal luminance is the whole cost of a flat area, so
// sixteen at a time where the processor allows.
int32_t meltStop(const uint8_t* lum, int32_t r, uint8_t limit)
{
    int32_t k = r;
#if defined(__SSE2__)
    const __m128i lim = _mm_set1_epi8(static_cast<char>(limit));
    while (k - 15 >= 1) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(lum + k - 15));
        const __m128i notAbove = _mm_cmpeq_epi8(_mm_max_epu8(v, lim), lim);
        const auto above = static_cast<uint32_t>(~_mm_movemask_epi8(notAbove)) & 0xFFFFu;
        if (above) return k - 15 + (31 - __builtin_clz(above)) + 1;
        k -= 16;
    }
#endif
    while (k >= 1 && lum[k] <= limit)
        --k;
    return k + 1;
}

#if defined(__x86_64__)
// meltStop thirty-two at a time.
__attribute__((target("avx2"))) int32_t meltStopAvx2(const uint8_t* lum, int32_t r, uint8_t limit)
{
    int32_t k = r;
    const __m256i lim = _mm256_set1_epi8(static_cast<char>(limit));
    while (k - 31 >= 1) {
        const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(lum + k - 31));
        const __m256i notAbove = _mm256_cmpeq_epi8(_mm256_max_epu8(v, lim), lim);
        const auto above = ~static_cast<uint32_t>(_mm256_movemask_epi8(notAbove));
        if (above) return k - 31 + (31 - __builtin_clz(above)) + 1;
        k -= 32;
    }
    return meltStop(lum, k, limit);
}
#endif

// One walk: the pixel at r + 1 of a column (colours and luminances) rises past every pixel not
// brighter than itself, at most to row 1, and the run it passes moves one place down.
template <int32_t (*Stop)(const uint8_t*, int32_t, uint8_t)> void meltWalk(uint32_t* col, uint8_t* lum, int32_t r)
{
    const uint32_t moving = col[r + 1];
    const uint8_t movingLum = lum[r + 1];
    const int32_t to = Stop(lum, r, movingLum);
    if (to > r) return;
    const auto run = static_cast<size_t>(r + 1 - to);
    std::memmove(col + to + 1, col + to, run * sizeof(uint32_t));
    std::memmove(lum + to + 1, lum + to, run);
    col[to] = moving;
    lum[to] = movingLum;
}

#if defined(__x86_64__)
// meltWalk sixty-four pixels at a time: looking for a brighter pixel and moving the run go in one
// pass upward from r, each part of the run moved as soon as it is known to be passed.
__attribute__((target("avx512f,avx512bw"))) void meltWalkAvx512(uint32_t* col, uint8_t* lum, int32_t r)
{
    const uint32_t moving = col[r + 1];
    const uint8_t movingLum = lum[r + 1];
    const __m512i limit = _mm512_set1_epi8(static_cast<char>(movingLum));
    int32_t to = 1;
    int32_t k = r;
    // Whole parts passed.
    for (; k >= 64; k -= 64) {
        const int32_t base = k - 63;
        const __m512i v = _mm512_loadu_si512(lum + base);
        if (_mm512_cmpgt_epu8_mask(v, limit)) break;
        const __m512i q0 = _mm512_loadu_si512(col + base);
        const __m512i q1 = _mm512_loadu_si512(col + base + 16);
        const __m512i q2 = _mm512_loadu_si512(col + base + 32);
        const __m512i q3 = _mm512_loadu_si512(col + base + 48);
        _mm512_storeu_si512(lum + base + 1, v);
        _mm512_storeu_si512(col + base + 49, q3);
        _mm512_storeu_si512(col + base + 33, q2);
        _mm512_storeu_si512(col + base + 17, q1);
        _mm512_storeu_si512(col + base + 1, q0);
    }
    // The part with the brighter pixel, or what is left above the last whole part.
    if (k >= 1) {
        // Rows base..k, their bits 0..n-1 in `part`.
        const int32_t n = std::min<int32_t>(k, 64);
        const int32_t base = k - n + 1;
        const uint64_t part = ~uint64_t(0) >> (64 - n);
        const __m512i v = _mm512_maskz_loadu_epi8(part, lum + base);
        const uint64_t above = _mm512_mask_cmpgt_epu8_mask(part, v, limit);
        // Passed: the rows below the last brighter one.
        const int brightest = above ? 63 - __builtin_clzll(above) : -1;
        const uint64_t passed = brightest < 0 ? part : part & ~(~uint64_t(0) >> (63 - brightest));
        _mm512_mask_storeu_epi8(lum + base + 1, passed, v);
        // All four quarters are read before any is written: each write reaches the next one's
        // first pixel.
        __m512i quarters[4];
        for (int q = 0; q < 4; ++q)
            quarters[q] = _mm512_maskz_loadu_epi32(static_cast<__mmask16>(passed >> (16 * q)), col + base + 16 * q);
        for (int q = 0; q < 4; ++q)
            _mm512_mask_storeu_epi32(col + base + 16 * q + 1, static_cast<__mmask16>(passed >> (16 * q)), quarters[q]);
        if (brightest >= 0) to = base + brightest + 1;
    }
    if (to > r) return;
    col[to] = moving;
    lum[to] = movingLum;
}
#endif

} // namespace

bool AddNoise(TImageProcessor& p, int32_t amount, bool monochrome, bool selection)
{
    const int32_t a = ClampInt(2, 100, amount);
    const int32_t half = a / 2;
    return pointOp(p, selection, [&](uint8_t* px, int32_t, int32_t) {
        int32_t e = RandomInt(a) - half;
        px[2] = ClampByte(px[2] + e);
        if (!monochrome) e = RandomInt(a) - half;
        px[1] = ClampByte(px[1] + e);
        if (!monochrome) e = RandomInt(a) - half;
        px[0] = ClampByte(px[0] + e);
    });
}

bool Spray(TImageProcessor& p, int32_t amount, bool selection)
{
    const int32_t a = ClampInt(2, 100, amount);
    return pointOp(p, selection, [&](uint8_t* px, int32_t x, int32_t y) {
        const int32_t d = RandomInt(a);
        const int32_t i = RandomInt(2 * d);
        const int32_t j = RandomInt(2 * d);
        const int32_t sx = x + d - i, sy = y + d - j;
        if (p.PixelInGrid(sx, sy)) copyPixel(px, p.pixel(sx, sy));
    });
}

bool Melt(TImageProcessor& p, bool selection)
{
    return sourceGridOp(p, [&](const SourceView& src) {
        const int32_t w = src.width(), h = src.height();
        // The source grid laid out by columns, with a luminance column beside each pixel column:
        // each walk goes up one column. Both turns go a band of rows at a time, so that each
        // column's part of the band is one stretch of memory.
        const size_t column = static_cast<size_t>(h);
        std::vector<uint32_t> columns(static_cast<size_t>(w) * column);
        std::vector<uint8_t> lums(static_cast<size_t>(w) * column);
        constexpr int32_t kBand = 16;
        for (int32_t y0 = 0; y0 < h; y0 += kBand) {
            const int32_t rows = std::min(kBand, h - y0);
            std::array<const uint8_t*, kBand> in {};
            for (int32_t t = 0; t < rows; ++t)
                in[static_cast<size_t>(t)] = src.row(y0 + t);
            for (int32_t x = 0; x < w; ++x) {
                const size_t at = static_cast<size_t>(x) * column + static_cast<size_t>(y0);
                uint32_t* cells = columns.data() + at;
                uint8_t* lum = lums.data() + at;
                for (int32_t t = 0; t < rows; ++t) {
                    const uint8_t* s = in[static_cast<size_t>(t)] + 3 * static_cast<size_t>(x);
                    cells[t] = packRgb(s[2], s[1], s[0]);
                    lum[t] = static_cast<uint8_t>(Luminance(s[2], s[1], s[0]));
                }
            }
        }
#if defined(__x86_64__)
        const auto walk = vectorLevel() >= VectorLevel::Avx512 && __builtin_cpu_supports("avx512bw") ? meltWalkAvx512
            : vectorLevel() >= VectorLevel::Avx2 ? meltWalk<meltStopAvx2>
                                                 : meltWalk<meltStop>;
#else
        const auto walk = meltWalk<meltStop>;
#endif
        // Every walk changes its own column alone, so walks in different columns commute: the
        // draws are taken in their order a block at a time, sorted by column (keeping their order
        // within each column), and each column then takes its walks while it sits in the cache.
        // Each draw is kept (column and row in one word) while its block is counted, then placed.
        // A walk's two draws are two steps of the generator taken from the same seed at once: the
        // second is the two-step jump, so neither waits for the other.
        static_assert(imagelimits::kMaxDecodedSide <= 65536, "a column and a rise are kept in 16 bits each");
        RandomGenerator& random = ActiveRandom();
        const RandomJump twoSteps = RandomJump::of(2);
        const int64_t total = int64_t(w) * h;
        const auto columnsDrawn = static_cast<uint64_t>(static_cast<uint32_t>(w - 1));
        const auto rowsDrawn = static_cast<uint64_t>(static_cast<uint32_t>(h - 1));
        constexpr int64_t kBlock = int64_t(1) << 21;
        std::vector<uint32_t> starts(static_cast<size_t>(w) + 1);
        std::vector<uint32_t> cursor(static_cast<size_t>(w));
        std::vector<uint32_t> drawn(static_cast<size_t>(std::min(total + 1, kBlock)));
        std::vector<uint16_t> rises(drawn.size());
        for (int64_t first = 0; first <= total; first += kBlock) {
            const int64_t end = std::min(total + 1, first + kBlock);
            std::fill(starts.begin(), starts.end(), 0u);
            int64_t inRow = first % w; // i % w, counted along
            uint32_t seed = random.seed;
            uint32_t* kept = drawn.data();
            for (int64_t i = first; i < end; ++i) {
                const uint32_t columnSeed = seed * RandomGenerator::kMultiplier + 1u;
                seed = twoSteps.apply(seed);
                const auto c = static_cast<uint32_t>((columnsDrawn * columnSeed) >> 32);
                const auto r = static_cast<uint32_t>((rowsDrawn * seed) >> 32);
                if (inRow == 0) p.DoProgress(i, total);
                if (++inRow == w) inRow = 0;
                *kept++ = c << 16 | r;
                if (r >= 1) ++starts[c + 1];
            }
            random.seed = seed;
            for (size_t c = 0; c < cursor.size(); ++c) {
                starts[c + 1] += starts[c];
                cursor[c] = starts[c];
            }
            for (const uint32_t* d = drawn.data(); d != kept; ++d) {
                const uint32_t r = *d & 0xFFFFu;
                if (r >= 1) rises[cursor[*d >> 16]++] = static_cast<uint16_t>(r);
            }
            for (int32_t c = 0; c < w; ++c)
                for (uint32_t k = starts[static_cast<size_t>(c)]; k < starts[static_cast<size_t>(c) + 1]; ++k)
                    walk(columns.data() + static_cast<size_t>(c) * column,
                        lums.data() + static_cast<size_t>(c) * column, rises[k]);
        }
        for (int32_t y0 = 0; y0 < h; y0 += kBand) {
            const int32_t rows = std::min(kBand, h - y0);
            std::array<uint8_t*, kBand> out {};
            std::array<const uint8_t*, kBand> chosen {};
            for (int32_t t = 0; t < rows; ++t) {
                out[static_cast<size_t>(t)] = p.row(y0 + t);
                chosen[static_cast<size_t>(t)] = p.selection().row(y0 + t);
            }
            for (int32_t x = 0; x < w; ++x) {
                const uint32_t* cells = columns.data() + static_cast<size_t>(x) * column + static_cast<size_t>(y0);
                for (int32_t t = 0; t < rows; ++t) {
                    if (selection && !chosen[static_cast<size_t>(t)][x]) continue;
                    uint8_t* o = out[static_cast<size_t>(t)] + 3 * static_cast<size_t>(x);
                    o[0] = blueOf(cells[t]);
                    o[1] = greenOf(cells[t]);
                    o[2] = redOf(cells[t]);
                }
            }
        }
        return true;
    });
}

bool Blobs(TImageProcessor& p, int32_t blobWidth, int32_t blobHeight, bool selection)
{
    const int32_t bw = ClampInt(1, 100, blobWidth);
    const int32_t bh = ClampInt(1, 100, blobHeight);
    return sourceGridOp(p, [&](const SourceView& src) {
        const int32_t w = src.width(), h = src.height();
        const int64_t n = int64_t(w / bw) * 5 * (h / bh);
        const long double hw = bw / 2.0L, hh = bh / 2.0L;
        for (int64_t i = 0; i <= n; ++i) {
            p.DoProgress(i, n);
            const int32_t gx = RandomInt(w);
            const int32_t gy = RandomInt(h);
            if (selection && !p.selection().row(gy)[gx]) continue;
            const uint8_t* colour = src.at(gx, gy);
            const int32_t x0 = std::max(0, RoundHalfEven(static_cast<double>(gx - hw)));
            const int32_t x1 = std::min(w - 1, RoundHalfEven(static_cast<double>(gx + hw)));
            const int32_t y0 = std::max(0, RoundHalfEven(static_cast<double>(gy - hh)));
            const int32_t y1 = std::min(h - 1, RoundHalfEven(static_cast<double>(gy + hh)));
            for (int32_t y = y0; y <= y1; ++y) {
                const long double dy = y - gy;
                uint8_t* out = p.pixel(x0, y);
                for (int32_t x = x0; x <= x1; ++x, out += 3) {
                    const long double dx = x - gx;
                    if (dx * dx / (hw * hw) + dy * dy / (hh * hh) <= 1) copyPixel(out, colour);
                }
            }
        }
        return true;
    });
}

bool DrawGrid(TImageProcessor& p, int32_t gridsize, bool continuous, bool selection)
{
    return gridOp(p, [&] {
        const int32_t w = p.width(), h = p.height();
        // Limited by the picture just loaded; a picture under 2 pixels on a side gives 0 and fails.
        const int32_t g = ClampInt(3, std::min(w / 2, h / 2), gridsize);
        if (g <= 0) return false;
        for (int32_t y = 0; y < h; ++y) {
            p.DoProgress(y, h);
            const bool lineRow = y % g == 0;
            if (!continuous && !lineRow) continue;
            uint8_t* out = p.row(y);
            const uint8_t* cells = p.selection().row(y);
            for (int32_t x = 0; x < w; ++x, out += 3) {
                if (selection && !cells[x]) continue;
                const bool marked = continuous ? (lineRow || x % g == 0) : x % g == 0;
                if (!marked) continue;
                out[0] = uint8_t(255 - out[0]);
                out[1] = uint8_t(255 - out[1]);
                out[2] = uint8_t(255 - out[2]);
            }
        }
        return true;
    });
}

bool Texture(TImageProcessor& p, int32_t amount, TxTextureMode mode, bool selection)
{
    const int32_t a = ClampInt(-100, 100, amount);
    if (p.SecondaryPicture().isNull()) return false;
    try {
        p.LoadGrid();
        const QImage secondary = toBitmap24(p.SecondaryPicture());
        if (secondary.isNull()) return false;
        const int32_t w = p.width(), h = p.height();
        const int32_t w2 = secondary.width(), h2 = secondary.height();
        // The texture at (x, y): the picture itself when the sizes agree, else tiled or stretched.
        QImage stretched;
        const bool tiled = secondary.size() == QSize(w, h) || mode != TxTextureMode::tmStretched;
        if (!tiled) {
            stretched = toBitmap24(secondary.scaled(w, h, Qt::IgnoreAspectRatio, Qt::FastTransformation));
            if (stretched.isNull() || stretched.size() != QSize(w, h)) return false;
        }
        const QImage& texture = tiled ? secondary : stretched;
        const auto divisor = static_cast<long double>(128 - a);
        std::array<float, 256> factor {};
        for (size_t t = 0; t < 256; ++t)
            factor[t] = static_cast<float>(static_cast<long double>(t) / divisor);
        for (int32_t y = 0; y < h; ++y) {
            p.DoProgress(y, h);
            const uint8_t* texRow = texture.constScanLine(tiled ? y % h2 : y);
            uint8_t* out = p.row(y);
            const uint8_t* cells = p.selection().row(y);
            for (int32_t x = 0; x < w; ++x, out += 3) {
                if (selection && !cells[x]) continue;
                const uint8_t* t = texRow + 3 * static_cast<size_t>(tiled ? x % w2 : x);
                const long double f = factor[static_cast<size_t>(Luminance(t[2], t[1], t[0]))];
                for (size_t ch = 0; ch < 3; ++ch)
                    out[ch] = FloatToByte(static_cast<float>(out[ch] * f));
            }
        }
        p.DoProgress(1, 1); // before the commit, unlike the other filters
        p.CommitGrid();
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

bool Compress(TImageProcessor& p, TxMappingFunction mapping, bool selection)
{
    return gridOp(p, [&] {
        const int32_t w = p.width(), h = p.height();
        const auto bytes = static_cast<size_t>(p.rowBytes());
        uint8_t m = 0;
        for (int32_t y = 0; y < h; ++y) {
            p.DoProgress(y, 2 * int64_t(h));
            const uint8_t* px = p.row(y);
            if (!selection) {
                uint8_t rowMax = 0;
                for (size_t i = 0; i < bytes; ++i)
                    rowMax = std::max(rowMax, px[i]);
                m = std::max(m, rowMax);
                continue;
            }
            const uint8_t* cells = p.selection().row(y);
            for (int32_t x = 0; x < w; ++x, px += 3)
                if (cells[x]) m = std::max({m, px[0], px[1], px[2]});
        }
        std::array<uint8_t, 256> map {};
        for (size_t v = 0; v < 256; ++v)
            map[v] = static_cast<uint8_t>(v);
        if (mapping == TxMappingFunction::mfLOG) {
            const long double scale = std::log10(static_cast<long double>(m) + 1);
            if (scale == 0) return false; // all black: 255 / log10(1)
            const long double k = 255 / scale;
            for (size_t v = 0; v < 256; ++v)
                map[v] = FloatToByte(static_cast<float>(k * std::log10(static_cast<long double>(v) + 1)));
        } else if (mapping == TxMappingFunction::mfSQRT) {
            const long double k = 255 / std::sqrt(static_cast<long double>(m) + 1);
            for (size_t v = 0; v < 256; ++v)
                map[v] = FloatToByte(static_cast<float>(k * std::sqrt(static_cast<long double>(v))));
        }
        for (int32_t y = 0; y < h; ++y) {
            p.DoProgress(int64_t(h) + y, 2 * int64_t(h));
            uint8_t* px = p.row(y);
            const uint8_t* cells = p.selection().row(y);
            if (!selection) {
                for (size_t i = 0; i < bytes; ++i)
                    px[i] = map[px[i]];
                continue;
            }
            for (int32_t x = 0; x < w; ++x, px += 3)
                if (cells[x]) {
                    px[0] = map[px[0]];
                    px[1] = map[px[1]];
                    px[2] = map[px[2]];
                }
        }
        return true;
    });
}

bool DeInterlaceColumns(TImageProcessor& p, bool odd)
{
    return gridOp(p, [&] {
        const int32_t w = p.width(), h = p.height();
        for (int32_t x = 0; x < w; ++x) {
            p.DoProgress(x, w);
            if (x == 0 || x == w - 1 || (x % 2 == 1) != odd) continue;
            for (int32_t y = 0; y < h; ++y) {
                uint8_t* px = p.pixel(x, y);
                const uint8_t* left = px - 3;
                const uint8_t* right = px + 3;
                for (size_t ch = 0; ch < 3; ++ch)
                    px[ch] = static_cast<uint8_t>((left[ch] + right[ch]) / 2);
            }
        }
        return true;
    });
}

bool DeInterlaceRows(TImageProcessor& p, bool odd)
{
    return gridOp(p, [&] {
        const int32_t h = p.height();
        const size_t bytes = p.rowBytes();
        for (int32_t y = 0; y < h; ++y) {
            p.DoProgress(y, h);
            if (y == 0 || y == h - 1 || (y % 2 == 1) != odd) continue;
            uint8_t* row = p.row(y);
            const uint8_t* above = p.row(y - 1);
            const uint8_t* below = p.row(y + 1);
            for (size_t i = 0; i < bytes; ++i)
                row[i] = static_cast<uint8_t>((above[i] + below[i]) / 2);
        }
        return true;
    });
}

} // namespace mirovex
