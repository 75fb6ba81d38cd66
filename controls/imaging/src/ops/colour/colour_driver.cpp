// Lookup-table and mask passes over the working grid.
#include "ops/colour/colour_driver.h"

#include <cstddef>

namespace mirovex::colour {

ByteTable identityTable()
{
    ByteTable t {};
    for (size_t i = 0; i < t.size(); ++i)
        t[i] = static_cast<uint8_t>(i);
    return t;
}

// Pixels are three bytes in blue, green, red order, so byte 0 goes through the blue table and byte
// 2 through the red one; the selection row holds one cell per pixel, indexed by x, and a nonzero
// cell marks the pixel as selected.
void applyTables(TImageProcessor& p, bool selection, const ChannelTables& t)
{
    const int32_t w = p.width(), h = p.height();
    const uint8_t* const red = t.red.data();
    const uint8_t* const green = t.green.data();
    const uint8_t* const blue = t.blue.data();
    for (int32_t y = 0; y < h; ++y) {
        // Progress is reported before each row with the row index and the height.
        p.DoProgress(y, h);
        uint8_t* px = p.row(y);
        if (selection) {
            const uint8_t* cells = p.selection().row(y);
            for (int32_t x = 0; x < w; ++x, px += 3)
                if (cells[x]) {
                    px[0] = blue[px[0]];
                    px[1] = green[px[1]];
                    px[2] = red[px[2]];
                }
        } else {
            // Two pixels per step: the loads of the second do not wait on the stores of the first.
            int32_t x = 0;
            // The bound x + 2 <= w keeps the pair inside the row; with w = 5 the pairs start at x
            // = 0 and 2, and the loop below handles x = 4.
            for (; x + 2 <= w; x += 2, px += 6) {
                const uint8_t b0 = px[0], g0 = px[1], r0 = px[2], b1 = px[3], g1 = px[4], r1 = px[5];
                px[0] = blue[b0];
                px[1] = green[g0];
                px[2] = red[r0];
                px[3] = blue[b1];
                px[4] = green[g1];
                px[5] = red[r1];
            }
            for (; x < w; ++x, px += 3) {
                px[0] = blue[px[0]];
                px[1] = green[px[1]];
                px[2] = red[px[2]];
            }
        }
    }
}

// With a selection each selected pixel is XORed on its own; without one the row is XORed byte by
// byte against the repeating pixel pattern, so the three masks land on blue, green and red in
// turn.
void applyXor(TImageProcessor& p, bool selection, uint8_t red, uint8_t green, uint8_t blue)
{
    // A whole number of pixels and of vector registers, so the unselected path is a plain XOR of
    // two arrays.
    const PixelPeriod period(red, green, blue);
    constexpr size_t kPeriod = PixelPeriod::kBytes;
    const uint8_t* pattern = period.bytes;
    const int32_t w = p.width(), h = p.height();
    // The unselected path walks p.rowBytes() bytes per row rather than w * 3.
    const size_t bytes = p.rowBytes();
    for (int32_t y = 0; y < h; ++y) {
        p.DoProgress(y, h);
        uint8_t* px = p.row(y);
        if (selection) {
            const uint8_t* cells = p.selection().row(y);
            for (int32_t x = 0; x < w; ++x, px += 3)
                if (cells[x]) {
                    px[0] ^= blue;
                    px[1] ^= green;
                    px[2] ^= red;
                }
        } else {
            size_t i = 0;
            for (; i + kPeriod <= bytes; i += kPeriod)
                for (size_t k = 0; k < kPeriod; ++k)
                    px[i + k] ^= pattern[k];
            // Here i is a multiple of kPeriod, and a period is a whole number of pixels, so
            // restarting the pattern at k = 0 keeps each byte on the mask of its own channel.
            for (size_t k = 0; i < bytes; ++i, ++k)
                px[i] ^= pattern[k];
        }
    }
}

} // namespace mirovex::colour
