// Row-at-a-time framing for the filters whose kernels want a whole row (sliding windows, kernels
// with tables) instead of one pixel, and the frame of those without a source copy that report
// their own progress. Same steps as the drivers of engine/processing.h.
#pragma once

#include "engine/processing.h"

namespace mirovex::filters {

/// `rowFn(const SourceView& src, int32_t y, uint8_t* out, const uint8_t* cells)` writes row y of
/// the working grid from the source grid; cells is null when every pixel is to be processed, else
/// the selection row (skip pixels whose cell is 0).
template <class RowFn> bool sourceRowsOp(TImageProcessor& p, bool selection, RowFn&& rowFn)
{
    p.LoadGrid(); // outside the frame
    if (!p.MakeSourceCopy(true)) return false;
    SourceCopyGuard release(p);
    try {
        const SourceView src(p);
        const int32_t h = p.height();
        for (int32_t y = 0; y < h; ++y) {
            p.DoProgress(y, h);
            rowFn(src, y, p.row(y), selection ? p.selection().row(y) : nullptr);
        }
        p.CommitGrid();
        p.DoProgress(1, 1);
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

/// LoadGrid and `body()` inside one frame, then commit and progress 100; body answers false to
/// fail without committing. For operations without a source copy that walk the grid their own way.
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

/// As gridOp, with the source copy made after LoadGrid (outside the frame) and released on every
/// way out.
template <class Body> bool sourceGridOp(TImageProcessor& p, Body&& body)
{
    p.LoadGrid(); // outside the frame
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

inline void copyPixel(uint8_t* dst, const uint8_t* src)
{
    dst[0] = src[0];
    dst[1] = src[1];
    dst[2] = src[2];
}

} // namespace mirovex::filters
