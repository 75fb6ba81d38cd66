// Polar distortions, the loupe, the sine wave and the twirls.
#include "engine/random.h"
#include "ops/distortions/distortion_ops.h"
#include "ops/distortions/map_driver.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace mirovex {

using distort::background;
using distort::mapOp;
using distort::round64;

namespace {

/// The polar frame shared by the six polar distortions: `remap(rho, theta, rho', theta')` gives
/// the source's polar position for the output's.
template <class Remap>
bool polarOp(TImageProcessor& p, int64_t cx, int64_t cy, std::optional<Background> bg, Remap&& remap)
{
    return mapOp(p, bg, distort::always, [&](int32_t x, int32_t y, int64_t& sx, int64_t& sy) {
        float rho = 0, theta = 0;
        distort::polar(int64_t(x) - cx, cy - int64_t(y), rho, theta);
        float rho2 = rho, theta2 = theta;
        remap(rho, theta, rho2, theta2);
        int64_t u = 0, v = 0;
        distort::cartesian(rho2, theta2, u, v);
        sx = cx + u;
        sy = cy - v;
        return true;
    });
}

} // namespace

bool FishEye(TImageProcessor& p, int32_t R, int32_t G, int32_t B)
{
    int64_t cx = 0, cy = 0;
    double e = 0;
    // The centre comes from the loaded grid, so the frame is written out here.
    return mapOp(
        p, background(R, G, B),
        [&](int32_t w, int32_t h) {
            cx = w / 2;
            cy = h / 2;
            e = std::min(w / 2, h / 2);
            return e > 0; // a 1-pixel side would divide by zero
        },
        [&](int32_t x, int32_t y, int64_t& sx, int64_t& sy) {
            float rho = 0, theta = 0;
            distort::polar(int64_t(x) - cx, cy - int64_t(y), rho, theta);
            const float rho2 = static_cast<float>(double(rho) * double(rho) / e);
            int64_t u = 0, v = 0;
            distort::cartesian(rho2, theta, u, v);
            sx = cx + u;
            sy = cy - v;
            return true;
        });
}

bool Twist(TImageProcessor& p, int32_t cx, int32_t cy, int32_t amount, int32_t R, int32_t G, int32_t B)
{
    amount = ClampInt(-100, 100, amount);
    const float k = static_cast<float>(amount * distort::kPi / 18000.0);
    return polarOp(p, cx, cy, background(R, G, B), [k](float rho, float theta, float&, float& theta2) {
        theta2 = static_cast<float>(double(theta) + double(k) * double(rho));
    });
}

bool Explode(TImageProcessor& p, int32_t cx, int32_t cy, int32_t amount)
{
    amount = ClampInt(1, 100, amount);
    return polarOp(p, cx, cy, std::nullopt, [amount](float rho, float, float& rho2, float&) {
        const double r = RandomFloat();
        rho2 = static_cast<float>((1.0 - r * amount / 100.0) * double(rho));
    });
}

bool Implode(TImageProcessor& p, int32_t cx, int32_t cy, int32_t amount, int32_t R, int32_t G, int32_t B)
{
    amount = ClampInt(1, 100, amount);
    return polarOp(p, cx, cy, background(R, G, B), [amount](float rho, float, float& rho2, float&) {
        const double r = RandomFloat();
        rho2 = static_cast<float>((r * amount / 100.0 + 1.0) * double(rho));
    });
}

bool Punch(TImageProcessor& p, int32_t cx, int32_t cy, int32_t amount)
{
    amount = ClampInt(1, 100, amount);
    const float k = static_cast<float>(-0.002 / amount);
    return polarOp(p, cx, cy, std::nullopt, [k](float rho, float, float& rho2, float&) {
        const double r = rho;
        rho2 = static_cast<float>(r * (1.0 - std::exp(double(k) * r * r)));
    });
}

bool Pinch(TImageProcessor& p, int32_t cx, int32_t cy, int32_t amount, int32_t R, int32_t G, int32_t B)
{
    amount = ClampInt(1, 100, amount);
    const float k = static_cast<float>(-0.002 / amount);
    return polarOp(p, cx, cy, background(R, G, B), [k](float rho, float, float& rho2, float&) {
        const double r = rho;
        rho2 = static_cast<float>(r * (std::exp(double(k) * r * r) + 1.0));
    });
}

bool Loupe(TImageProcessor& p, int32_t cx, int32_t cy, int32_t radius, int32_t strength)
{
    radius = ClampInt(1, 250, radius);
    strength = ClampInt(1, 100, strength);
    int64_t w = 0, h = 0;
    return mapOp(
        p, std::nullopt,
        [&](int32_t width, int32_t height) {
            w = width;
            h = height;
            return true;
        },
        [&](int32_t x, int32_t y, int64_t& sx, int64_t& sy) {
            const double dx = double(int64_t(x) - cx), dy = double(int64_t(y) - cy);
            const float l = static_cast<float>(std::sqrt(dy * dy + dx * dx));
            const float f = (l > 0.0f && l <= float(radius)) ? static_cast<float>(double(strength) / double(l)) : 1.0f;
            sx = std::clamp<int64_t>(round64(dx / double(f) + double(cx)), 0, w - 1);
            sy = std::clamp<int64_t>(round64(dy / double(f) + double(cy)), 0, h - 1);
            return true;
        });
}

bool SineWave(TImageProcessor& p, int32_t amplitudeX, int32_t amplitudeY, float frequencyX, float frequencyY, int32_t R,
    int32_t G, int32_t B)
{
    if (!allFinite({frequencyX, frequencyY})) return false;
    amplitudeX = ClampInt(0, 100, amplitudeX);
    amplitudeY = ClampInt(0, 100, amplitudeY);
    const float kx = distort::radians(ClampRound(frequencyX, 100.0f, 0.0f));
    const float ky = distort::radians(ClampRound(frequencyY, 100.0f, 0.0f));
    return mapOp(p, background(R, G, B), distort::always, [&](int32_t x, int32_t y, int64_t& sx, int64_t& sy) {
        sx = x + round64(std::sin(double(kx) * y) * amplitudeX);
        sy = y + round64(std::sin(double(ky) * x) * amplitudeY);
        return true;
    });
}

namespace {

bool twirl(TImageProcessor& p, int32_t cx, int32_t cy, int32_t angle, std::optional<Background> bg)
{
    const double turn = distort::radians(static_cast<double>(std::abs(int64_t(angle))));
    const double s = angle > 0 ? 1.0 : -1.0;
    double reach = 1;
    return mapOp(
        p, bg,
        [&](int32_t w, int32_t h) {
            reach = double(std::max({int64_t(cx), int64_t(w) - cx, int64_t(cy), int64_t(h) - cy}));
            return true;
        },
        [&](int32_t x, int32_t y, int64_t& sx, int64_t& sy) {
            const double dx = double(int64_t(x) - cx), dy = double(int64_t(y) - cy);
            const double rho = std::sqrt(dy * dy + dx * dx);
            const double l = rho / reach;
            if (l > 1.0) {
                sx = x;
                sy = y;
                return true;
            }
            const double phi = std::atan2(dx, dy) + turn * (1.0 - l) * s;
            sx = round64(rho * std::sin(phi) + double(cx));
            sy = round64(rho * std::cos(phi) + double(cy));
            return true;
        });
}

} // namespace

bool Twirl(TImageProcessor& p, int32_t cx, int32_t cy, int32_t angle)
{
    return twirl(p, cx, cy, angle, std::nullopt);
}

bool TwirlEx(TImageProcessor& p, int32_t cx, int32_t cy, int32_t angle, int32_t R, int32_t G, int32_t B)
{
    return twirl(p, cx, cy, angle, background(R, G, B));
}

} // namespace mirovex
