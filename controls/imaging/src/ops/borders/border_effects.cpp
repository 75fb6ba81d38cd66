// The border effects: eroded, faded and irregular borders, colour-ramp and strip frames, frame
// pictures and the canvas with a drop shadow.
#include "ops/borders/border_frame.h"
#include "ops/borders/border_ops.h"

#include "engine/random.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace mirovex {

using borders::setPixel;

namespace {

/// The clamp of the three borders, against the loaded grid.
int32_t borderSize(const TImageProcessor& p, int32_t size)
{
    // Lower bound 2, upper bound half the shorter side: a 100x40 grid with size 50 gives min(50,
    // 20) = 20.
    return ClampInt(2, std::min(p.width() / 2, p.height() / 2), size);
}

/// Rings of a frame around the source image: ring i from the new edge takes ramp[i] (blue, green,
/// red); the grid grows by the ramp's length on every side and the image lands inside.
bool drawFramedImage(TImageProcessor& p, const SourceView& src, const std::vector<uint8_t>& ramp)
{
    // One ring per colour triple: a 5-colour ramp around a 10x6 image gives s = 5 and a 20x16
    // grid.
    const int32_t s = static_cast<int32_t>(ramp.size() / 3);
    const int32_t w = src.width(), h = src.height();
    const int32_t nw = w + 2 * s, nh = h + 2 * s;
    // The grid is resized before anything is drawn, so the source pixels are read only through
    // src.
    p.SetGridSize(nw, nh);
    for (int32_t i = 0; i < s; ++i) {
        const uint8_t* c = &ramp[3 * static_cast<size_t>(i)];
        // The top and bottom rows of ring i span columns i to nw-1-i, so ring i+1 sits just inside
        // ring i and never overlaps it.
        for (int32_t y : {i, nh - 1 - i}) {
            uint8_t* px = p.pixel(i, y);
            for (int32_t x = i; x <= nw - 1 - i; ++x, px += 3)
                std::memcpy(px, c, 3);
        }
        // The side columns repaint the ring's corners with the same colour, so the overlap is
        // harmless.
        for (int32_t y = i; y <= nh - 1 - i; ++y) {
            std::memcpy(p.pixel(i, y), c, 3);
            std::memcpy(p.pixel(nw - 1 - i, y), c, 3);
        }
    }
    // The source rows land unchanged at offset (s, s), inside the innermost ring.
    for (int32_t y = 0; y < h; ++y) {
        p.DoProgress(y, h);
        std::memcpy(p.pixel(s, y + s), src.row(y), 3 * static_cast<size_t>(w));
    }
    return true;
}

} // namespace

bool ErodeBorder(TImageProcessor& p, int32_t size, int32_t R, int32_t G, int32_t B)
{
    const uint8_t r = ClampByte(R), g = ClampByte(G), b = ClampByte(B);
    return gridOp(p, [&] {
        const int32_t w = p.width(), h = p.height();
        const int32_t s = borderSize(p, size);
        RandomGenerator& random = ActiveRandom();
        // The draws stop at the first failing test; their order is part of the result.
        auto erode = [&](int32_t x, int32_t y, uint8_t* px) {
            // A draw is never negative, so x = 0 and x = w-1 always fail a test, and the same
            // holds for y = 0 and y = h-1; the outermost ring always takes the colour.
            const bool keep = random.nextInt(s) < x && x < w - random.nextInt(s) - 1 && random.nextInt(s) < y
                && y < h - random.nextInt(s) - 1;
            if (!keep) setPixel(px, r, g, b);
        };
        // A draw is below s, so a pixel at least s from every edge passes all four tests: it takes
        // exactly four draws and stays. The interior of a row is skipped with one jump of the
        // generator; only the pixels near an edge draw one by one.
        const int32_t interior = s >= 1 ? w - 2 * s : 0;
        const RandomJump skip = RandomJump::of(4 * static_cast<uint64_t>(std::max(interior, 0)));
        for (int32_t y = 0; y < h; ++y) {
            p.DoProgress(y, h);
            uint8_t* px = p.row(y);
            // Only rows at least s from the top and bottom qualify; nearer rows may fail a y test
            // early, so their draw count varies and each pixel draws in turn.
            if (interior > 0 && y >= s && y < h - s) {
                for (int32_t x = 0; x < s; ++x)
                    erode(x, y, px + 3 * static_cast<size_t>(x));
                // The jump must equal exactly the draws the skipped pixels would have made, so the
                // right-hand border gets the same values as with pixel-by-pixel drawing.
                random.seed = skip.apply(random.seed);
                for (int32_t x = w - s; x < w; ++x)
                    erode(x, y, px + 3 * static_cast<size_t>(x));
                continue;
            }
            for (int32_t x = 0; x < w; ++x, px += 3)
                erode(x, y, px);
        }
        return true;
    });
}

bool FadeBorder(TImageProcessor& p, int32_t size, int32_t R, int32_t G, int32_t B)
{
    // Stored blue, green, red, in the same channel order as the pixels, so colour[c] pairs with
    // in[c].
    const uint8_t colour[3] = {ClampByte(B), ClampByte(G), ClampByte(R)};
    // Set by the first callable and read by the second, so it is only valid once the first has
    // run.
    int32_t s = 0;
    return sourceGridOp(
        p,
        [&] {
            s = borderSize(p, size);
            return true;
        },
        [&](const SourceView& src) {
            const int32_t w = p.width(), h = p.height();
            for (int32_t i = 0; i < s; ++i) {
                // The outer ring (i = 0) has weight 0 and takes the pure colour. With s = 4 the
                // source weights are 0, 0.25, 0.5 and 0.75, so even the innermost ring is not yet
                // the plain image.
                const float l = static_cast<float>(i) / static_cast<float>(s);
                const float k = 1.0f - l;
                // Pictures under 4 pixels force a size of 2 whose inner ring may leave the grid.
                auto fade = [&](int32_t x, int32_t y) {
                    if (!p.PixelInGrid(x, y)) return;
                    // Reading from src and not from the grid means a corner faded twice gets the
                    // same value both times.
                    const uint8_t* in = src.at(x, y);
                    uint8_t* out = p.pixel(x, y);
                    for (int c = 0; c < 3; ++c)
                        out[c] = FloatToByte(static_cast<float>(double(in[c]) * l + double(colour[c]) * k));
                };
                for (int32_t x = i; x <= w - 1 - i; ++x) {
                    fade(x, i);
                    fade(x, h - 1 - i);
                }
                for (int32_t y = i; y <= h - 1 - i; ++y) {
                    fade(i, y);
                    fade(w - 1 - i, y);
                }
            }
            // The middle is copied from the source; the guard skips the copy when the rings cover
            // the whole width.
            const int32_t rows = h - 2 * s;
            for (int32_t y = s; y < h - s; ++y) {
                p.DoProgress(y - s, rows);
                if (w - 2 * s > 0) std::memcpy(p.pixel(s, y), src.at(s, y), 3 * static_cast<size_t>(w - 2 * s));
            }
            return true;
        });
}

bool IrregularBorder(TImageProcessor& p, int32_t size, int32_t R, int32_t G, int32_t B)
{
    const uint8_t r = ClampByte(R), g = ClampByte(G), b = ClampByte(B);
    return gridOp(p, [&] {
        const int32_t w = p.width(), h = p.height();
        const int32_t s = borderSize(p, size);
        int32_t counter = 0;
        // The counter overshoots width + height by up to 4 over both phases; progress stops at 100.
        auto line = [&] {
            // Two per line, with progress reported every fifth line, when the counter reaches a
            // multiple of 10.
            counter += 2;
            if (counter % 10 == 0) p.DoProgress(std::min<int64_t>(counter, int64_t(w) + h), int64_t(w) + h);
        };
        // In the first phase each column x and its mirror w-1-x are painted for rows y <= d and y
        // >= h-1-d. With d = 3 and h = 20 that is rows 0-3 and 16-19, giving jagged top and bottom
        // bands whose depth changes from column to column.
        int32_t d = s / 2;
        // x runs to w/2 inclusive, so the mirrored columns meet; on odd widths the middle column
        // is painted twice.
        for (int32_t x = 0; x <= w / 2; ++x) {
            d = RandomStep(d, s);
            line();
            for (int32_t y = 0; y < h; ++y) {
                if (y > d && y < h - 1 - d) continue;
                setPixel(p.pixel(x, y), r, g, b);
                setPixel(p.pixel(w - 1 - x, y), r, g, b);
            }
        }
        d = s / 2;
        // The second phase repeats this by rows, for the left and right bands, starting again from
        // s/2.
        for (int32_t y = 0; y <= h / 2; ++y) {
            d = RandomStep(d, s);
            line();
            for (int32_t x = 0; x < w; ++x) {
                if (x > d && x < w - 1 - d) continue;
                setPixel(p.pixel(x, y), r, g, b);
                setPixel(p.pixel(x, h - 1 - y), r, g, b);
            }
        }
        return true;
    });
}

bool Frame(TImageProcessor& p, int32_t size, int32_t outerR, int32_t outerG, int32_t outerB, int32_t innerR,
    int32_t innerG, int32_t innerB)
{
    // Unlike the other borders, this size does not depend on the grid: 1 to 100 rings.
    const int32_t s = ClampInt(1, 100, size);
    std::vector<uint8_t> ramp(3 * static_cast<size_t>(s));
    // Channels are in blue, green, red order so the ramp matches the pixel layout.
    const int32_t outer[3] = {outerB, outerG, outerR}, inner[3] = {innerB, innerG, innerR};
    for (int32_t i = 0; i < s; ++i)
        for (int c = 0; c < 3; ++c) {
            // Exact in double for any pair of longs; the stored byte is the low 8 bits.
            const double step = std::nearbyint(double(i) * (double(inner[c]) - double(outer[c])) / double(s));
            ramp[3 * static_cast<size_t>(i) + c] = static_cast<uint8_t>(static_cast<int64_t>(step) + outer[c]);
        }
    return sourceGridOp(
        p, [&] { return createdSizeFits(int64_t(p.width()) + 2 * s, int64_t(p.height()) + 2 * s); },
        [&](const SourceView& src) { return drawFramedImage(p, src, ramp); });
}

bool FrameEx(TImageProcessor& p, bool Reverse)
{
    QImage strip;
    try {
        // Any exception while fetching the secondary picture turns into a plain failure.
        strip = borders::secondary24(p);
    } catch (const std::exception&) {
        return false;
    }
    // The strip must be one pixel thick (for example 1x20 or 20x1); its length gives the number of
    // rings.
    if (strip.isNull() || std::min(strip.width(), strip.height()) != 1) return false;
    const int32_t length = std::max(strip.width(), strip.height());
    return sourceGridOp(
        p, [&] { return createdSizeFits(int64_t(p.width()) + 2 * length, int64_t(p.height()) + 2 * length); },
        [&](const SourceView& src) {
            std::vector<uint8_t> ramp(3 * static_cast<size_t>(length));
            for (int32_t i = 0; i < length; ++i) {
                // For a vertical strip each scanline holds one pixel; for a horizontal one, pixel
                // i is 3*i bytes into row 0.
                const uchar* px = strip.width() == 1 ? strip.constScanLine(i) : strip.constScanLine(0) + 3 * i;
                // With Reverse, the strip's last pixel goes on the outer edge.
                std::memcpy(&ramp[3 * static_cast<size_t>(Reverse ? length - 1 - i : i)], px, 3);
            }
            return drawFramedImage(p, src, ramp);
        });
}

bool FrameExEx(TImageProcessor& p)
{
    QImage frame;
    try {
        frame = borders::secondary24(p);
    } catch (const std::exception&) {
        return false;
    }
    if (frame.isNull()) return false;
    return sourceGridOp(
        p, [&] { return frame.width() >= p.width() && frame.height() >= p.height(); },
        [&](const SourceView& src) {
            // The frame picture becomes the grid here and reaches Picture only with the finished pass.
            const int32_t fw = frame.width(), fh = frame.height();
            p.SetGridSize(fw, fh);
            for (int32_t y = 0; y < fh; ++y)
                std::memcpy(p.row(y), frame.constScanLine(y), p.rowBytes());
            const int32_t w = src.width(), h = src.height();
            // Centres the image, with ties rounded to even: fw = 101, w = 50 gives 25.5, so 26; fw
            // = 99, w = 50 gives 24.5, so 24.
            const int32_t ox = RoundHalfEven((fw - w) / 2.0), oy = RoundHalfEven((fh - h) / 2.0);
            for (int32_t y = 0; y < h; ++y) {
                p.DoProgress(y, h);
                std::memcpy(p.pixel(ox, y + oy), src.row(y), 3 * static_cast<size_t>(w));
            }
            return true;
        });
}

bool PaintOnCanvas(TImageProcessor& p, int32_t canvasWidth, int32_t canvasHeight, int32_t imageLeft, int32_t imageTop,
    int32_t canvasRed, int32_t canvasGreen, int32_t canvasBlue, int32_t shadowXoffset, int32_t shadowYoffset,
    int32_t shadowBlur, int32_t shadowRed, int32_t shadowGreen, int32_t shadowBlue)
{
    const uint8_t cr = ClampByte(canvasRed), cg = ClampByte(canvasGreen), cb = ClampByte(canvasBlue);
    const uint8_t sr = ClampByte(shadowRed), sg = ClampByte(shadowGreen), sb = ClampByte(shadowBlue);
    const int32_t offX = ClampInt(-100, 100, shadowXoffset), offY = ClampInt(-100, 100, shadowYoffset);
    // Steps 0 and 1 cover the fill, step 2 the shadow and 3 + pass each blur pass, hence passes +
    // 3.
    const int32_t passes = ClampInt(0, 20, shadowBlur);
    const int32_t steps = passes + 3;
    return sourceGridOp(
        p,
        [&] {
            // The canvas must be strictly larger than the image in both directions.
            return p.width() < canvasWidth && p.height() < canvasHeight && createdSizeFits(canvasWidth, canvasHeight);
        },
        [&](const SourceView& src) {
            const int32_t w = src.width(), h = src.height();
            p.DoProgress(0, steps);
            p.SetGridSize(canvasWidth, canvasHeight);
            p.FillWorkingGrid(cr, cg, cb);
            p.DoProgress(1, steps);
            // Columns [x0, x1) and rows [y0, y1) of a w x h rectangle at (left, top), inside the canvas.
            auto clip = [&](int64_t left, int64_t top, int32_t& x0, int32_t& x1, int32_t& y0, int32_t& y1) {
                x0 = static_cast<int32_t>(std::clamp<int64_t>(left, 0, canvasWidth));
                x1 = static_cast<int32_t>(std::clamp<int64_t>(left + w, 0, canvasWidth));
                y0 = static_cast<int32_t>(std::clamp<int64_t>(top, 0, canvasHeight));
                y1 = static_cast<int32_t>(std::clamp<int64_t>(top + h, 0, canvasHeight));
            };
            int32_t x0 = 0, x1 = 0, y0 = 0, y1 = 0;
            // With no offset the shadow would sit wholly under the image, so neither it nor the
            // blur is drawn.
            if (offX != 0 || offY != 0) {
                clip(int64_t(imageLeft) + offX, int64_t(imageTop) + offY, x0, x1, y0, y1);
                for (int32_t y = y0; y < y1; ++y)
                    for (int32_t x = x0; x < x1; ++x)
                        setPixel(p.pixel(x, y), sr, sg, sb);
                p.DoProgress(2, steps);
                // In place: a pixel reads its upper neighbours as already smoothed in this pass.
                const int32_t cw = canvasWidth, ch = canvasHeight;
                for (int32_t pass = 0; pass < passes; ++pass) {
                    for (int32_t y = 0; y < ch; ++y) {
                        const uint8_t* up = p.row(std::max(y - 1, 0));
                        const uint8_t* down = p.row(std::min(y + 1, ch - 1));
                        uint8_t* out = p.row(y);
                        for (int32_t x = 0; x < cw; ++x) {
                            // Each pixel becomes the truncated mean of its four diagonal
                            // neighbours, clamped at the canvas edges; for example (255 + 255 + 0
                            // + 0) / 4 = 127. The blur covers the whole canvas, not just the
                            // shadow.
                            const size_t l = 3 * static_cast<size_t>(std::max(x - 1, 0));
                            const size_t r = 3 * static_cast<size_t>(std::min(x + 1, cw - 1));
                            for (int c = 0; c < 3; ++c)
                                out[3 * static_cast<size_t>(x) + c]
                                    = static_cast<uint8_t>((up[l + c] + up[r + c] + down[l + c] + down[r + c]) / 4);
                        }
                    }
                    p.DoProgress(3 + pass, steps);
                }
            }
            clip(imageLeft, imageTop, x0, x1, y0, y1);
            // dx and dy give the source pixel that lands at (x0, y0): imageLeft = -10 gives x0 = 0
            // and dx = 10.
            const int64_t dx = int64_t(x0) - imageLeft, dy = int64_t(y0) - imageTop;
            // Checking x1 > x0 skips the copy when the image lies wholly left or right of the
            // canvas.
            for (int32_t y = y0; y < y1 && x1 > x0; ++y)
                std::memcpy(p.pixel(x0, y), src.at(static_cast<int32_t>(dx), static_cast<int32_t>(dy + (y - y0))),
                    3 * static_cast<size_t>(x1 - x0));
            return true;
        });
}

} // namespace mirovex
