// Row-at-a-time framing for the filters whose kernels want a whole row (sliding windows, kernels
// with tables) instead of one pixel, on the frames of engine/processing.h.
#pragma once

#include "engine/processing.h"

namespace mirovex::filters {

/// `rowFn(const SourceView& src, int32_t y, uint8_t* out, const uint8_t* cells)` writes row y of
/// the working grid from the source grid; cells is null when every pixel is to be processed, else
/// the selection row (skip pixels whose cell is 0).
template <class RowFn> bool sourceRowsOp(TImageProcessor& p, bool selection, RowFn&& rowFn)
{
    return sourceGridOp(p, [&](const SourceView& src) {
        const int32_t h = p.height();
        for (int32_t y = 0; y < h; ++y) {
            p.DoProgress(y, h);
            rowFn(src, y, p.row(y), selection ? p.selection().row(y) : nullptr);
        }
        return true;
    });
}

inline void copyPixel(uint8_t* dst, const uint8_t* src)
{
    dst[0] = src[0];
    dst[1] = src[1];
    dst[2] = src[2];
}

} // namespace mirovex::filters
