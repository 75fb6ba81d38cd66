// Composition with SecondaryPicture: the mask, plain and moded blends, logical operations and
// concatenation.
#include "ops/borders/border_frame.h"
#include "ops/borders/border_ops.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace mirovex {

namespace {

/// Runs `channel(base, layer) -> byte` on the three channels of every (selected) pixel that has a
/// counterpart in the secondary.
template <class ChannelFn> bool layerOp(TImageProcessor& p, const QImage& layer, bool selection, ChannelFn&& channel)
{
    // The sizes are read once. A grid pixel beyond the secondary's width or height is left as it
    // is. For example, on a 100x80 grid with a 60x80 secondary, columns 60..99 keep their bytes.
    const int32_t lw = layer.width(), lh = layer.height();
    return pointOp(p, selection, [&](uint8_t* px, int32_t x, int32_t y) {
        if (x >= lw || y >= lh) return;
        // The layer rows are 3 bytes per pixel after secondary24, so channel c of the grid pixel
        // is paired with byte c of the layer pixel at the same x, y.
        const uchar* l = layer.constScanLine(y) + 3 * x;
        for (int c = 0; c < 3; ++c)
            px[c] = channel(px[c], l[c]);
    });
}

// Any std::exception thrown while reading or normalising the secondary becomes False, and so does
// an empty secondary. Callers pass a fresh QImage, so on an exception it stays null.
bool takeSecondary(TImageProcessor& p, QImage& out)
{
    try {
        out = borders::secondary24(p);
    } catch (const std::exception&) {
        return false;
    }
    return !out.isNull();
}

} // namespace

// Integer division truncates here. Burn with a 200 and b 100 gives (55 x 256) / 100 = 140, so 255
// - 140 = 115. Dodge with a 100 and b 155 gives 25600 / 100 = 256, which min brings to 255.
int32_t LayerBlend(TxLayerBlendMode mode, int32_t a, int32_t b)
{
    switch (mode) {
    case TxLayerBlendMode::lbAdditive:
        return std::min(a + b, 255);
    case TxLayerBlendMode::lbAverage:
        return (a + b) / 2;
    case TxLayerBlendMode::lbBurn:
        // The b == 0 test keeps the division defined; the max stops results below 0.
        return b == 0 ? 0 : std::max(0, 255 - ((255 - a) * 256) / b);
    case TxLayerBlendMode::lbDarken:
        return std::min(a, b);
    case TxLayerBlendMode::lbDifference:
        return std::abs(a - b);
    case TxLayerBlendMode::lbDodge:
        // The b == 255 test avoids dividing by zero.
        return b == 255 ? 255 : std::min(255, (a * 256) / (255 - b));
    case TxLayerBlendMode::lbExclusion:
        return a + b - (a * b) / 128;
    case TxLayerBlendMode::lbHardLight:
        return b < 128 ? (a * b) / 127 : 255 - ((255 - b) * (255 - a)) / 127;
    case TxLayerBlendMode::lbLighten:
        return std::max(a, b);
    case TxLayerBlendMode::lbMultiply:
        return (a * b) / 255;
    case TxLayerBlendMode::lbOverlay:
        return a < 128 ? (a * b) / 128 : 255 - ((255 - a) * (255 - b)) / 128;
    case TxLayerBlendMode::lbScreen:
        return 255 - ((255 - a) * (255 - b)) / 255;
    case TxLayerBlendMode::lbSoftLight: {
        const int32_t m = (a * b) / 255;
        const int32_t s = 255 - ((255 - a) * (255 - b)) / 255;
        // Soft light moves from the multiply value m toward the screen value s by a / 255. For a
        // 128 and b 64: m = 32 and s = 255 - 24257 / 255 = 160, so the result is 32 + 16384 / 255
        // = 96.
        return m + (a * (s - m)) / 255;
    }
    case TxLayerBlendMode::lbSubtractive:
        return std::max(a + b - 255, 0);
    }
    return 0;
}

// The grid is loaded before the secondary is checked, so the sizes compared below are those of the
// loaded picture.
bool FuzzyMask(TImageProcessor& p, int32_t R, int32_t G, int32_t B)
{
    p.LoadGrid(); // outside the frame
    // The colour is stored in the pixels' byte order (blue, green, red), so it can be copied whole
    // with memcpy below.
    const uint8_t colour[3] = {ClampByte(B), ClampByte(G), ClampByte(R)};
    if (p.SecondaryPicture().isNull()) return false;
    p.NormalizeSecondary();
    const QImage mask = p.SecondaryPicture();
    // A mask of another size answers False before pointOp runs, so no pixel is written.
    if (mask.width() != p.width() || mask.height() != p.height()) return false;
    return pointOp(p, false, [&](uint8_t* px, int32_t x, int32_t y) {
        // A guard only: the grid is reloaded from the Picture whose size was just compared.
        if (x >= mask.width() || y >= mask.height()) return;
        const uchar* m = mask.constScanLine(y) + 3 * x;
        // The mask bytes are read as blue, green, red and passed to Luminance in red, green, blue
        // order.
        const int32_t lum = Luminance(m[2], m[1], m[0]);
        if (lum == 255) return;
        if (lum == 0) {
            std::memcpy(px, colour, 3);
            return;
        }
        // The divisor is 256, not 255, and luminance 255 has already returned, so t stays below 1.
        // For luminance 128, pixel 200 and colour 0: t = 0.5, which gives 100.
        const float t = static_cast<float>(lum) / 256.0f;
        const float u = 1.0f - t;
        for (int c = 0; c < 3; ++c)
            px[c] = FloatToByte(static_cast<float>(double(t) * px[c] + double(u) * colour[c]));
    });
}

bool Blend(TImageProcessor& p, int32_t amount, bool selection)
{
    // The amount is clamped before the secondary is read. For amount 30, base 100 and layer 200:
    // 0.7 x 100 + 0.3 x 200 = 130.
    const float c = static_cast<float>(ClampInt(0, 100, amount)) / 100.0f;
    const float keep = 1.0f - c;
    QImage layer;
    if (!takeSecondary(p, layer)) return false;
    return layerOp(p, layer, selection, [&](uint8_t base, uint8_t over) {
        return FloatToByte(static_cast<float>(double(keep) * base + double(c) * over));
    });
}

bool BlendEx(TImageProcessor& p, TxLayerBlendMode mode, int32_t amount, bool selection)
{
    // Multiply at amount 50, base 200 and layer 100: LayerBlend gives 20000 / 255 = 78, so 200 x
    // 0.5 + 78 x 0.5 = 139.
    const float c = static_cast<float>(ClampInt(0, 100, amount)) / 100.0f;
    const float keep = 1.0f - c;
    QImage layer;
    if (!takeSecondary(p, layer)) return false;
    return layerOp(p, layer, selection, [&](uint8_t base, uint8_t over) {
        const int32_t f = LayerBlend(mode, base, over);
        return FloatToByte(static_cast<float>(double(base) * keep + double(f) * c));
    });
}

bool LogicalOperation(TImageProcessor& p, TxLogicalOperation operation, bool clipped, bool selection)
{
    using Op = TxLogicalOperation;
    // Unclipped keeps the low byte and clipped saturates. A shift left of 200 gives 400, stored as
    // 144 unclipped or 255 clipped. A DIFF of 10 - 20 gives 246 unclipped or 0 clipped.
    auto store = [clipped](int32_t v) { return clipped ? ClampByte(v) : static_cast<uint8_t>(v & 0xFF); };
    // The unary operations run before the secondary is looked at, so an empty secondary does not
    // make them answer False.
    if (operation == Op::loNOT || operation == Op::loSHL || operation == Op::loSHR) {
        return pointOp(p, selection, [&](uint8_t* px, int32_t, int32_t) {
            for (int c = 0; c < 3; ++c) {
                const int32_t a = px[c];
                // NOT is a ^ 255, which is 255 - a. SHR halves with truncation, so 201 becomes
                // 100.
                px[c] = store(operation == Op::loNOT ? a ^ 255 : operation == Op::loSHL ? a * 2 : a / 2);
            }
        });
    }
    QImage layer;
    if (!takeSecondary(p, layer)) return false;
    // The channel bytes arrive widened to int32_t, so sums, differences and complements are worked
    // out before store narrows them.
    return layerOp(p, layer, selection, [&](int32_t a, int32_t b) -> uint8_t {
        switch (operation) {
        case Op::loABSDIFF:
            return store(std::abs(a - b));
        case Op::loAND:
            return store(a & b);
        case Op::loDIFF:
            return store(a - b);
        case Op::loMAX:
            return store(std::max(a, b));
        case Op::loMIN:
            return store(std::min(a, b));
        case Op::loNAND:
            return store((a & b) ^ 255);
        case Op::loNOR:
            return store((a | b) ^ 255);
        case Op::loNXOR:
            return store(a ^ b ^ 255);
        case Op::loOR:
            return store(a | b);
        case Op::loSUM:
            return store(a + b);
        case Op::loXOR:
            return store(a ^ b);
        default:
            return 0;
        }
    });
}

bool Concatenate(TImageProcessor& p, TxConcatenationEdge edge, int32_t R, int32_t G, int32_t B)
{
    using E = TxConcatenationEdge;
    const uint8_t r = ClampByte(R), g = ClampByte(G), b = ClampByte(B);
    // An edge value above ceBottom's is rejected before the secondary is read or the grid is
    // touched.
    if (static_cast<uint8_t>(edge) > static_cast<uint8_t>(E::ceBottom)) return false;
    QImage other;
    if (!takeSecondary(p, other)) return false;
    const int32_t sw = other.width(), sh = other.height();
    const bool sideBySide = edge == E::ceLeft || edge == E::ceRight;
    return sourceGridOp(
        p,
        [&] {
            // The sums are widened to 64 bits so a large width plus the secondary's width cannot
            // overflow before the size check.
            return sideBySide ? createdSizeFits(int64_t(p.width()) + sw, p.height())
                              : createdSizeFits(p.width(), int64_t(p.height()) + sh);
        },
        [&](const SourceView& src) {
            const int32_t w = src.width(), h = src.height();
            // The shared edge keeps the image's extent. Side by side, the height is the image's,
            // so a taller secondary is cut at the top and bottom. Stacked, a wider secondary is
            // cut at the sides.
            const int32_t nw = sideBySide ? w + sw : w, nh = sideBySide ? h : h + sh;
            p.SetGridSize(nw, nh);
            // The fill comes first, so the part of the grid that neither picture covers shows the
            // colour.
            p.FillWorkingGrid(r, g, b);
            // The centring offsets go negative when the secondary is larger. For an image 50 high
            // and a secondary 70 high, dy = (50 - 70) / 2 = -10. With ceLeft, the secondary's rows
            // 0..9 and 60..69 then fall outside the grid.
            const int32_t dx = (w - sw) / 2, dy = (h - sh) / 2;
            // Where the secondary and the image land.
            int32_t sx = 0, sy = 0, ix = 0, iy = 0;
            // Left puts the image after the secondary's width, right puts the secondary after the
            // image's width, and top and bottom do the same vertically. The secondary takes the
            // centring offset along the shared edge.
            switch (edge) {
            case E::ceLeft:
                sy = dy;
                ix = sw;
                break;
            case E::ceRight:
                sx = w;
                sy = dy;
                break;
            case E::ceTop:
                sx = dx;
                iy = sh;
                break;
            case E::ceBottom:
                sx = dx;
                sy = h;
                break;
            }
            // The side-by-side progress total counts every pixel visited, dropped ones included,
            // so the count reaches the total exactly.
            const int64_t total = int64_t(sw) * sh + int64_t(w) * h;
            int64_t copied = 0, rows = 0;
            // One picture at (ox, oy), row by row; pixels beyond the new grid are dropped.
            auto place = [&](int32_t pw, int32_t ph, int32_t ox, int32_t oy, auto rowOf) {
                for (int32_t y = 0; y < ph; ++y) {
                    // When stacked, progress counts rows of both pictures against nh, and h + sh
                    // equals nh.
                    if (!sideBySide) p.DoProgress(rows++, nh);
                    const uint8_t* in = rowOf(y);
                    const int32_t ty = y + oy;
                    for (int32_t x = 0; x < pw; ++x) {
                        const int32_t tx = x + ox;
                        if (tx >= 0 && tx < nw && ty >= 0 && ty < nh) std::memcpy(p.pixel(tx, ty), in + 3 * x, 3);
                        // Side by side, progress is reported every tenth pixel.
                        if (sideBySide && ++copied % 10 == 0) p.DoProgress(copied, total);
                    }
                }
            };
            auto secondaryRow = [&](int32_t y) { return other.constScanLine(y); };
            auto imageRow = [&](int32_t y) { return src.row(y); };
            // The two placements never overlap, so the order only decides which picture's progress
            // comes first: left and top copy the secondary first.
            if (edge == E::ceLeft || edge == E::ceTop) {
                place(sw, sh, sx, sy, secondaryRow);
                place(w, h, ix, iy, imageRow);
            } else {
                place(w, h, ix, iy, imageRow);
                place(sw, sh, sx, sy, secondaryRow);
            }
            return true;
        });
}

} // namespace mirovex
