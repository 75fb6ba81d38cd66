// Framing shared by the border and composition operations: the skeleton's steps for operations
// that walk the grid their own way, the size bound of grids they create, and SecondaryPicture.
#pragma once

#include "engine/processing.h"

#include <QImage>

namespace mirovex::borders {

/// True when a grid of width x height may be created from arguments.
inline bool createdSizeFits(int64_t width, int64_t height)
{
    return width >= 1 && height >= 1 && width <= kMaxCreatedSide && height <= kMaxCreatedSide
        && width * height <= kMaxGridPixels;
}

/// LoadGrid and `body()` inside one frame, then commit and progress 100; body answers false to
/// fail without committing (Picture stays as it was).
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

/// LoadGrid outside the frame, then `check()` (false: answer False before any work), the source
/// copy (released on every way out) and `body(src)` inside the frame, commit and progress 100.
template <class Check, class Body> bool sourceOp(TImageProcessor& p, Check&& check, Body&& body)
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

/// SecondaryPicture as 24-bit; null when it is empty (the caller answers False).
inline QImage secondary24(TImageProcessor& p)
{
    if (p.SecondaryPicture().isNull()) return {};
    p.NormalizeSecondary();
    return p.SecondaryPicture();
}

inline void setPixel(uint8_t* px, uint8_t r, uint8_t g, uint8_t b)
{
    px[0] = b;
    px[1] = g;
    px[2] = r;
}

} // namespace mirovex::borders
