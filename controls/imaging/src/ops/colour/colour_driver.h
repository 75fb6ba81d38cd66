// The framing shared by the colour operations: lookup tables per channel applied with raw row
// pointers, on the frame of engine/processing.h (gridOp) for operations that look at the whole grid
// before their pass.
#pragma once

#include "engine/processing.h"

#include <array>
#include <cstdint>

namespace mirovex::colour {

using ByteTable = std::array<uint8_t, 256>;

struct ChannelTables {
    ByteTable red;
    ByteTable green;
    ByteTable blue;
};

/// The identity table.
ByteTable identityTable();

/// Rewrites each (selected) pixel of the loaded grid through the tables, with progress per row.
void applyTables(TImageProcessor& p, bool selection, const ChannelTables& t);
/// XORs the channels of each (selected) pixel with the masks, with progress per row.
void applyXor(TImageProcessor& p, bool selection, uint8_t red, uint8_t green, uint8_t blue);

/// Calls pixel(bgr) for each (selected) pixel of the loaded grid, with progress per row.
template <class PixelFn> void forEachPixel(TImageProcessor& p, bool selection, PixelFn&& pixel)
{
    const int32_t w = p.width(), h = p.height();
    for (int32_t y = 0; y < h; ++y) {
        p.DoProgress(y, h);
        uint8_t* px = p.row(y);
        if (selection) {
            const uint8_t* cells = p.selection().row(y);
            for (int32_t x = 0; x < w; ++x, px += 3)
                if (cells[x]) pixel(px);
        } else {
            for (int32_t x = 0; x < w; ++x, px += 3)
                pixel(px);
        }
    }
}

/// A table operation whose tables do not depend on the picture.
inline bool tableOp(TImageProcessor& p, bool selection, const ChannelTables& t)
{
    return gridOp(p, [&] {
        applyTables(p, selection, t);
        return true;
    });
}

/// One table for all three channels.
inline bool tableOp(TImageProcessor& p, bool selection, const ByteTable& t)
{
    return tableOp(p, selection, ChannelTables {t, t, t});
}

} // namespace mirovex::colour
