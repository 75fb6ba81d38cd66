// Quarter turns, flips, reflections and crops: whole pixels moved, nothing computed.
#include "engine/helpers.h"
#include "engine/vector_level.h"
#include "ops/geometry/frame.h"
#include "ops/geometry/geometry_ops.h"

#include <algorithm>
#include <cstring>

#include <tmmintrin.h>

namespace mirovex {

using geometry::copyPixel;

namespace {

/// Rows (top..bottom) and columns (left..right) of the source become the whole picture.
bool cropTo(TImageProcessor& p, const SourceView& src, Rect r)
{
    const int32_t w = r.Right - r.Left + 1, h = r.Bottom - r.Top + 1;
    p.NewGrid(w, h);
    const size_t bytes = 3 * static_cast<size_t>(w);
    for (int32_t y = 0; y < h; ++y) {
        p.DoProgress(y, h);
        std::memcpy(p.row(y), src.row(y + r.Top) + 3 * static_cast<size_t>(r.Left), bytes);
    }
    return true;
}

} // namespace

namespace {

/// Where output pixel (x, y) of a quarter turn of `src` comes from: source pixel (column(y), x)
/// when `clockwise`, (y, row(x)) otherwise.
const uint8_t* turnedFrom(const SourceView& src, bool clockwise, int32_t x, int32_t y)
{
    return clockwise ? src.at(src.width() - 1 - y, x) : src.at(y, src.height() - 1 - x);
}

/// Output rows y0..y1 and columns x0..x1 (exclusive ends) of a quarter turn, pixel by pixel.
void turnPixels(
    TImageProcessor& p, const SourceView& src, bool clockwise, int32_t y0, int32_t y1, int32_t x0, int32_t x1)
{
    for (int32_t y = y0; y < y1; ++y) {
        uint8_t* out = p.row(y) + 3 * static_cast<size_t>(x0);
        for (int32_t x = x0; x < x1; ++x, out += 3)
            copyPixel(out, turnedFrom(src, clockwise, x, y));
    }
}

/// Output rows per band and columns per tile: a band's source columns and a tile's source rows
/// stay in the cache while the tile is written.
constexpr int32_t kBand = 32;
constexpr int32_t kTile = 16;

/// The quarter turn in bands of output rows, each walked in tiles, pixel by pixel.
void turnInTiles(TImageProcessor& p, const SourceView& src, bool clockwise)
{
    const int32_t w = src.height(), h = src.width(); // the output's size
    for (int32_t y0 = 0; y0 < h; y0 += kBand) {
        const int32_t y1 = std::min(h, y0 + kBand);
        for (int32_t y = y0; y < y1; ++y)
            p.DoProgress(y, h);
        for (int32_t x0 = 0; x0 < w; x0 += kTile)
            turnPixels(p, src, clockwise, y0, y1, x0, std::min(w, x0 + kTile));
    }
}

/// Four pixels (12 bytes) at `from`, one per 32-bit lane. A 16-byte load where the row has the
/// bytes (`wide`), else an 8- and a 4-byte one.
__attribute__((target("ssse3"))) inline __m128i loadFour(const uint8_t* from, bool wide)
{
    const __m128i spread = _mm_setr_epi8(0, 1, 2, -1, 3, 4, 5, -1, 6, 7, 8, -1, 9, 10, 11, -1);
    __m128i v;
    if (wide) {
        v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from));
    } else {
        uint64_t low;
        uint32_t high;
        std::memcpy(&low, from, 8);
        std::memcpy(&high, from + 8, 4);
        v = _mm_set_epi64x(high, static_cast<int64_t>(low));
    }
    return _mm_shuffle_epi8(v, spread);
}

/// Four pixels from the 32-bit lanes of v to `to`: a 16-byte store where the 4 bytes after them
/// are written again later (`wide`), else an 8- and a 4-byte one.
__attribute__((target("ssse3"))) inline void storeFour(uint8_t* to, __m128i v, bool wide)
{
    const __m128i pack = _mm_setr_epi8(0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, -1, -1, -1, -1);
    v = _mm_shuffle_epi8(v, pack);
    if (wide) {
        _mm_storeu_si128(reinterpret_cast<__m128i*>(to), v);
    } else {
        _mm_storel_epi64(reinterpret_cast<__m128i*>(to), v);
        const uint32_t high = static_cast<uint32_t>(_mm_cvtsi128_si32(_mm_srli_si128(v, 8)));
        std::memcpy(to + 8, &high, 4);
    }
}

/// The quarter turn in 4 x 4 blocks: four source rows of four pixels each, widened to 32-bit
/// lanes, transposed in registers and packed back, for output rows y (clockwise: from the
/// bottom). Bands and tiles as turnInTiles; the rows and columns beyond the last whole block
/// go pixel by pixel, after the blocks whose wide stores reach into them.
__attribute__((target("ssse3"))) void turnInBlocks(TImageProcessor& p, const SourceView& src, bool clockwise)
{
    const int32_t sw = src.width(), sh = src.height();
    const int32_t w = sh, h = sw; // the output's size
    const int32_t w4 = w & ~3, h4 = h & ~3;
    for (int32_t y0 = 0; y0 < h; y0 += kBand) {
        const int32_t y1 = std::min(h, y0 + kBand), y4 = std::min(h4, y1);
        for (int32_t y = y0; y < y1; ++y)
            p.DoProgress(y, h);
        // The band's source bytes in each source row.
        const size_t first = 3 * static_cast<size_t>(clockwise ? sw - y1 : y0);
        const size_t last = 3 * static_cast<size_t>(clockwise ? sw - y0 : y1) - 1;
        for (int32_t x0 = 0; x0 < w4; x0 += kTile) {
            const int32_t x1 = std::min(w4, x0 + kTile);
            // The next tile's source rows, fetched while this one is turned: they lie a row apart
            // each, which no hardware prefetcher follows.
            for (int32_t x = x1; x < std::min(w, x1 + kTile); ++x) {
                const uint8_t* line = src.row(clockwise ? x : sh - 1 - x);
                for (size_t at = first; at <= last; at += 64)
                    _mm_prefetch(reinterpret_cast<const char*>(line + at), _MM_HINT_T0);
                _mm_prefetch(reinterpret_cast<const char*>(line + last), _MM_HINT_T0);
            }
            for (int32_t y = y0; y < y4; y += 4) {
                // The source column of lane 0; a 16-byte load reads 4 bytes past the 4 pixels.
                const int32_t column = clockwise ? sw - 4 - y : y;
                const bool wideLoad = column <= sw - 6;
                uint8_t* rows[4];
                for (int32_t k = 0; k < 4; ++k)
                    rows[k] = p.row(clockwise ? y + 3 - k : y + k);
                for (int32_t x = x0; x < x1; x += 4) {
                    __m128i r[4];
                    for (int32_t i = 0; i < 4; ++i)
                        r[i] = loadFour(src.at(column, clockwise ? x + i : sh - 1 - x - i), wideLoad);
                    const __m128i t0 = _mm_unpacklo_epi32(r[0], r[1]), t1 = _mm_unpacklo_epi32(r[2], r[3]);
                    const __m128i t2 = _mm_unpackhi_epi32(r[0], r[1]), t3 = _mm_unpackhi_epi32(r[2], r[3]);
                    const __m128i c[4] = {_mm_unpacklo_epi64(t0, t1), _mm_unpackhi_epi64(t0, t1),
                        _mm_unpacklo_epi64(t2, t3), _mm_unpackhi_epi64(t2, t3)};
                    // Pixels x + 4 and x + 5 must exist: they are written again after this block.
                    const bool wideStore = x + 6 <= w;
                    const size_t at = 3 * static_cast<size_t>(x);
                    for (int32_t k = 0; k < 4; ++k)
                        storeFour(rows[k] + at, c[k], wideStore);
                }
            }
        }
        turnPixels(p, src, clockwise, y0, y4, w4, w);
        turnPixels(p, src, clockwise, y4, y1, 0, w);
    }
}

/// A quarter turn: output pixel (x, y) of the turned grid (source height x source width) takes
/// source pixel (column(y), x) when `clockwise`, (y, row(x)) otherwise. The turned grid is a new
/// one, the loaded grid its source: nothing is copied whole. Walked in tiles whose source and
/// output rows both stay in the cache, instead of striding across the source once per output
/// pixel; each band's rows report their progress as it starts.
bool quarterTurn(TImageProcessor& p, bool clockwise)
{
    const bool blocks = vectorLevel() >= VectorLevel::Ssse3;
    return sourceGridOp(p, [&](const SourceView& src) {
        p.NewGrid(src.height(), src.width());
        if (blocks)
            turnInBlocks(p, src, clockwise);
        else
            turnInTiles(p, src, clockwise);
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

namespace {

/// The `width` pixels of `in` in reverse order into `out`: 4-byte moves, except out of the last
/// source pixel (the byte after it may lie past the source's end) and into the last output pixel
/// (the byte after it belongs to the next row); each spilled byte is written again by the next
/// pixel.
void reversePixels(uint8_t* out, const uint8_t* in, int32_t width)
{
    const uint8_t* from = in + 3 * (static_cast<size_t>(width) - 1);
    copyPixel(out, from);
    int32_t x = 1;
    for (from -= 3, out += 3; x < width - 1; ++x, from -= 3, out += 3) {
        uint32_t v;
        std::memcpy(&v, from, 4);
        std::memcpy(out, &v, 4);
    }
    if (x < width) copyPixel(out, from);
}

/// Output row y takes source row h - 1 - y when `flip`, else row y; reversed when `reverse`.
/// Every pixel is written, so the result is a new grid and the loaded one its source.
bool mirrorRows(TImageProcessor& p, bool flip, bool reverse)
{
    return sourceGridOp(p, [&](const SourceView& src) {
        const int32_t w = src.width(), h = src.height();
        p.NewGrid(w, h);
        for (int32_t y = 0; y < h; ++y) {
            p.DoProgress(y, h);
            const uint8_t* in = src.row(flip ? h - 1 - y : y);
            if (reverse)
                reversePixels(p.row(y), in, w);
            else
                std::memcpy(p.row(y), in, 3 * static_cast<size_t>(w));
        }
        return true;
    });
}

} // namespace

bool Rotate180(TImageProcessor& p)
{
    return mirrorRows(p, true, true);
}

bool Flip(TImageProcessor& p)
{
    return mirrorRows(p, true, false);
}

bool Reverse(TImageProcessor& p)
{
    return mirrorRows(p, false, true);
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
        p.NewGrid(cw, ch);
        const size_t bytes = 3 * static_cast<size_t>(cw);
        for (int32_t y = 0; y < ch; ++y)
            std::memcpy(p.row(y), src.row(y + r.Top) + 3 * static_cast<size_t>(r.Left), bytes);
        return true;
    });
}

} // namespace mirovex
