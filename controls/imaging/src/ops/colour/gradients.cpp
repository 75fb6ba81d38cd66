// Radial gradients of brightness, saturation, contrast and colour around a centre.
#include "ops/colour/colour_driver.h"
#include "ops/colour/colour_ops.h"

#include <cmath>

namespace mirovex {

namespace {

/// Calls fn(bgr, ratio) for every pixel, ratio being the single distance from (cx, cy) over the
/// farthest corner's distance (never 0 on a grid of at least 1 x 1), or 1 minus that.
template <class Fn> bool radialOp(TImageProcessor& p, int32_t cx, int32_t cy, bool reverse, Fn&& fn)
{
    return gridOp(p, [&] {
        const long double far = p.FarthestCornerDistance(cx, cy);
        const int32_t w = p.width(), h = p.height();
        for (int32_t y = 0; y < h; ++y) {
            p.DoProgress(y, h);
            // In extended precision: centres far outside the grid must not overflow the squares.
            const long double dy = static_cast<long double>(y) - cy;
            uint8_t* px = p.row(y);
            for (int32_t x = 0; x < w; ++x, px += 3) {
                const long double dx = static_cast<long double>(x) - cx;
                const float d = static_cast<float>(std::sqrt(dy * dy + dx * dx));
                const float ratio = static_cast<float>(reverse ? 1.0L - d / far : d / far);
                fn(px, ratio);
            }
        }
        return true;
    });
}

} // namespace

bool BrightnessGradient(TImageProcessor& p, int32_t cx, int32_t cy, int32_t amount, bool Reverse)
{
    const long double a = ClampInt(-100, 100, amount);
    return radialOp(p, cx, cy, Reverse, [&](uint8_t* bgr, float h) {
        for (int c = 0; c < 3; ++c)
            bgr[c] = FloatToByte(static_cast<float>(bgr[c] + a * h));
    });
}

bool SaturationGradient(TImageProcessor& p, int32_t cx, int32_t cy, int32_t amount, bool Reverse)
{
    const long double a = ClampInt(-100, 100, amount);
    return radialOp(p, cx, cy, Reverse, [&](uint8_t* bgr, float h) {
        const float k = static_cast<float>(a * h / 100.0L);
        const float m = static_cast<float>(static_cast<long double>(bgr[0] + bgr[1] + bgr[2]) / 3.0L);
        for (int c = 0; c < 3; ++c) {
            const long double v = bgr[c];
            bgr[c] = FloatToByte(static_cast<float>(v + k * (v - m)));
        }
    });
}

bool ContrastGradient(TImageProcessor& p, int32_t cx, int32_t cy, int32_t amount, bool Reverse)
{
    const long double a = ClampInt(-100, 100, amount);
    return radialOp(p, cx, cy, Reverse, [&](uint8_t* bgr, float h) {
        const float k = static_cast<float>(a * h / 100.0L);
        for (int c = 0; c < 3; ++c) {
            const long double v = bgr[c];
            bgr[c] = FloatToByte(static_cast<float>(v + k * (v - 127)));
        }
    });
}

bool ColorGradient(TImageProcessor& p, int32_t cx, int32_t cy, int32_t R, int32_t G, int32_t B)
{
    const long double colourOf[3]
        = {static_cast<long double>(B), static_cast<long double>(G), static_cast<long double>(R)};
    return radialOp(p, cx, cy, true, [&](uint8_t* bgr, float f) {
        const float g = static_cast<float>(1.0L - f);
        for (int c = 0; c < 3; ++c)
            bgr[c] = FloatToByte(static_cast<float>(f * static_cast<long double>(bgr[c]) + g * colourOf[c]));
    });
}

} // namespace mirovex
