// The processing driver: the framing of an image operation written once per family, so that an
// operation is only its kernel.
//
//   point operation         pointOp(p, selection, pixelFn)             pixelFn(bgr*, x, y)
//   neighbourhood operation neighbourhoodOp<Edge>(p, selection, kernel) kernel(src, x, y, out bgr*)
//
// Each driver does, in order: LoadGrid; (neighbourhood) MakeSourceCopy, released on
// every way out; rows outer with DoProgress(y, height) at the start of each row, columns inner,
// skipping unselected pixels when asked (the test is hoisted to a row pointer); CommitGrid;
// DoProgress(1, 1); True. An exception inside the frame answers False. For the operations with a
// source copy LoadGrid runs before the frame, so its failure leaves the member as an exception.
//
//   coordinate map          remapOp(p, background, size, map)          map(x, y, sx&, sy&) -> bool
//
// For operations that walk the grid their own way: gridOp(p, body) and
// sourceGridOp(p, [check,] body) give the same frame around a body, and createdSizeFits bounds the
// grids that operations create from their arguments.
#pragma once

#include "engine/image_processor.h"
#include "engine/vector_level.h"

#include <algorithm>
#include <new>
#include <optional>
#include <type_traits>
#include <utility>

namespace mirovex {

/// How a neighbourhood kernel reads a position outside the grid.
enum class Edge {
    Mirror, ///< about the border pixel: -1 reads 1, width reads width-2 (then clamped for tiny grids)
    Clamp, ///< the nearest border pixel
    Wrap, ///< the grid repeats
};

/// Read access to the source grid for a neighbourhood kernel.
class SourceView {
public:
    explicit SourceView(const TImageProcessor& p)
        : m_base(p.sourceRow(0))
        , m_width(p.sourceWidth())
        , m_height(p.sourceHeight())
        , m_stride(p.sourceStride())
    {
    }
    int32_t width() const { return m_width; }
    int32_t height() const { return m_height; }
    bool inGrid(int32_t x, int32_t y) const { return x >= 0 && x < m_width && y >= 0 && y < m_height; }
    /// The pixel at (x, y), which must be in the grid.
    const uint8_t* at(int32_t x, int32_t y) const
    {
        return m_base + static_cast<size_t>(y) * m_stride + 3 * static_cast<size_t>(x);
    }
    const uint8_t* row(int32_t y) const { return m_base + static_cast<size_t>(y) * m_stride; }
    /// The pixel at (x, y) with the edge rule applied to positions outside the grid.
    template <Edge E> const uint8_t* edge(int32_t x, int32_t y) const
    {
        return at(fold<E>(x, m_width), fold<E>(y, m_height));
    }

    template <Edge E> static int32_t fold(int32_t a, int32_t size)
    {
        const int32_t last = size - 1;
        if (a >= 0 && a <= last) return a;
        if constexpr (E == Edge::Mirror) {
            a = a < 0 ? -a : 2 * last - a;
            return std::clamp(a, 0, last);
        } else if constexpr (E == Edge::Clamp) {
            return std::clamp(a, 0, last);
        } else {
            a %= size;
            return a < 0 ? a + size : a;
        }
    }

private:
    const uint8_t* m_base;
    int32_t m_width;
    int32_t m_height;
    size_t m_stride;
};

/// Releases the source grid on every way out of an operation.
class SourceCopyGuard {
public:
    explicit SourceCopyGuard(TImageProcessor& p)
        : m_p(p)
    {
    }
    ~SourceCopyGuard() { m_p.ReleaseSourceCopy(); }
    SourceCopyGuard(const SourceCopyGuard&) = delete;
    SourceCopyGuard& operator=(const SourceCopyGuard&) = delete;

private:
    TImageProcessor& m_p;
};

/// Runs a pixel function over the grid. `pixel(uint8_t* bgr, int32_t x, int32_t y)` updates one
/// pixel in place. LoadGrid is inside the frame: any failure answers False.
template <class PixelFn> bool pointOp(TImageProcessor& p, bool selection, PixelFn&& pixel)
{
    try {
        p.LoadGrid();
        const int32_t w = p.width(), h = p.height();
        for (int32_t y = 0; y < h; ++y) {
            p.DoProgress(y, h);
            uint8_t* px = p.row(y);
            if (selection) {
                const uint8_t* cells = p.selection().row(y);
                for (int32_t x = 0; x < w; ++x, px += 3)
                    if (cells[x]) pixel(px, x, y);
            } else {
                for (int32_t x = 0; x < w; ++x, px += 3)
                    pixel(px, x, y);
            }
        }
        p.CommitGrid();
        p.DoProgress(1, 1);
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

/// Runs a kernel that reads the source grid and writes one pixel of the working grid:
/// `kernel(const SourceView& src, int32_t x, int32_t y, uint8_t* out)`.
template <class Kernel> bool neighbourhoodOp(TImageProcessor& p, bool selection, Kernel&& kernel)
{
    p.LoadGrid(); // outside the frame
    if (!p.MakeSourceCopy(true)) return false;
    SourceCopyGuard release(p);
    try {
        const SourceView src(p);
        const int32_t w = p.width(), h = p.height();
        for (int32_t y = 0; y < h; ++y) {
            p.DoProgress(y, h);
            uint8_t* px = p.row(y);
            const uint8_t* cells = p.selection().row(y);
            for (int32_t x = 0; x < w; ++x, px += 3) {
                if (selection && !cells[x]) continue;
                kernel(src, x, y, px);
            }
        }
        p.CommitGrid();
        p.DoProgress(1, 1);
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

/// A background colour for geometric operations.
struct Background {
    uint8_t red;
    uint8_t green;
    uint8_t blue;
};

/// True when a grid of width x height may be created from arguments: each side at least 1 and at
/// most its limit (kMaxCreatedSide, or more where the caller allows a side that does not grow),
/// and kMaxGridPixels in all. 64-bit, so sums and products of arguments cannot wrap first.
inline bool createdSizeFits(
    int64_t width, int64_t height, int64_t maxWidth = kMaxCreatedSide, int64_t maxHeight = kMaxCreatedSide)
{
    return imagelimits::createdSizeAllowed(width, height, maxWidth, maxHeight);
}

/// The frame of an operation that walks the grid its own way and reports its own row progress:
/// LoadGrid and `body()` inside one frame (body answers false to fail without committing, so the
/// picture stays as it was), then CommitGrid, DoProgress(1, 1), True. Any exception answers False.
template <class Body> bool gridOp(TImageProcessor& p, Body&& body)
{
    try {
        p.LoadGrid();
        if (!body()) return false;
        p.CommitGrid();
        p.DoProgress(1, 1);
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

/// As gridOp for operations that read a source copy: LoadGrid outside the frame (its failure
/// leaves the member as an exception, as in the drivers above), then `check()` (false answers
/// False before any work or allocation), the source copy (released on every way out) and
/// `body(const SourceView&)` inside the frame; body answers false to fail without committing (it
/// must then not have resized the grid).
template <class Check, class Body> bool sourceGridOp(TImageProcessor& p, Check&& check, Body&& body)
{
    p.LoadGrid(); // outside the frame
    if (!check()) return false;
    if (!p.MakeSourceCopy(true)) return false;
    SourceCopyGuard release(p);
    try {
        if (!body(SourceView(p))) return false;
        p.CommitGrid();
        p.DoProgress(1, 1);
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

/// sourceGridOp with nothing to check before the source copy.
template <class Body> bool sourceGridOp(TImageProcessor& p, Body&& body)
{
    return sourceGridOp(
        p, [] { return true; }, std::forward<Body>(body));
}

/// The size of a grid an operation makes.
struct GridSize {
    int32_t width;
    int32_t height;
};

/// The output-to-source walk of the coordinate maps, on sourceGridOp. `size(width, height)` of the
/// loaded grid answers the result's size (std::optional<GridSize>; nullopt refuses) or whether the
/// pass runs at the same size (bool; false refuses); a refusal answers False before any copy and
/// leaves everything as it was. The result is filled with the background when given (else it
/// starts as the loaded grid, or as SetGridSize leaves it when the size changes); then every
/// output pixel, rows outer with progress at the start of each, takes the source pixel that
/// `map(int32_t x, int32_t y, C& sx, C& sy) -> bool` names (C int32_t or int64_t) when map
/// answers true and the position lies in the source.
template <class SizeFn, class MapFn>
bool remapOp(TImageProcessor& p, std::optional<Background> background, SizeFn&& size, MapFn&& map)
{
    using Coord = std::conditional_t<std::is_invocable_r_v<bool, MapFn&, int32_t, int32_t, int64_t&, int64_t&>, int64_t,
        int32_t>;
    std::optional<GridSize> target;
    return sourceGridOp(
        p,
        [&] {
            const int32_t w = p.width(), h = p.height();
            if constexpr (std::is_same_v<std::invoke_result_t<SizeFn&, int32_t, int32_t>, bool>) {
                if (size(w, h)) target = GridSize {w, h};
            } else {
                target = size(w, h);
            }
            return target.has_value();
        },
        [&](const SourceView& src) {
            if (background) {
                p.NewGrid(target->width, target->height);
                p.FillWorkingGrid(background->red, background->green, background->blue);
            } else {
                p.SetGridSize(target->width, target->height);
            }
            const int32_t w = p.width(), h = p.height();
            const Coord sw = src.width(), sh = src.height();
            for (int32_t y = 0; y < h; ++y) {
                p.DoProgress(y, h);
                clearUpperVectorState(); // also after whatever the progress handler ran
                uint8_t* px = p.row(y);
                for (int32_t x = 0; x < w; ++x, px += 3) {
                    Coord sx = 0, sy = 0;
                    if (!map(x, y, sx, sy) || sx < 0 || sy < 0 || sx >= sw || sy >= sh) continue;
                    const uint8_t* s = src.at(static_cast<int32_t>(sx), static_cast<int32_t>(sy));
                    px[0] = s[0];
                    px[1] = s[1];
                    px[2] = s[2];
                }
            }
            return true;
        });
}

} // namespace mirovex
