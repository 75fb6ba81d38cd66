// Polar distortions, the loupe, the sine wave and the twirls.
#include "engine/random.h"
#include "engine/vector_level.h"
#include "ops/distortions/distortion_ops.h"
#include "ops/distortions/map_driver.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

namespace mirovex {

using distort::background;
using distort::round64;

namespace {

/// A remap that moves each point along its ray: `radius(rho) -> rho'` in single precision, called
/// once per output pixel in reading order (the random ones draw from the generator).
///
/// The round trip through atan2, cos and sin is slow. The same point is (dx, dy) x rho' / rho in
/// double precision, which differs from the round trip only by what the single-precision angle
/// loses (at most |theta| x 2^-24 radians, times rho') and a few double roundings; wherever that
/// result is farther than twice that margin from a half, both round to the same integers. The
/// pixels near a half take the round trip itself.
template <class Radius> auto radialMap(const int64_t& cx, const int64_t& cy, Radius radius)
{
    return [&cx, &cy, radius](int32_t x, int32_t y, int64_t& sx, int64_t& sy) mutable {
        const int64_t dx = int64_t(x) - cx, dy = cy - int64_t(y);
        const double fx = double(dx), fy = double(dy);
        const double r2 = fx * fx + fy * fy; // exact for any 32-bit offsets
        const double rhoD = std::sqrt(r2);
        const float rho = static_cast<float>(rhoD);
        const float rho2 = radius(rho);
        const double margin = 2.0 * std::fabs(double(rho2)) * (distort::kPi * 0x1p-24 + 1e-14) + 1e-9;
        if (r2 > 0 && margin < 0.25) {
            const double q = double(rho2) / rhoD;
            const double u = fx * q, v = fy * q;
            if (ClearOfHalf(u, margin) && ClearOfHalf(v, margin)) {
                sx = cx + int64_t(NearestEven(u));
                sy = cy - int64_t(NearestEven(v));
                return true;
            }
        }
        float same = 0, theta = 0;
        distort::polar(dx, dy, same, theta);
        int64_t u = 0, v = 0;
        distort::cartesian(rho2, theta, u, v);
        sx = cx + u;
        sy = cy - v;
        return true;
    };
}

} // namespace

namespace {

/// Doubles, 64-bit integers and singles, Lanes of them side by side.
template <int Lanes> struct Lanes64;
template <> struct Lanes64<2> {
    typedef double D __attribute__((vector_size(16)));
    typedef int64_t I __attribute__((vector_size(16)));
    typedef float F __attribute__((vector_size(8)));
};
template <> struct Lanes64<4> {
    typedef double D __attribute__((vector_size(32)));
    typedef int64_t I __attribute__((vector_size(32)));
    typedef float F __attribute__((vector_size(16)));
};
template <> struct Lanes64<8> {
    typedef double D __attribute__((vector_size(64)));
    typedef int64_t I __attribute__((vector_size(64)));
    typedef float F __attribute__((vector_size(32)));
};

/// The source positions of a whole row, made by `row(y, width, sx*, sy*)` the first time the row
/// is asked for: the row functions below settle several pixels at once.
class RowPositions {
public:
    void resize(int32_t width)
    {
        m_sx.assign(size_t(width), 0);
        m_sy.assign(size_t(width), 0);
        m_y = -1;
    }
    template <class RowFn> bool at(int32_t x, int32_t y, int64_t& sx, int64_t& sy, RowFn&& row)
    {
        if (y != m_y) {
            row(y, int32_t(m_sx.size()), m_sx.data(), m_sy.data());
            m_y = y;
        }
        sx = m_sx[size_t(x)];
        sy = m_sy[size_t(x)];
        return true;
    }

private:
    std::vector<int64_t> m_sx;
    std::vector<int64_t> m_sy;
    int32_t m_y = -1;
};

/// The twist about (x0, y0) by k radians per pixel of radius.
struct TwistSpec {
    int64_t x0;
    int64_t y0;
    float k;
};

// theta' = theta + k rho, rounded to single: the offset turned by k rho, scaled by rho / |offset|
// in double precision, lands within a margin of the round trip (the single-precision angles'
// losses, |theta| <= pi and |theta'| <= pi + |k rho|, times rho); only the pixels that fall
// near a half take the round trip.
void twistPoint(const TwistSpec& t, int32_t x, int32_t y, int64_t& sx, int64_t& sy)
{
    const int64_t x0 = t.x0, y0 = t.y0;
    const float k = t.k;
    const int64_t dx = int64_t(x) - x0, dy = y0 - int64_t(y);
    const double fx = double(dx), fy = double(dy);
    const double r2 = fx * fx + fy * fy;
    const double rhoD = std::sqrt(r2);
    const float rho = static_cast<float>(rhoD);
    const double turn = double(k) * double(rho);
    const double margin
        = 2.0 * double(rho) * ((2.0 * distort::kPi + std::fabs(turn)) * 0x1p-24 + 2.0 * distort::kNearError + 1e-14)
        + 1e-9;
    if (r2 > 0 && margin < 0.25 && std::fabs(turn) <= distort::kNearAngle) {
        double c = 0, s = 0;
        distort::sinCosNear(turn, s, c);
        const double q = double(rho) / rhoD;
        const double u = (fx * c - fy * s) * q, v = (fx * s + fy * c) * q;
        if (ClearOfHalf(u, margin) && ClearOfHalf(v, margin)) {
            sx = x0 + int64_t(NearestEven(u));
            sy = y0 - int64_t(NearestEven(v));
            return;
        }
    }
    float same = 0, theta = 0;
    distort::polar(dx, dy, same, theta);
    const float theta2 = static_cast<float>(double(theta) + double(k) * double(rho));
    int64_t u = 0, v = 0;
    distort::cartesian(rho, theta2, u, v);
    sx = x0 + u;
    sy = y0 - v;
}

/// twistPoint for `Lanes` pixels of a row at once: its fast form, lane by lane the same IEEE
/// steps in the same order; the lanes it does not settle take twistPoint itself.
template <int Lanes>
[[gnu::always_inline]] inline void twistRowBody(
    const TwistSpec& t, int32_t y, int32_t width, int64_t* sxs, int64_t* sys)
{
    using D = typename Lanes64<Lanes>::D;
    using I = typename Lanes64<Lanes>::I;
    using F = typename Lanes64<Lanes>::F;
    constexpr double shift = 6755399441055744.0; // NearestEven's
    const D zero = {};
    const D fy = zero + double(t.y0 - int64_t(y));
    const double k = double(t.k);
    D offset;
    for (int i = 0; i < Lanes; ++i)
        offset[i] = double(i);
    int32_t x = 0;
    for (; x + Lanes <= width; x += Lanes) {
        const D fx = (zero + double(int64_t(x) - t.x0)) + offset; // exact: integers
        const D r2 = fx * fx + fy * fy;
        D rhoD;
        for (int i = 0; i < Lanes; ++i)
            rhoD[i] = std::sqrt(r2[i]);
        const D rho = __builtin_convertvector(__builtin_convertvector(rhoD, F), D);
        const D turn = k * rho;
        const D absTurn = turn < 0.0 ? -turn : turn;
        const D margin
            = 2.0 * rho * ((2.0 * distort::kPi + absTurn) * 0x1p-24 + 2.0 * distort::kNearError + 1e-14) + 1e-9;
        D quarter, r, sn, cs;
        distort::reduceQuarterTurns(turn, quarter, r);
        distort::sinCosTaylor(r, sn, cs);
        const I q = __builtin_convertvector(quarter, I) & 3;
        D s, c;
        distort::turnByQuadrant(q, sn, cs, s, c);
        const D scale = rho / rhoD;
        const D u = (fx * c - fy * s) * scale, v = (fx * s + fy * c) * scale;
        const D ru = (u + shift) - shift, rv = (v + shift) - shift;
        const D room = 0.5 - margin, fu = u - ru, fv = v - rv;
        const I settled = (r2 > 0.0) & (margin < 0.25) & (absTurn <= distort::kNearAngle)
            & ((fu < 0.0 ? -fu : fu) < room) & ((fv < 0.0 ? -fv : fv) < room);
        const I su = __builtin_convertvector(ru, I), sv = __builtin_convertvector(rv, I);
        for (int i = 0; i < Lanes; ++i) {
            if (settled[i]) {
                sxs[x + i] = t.x0 + su[i];
                sys[x + i] = t.y0 - sv[i];
            } else {
                twistPoint(t, x + i, y, sxs[x + i], sys[x + i]);
            }
        }
    }
    for (; x < width; ++x)
        twistPoint(t, x, y, sxs[x], sys[x]);
}

void twistRowBase(const TwistSpec& t, int32_t y, int32_t width, int64_t* sxs, int64_t* sys)
{
    twistRowBody<2>(t, y, width, sxs, sys);
}

__attribute__((target("avx2"))) void twistRowAvx2(
    const TwistSpec& t, int32_t y, int32_t width, int64_t* sxs, int64_t* sys)
{
    twistRowBody<4>(t, y, width, sxs, sys);
}

__attribute__((target("avx512f"))) void twistRowAvx512(
    const TwistSpec& t, int32_t y, int32_t width, int64_t* sxs, int64_t* sys)
{
    twistRowBody<8>(t, y, width, sxs, sys);
}

} // namespace

bool FishEye(TImageProcessor& p, int32_t R, int32_t G, int32_t B)
{
    int64_t cx = 0, cy = 0;
    double e = 0;
    // The centre comes from the loaded grid, so the frame is written out here.
    return remapOp(
        p, background(R, G, B),
        [&](int32_t w, int32_t h) {
            cx = w / 2;
            cy = h / 2;
            e = std::min(w / 2, h / 2);
            return e > 0; // a 1-pixel side would divide by zero
        },
        radialMap(cx, cy, [&e](float rho) { return static_cast<float>(double(rho) * double(rho) / e); }));
}

bool Twist(TImageProcessor& p, int32_t cx, int32_t cy, int32_t amount, int32_t R, int32_t G, int32_t B)
{
    amount = ClampInt(-100, 100, amount);
    const TwistSpec t {cx, cy, static_cast<float>(amount * distort::kPi / 18000.0)};
    const auto row = vectorLevel() >= VectorLevel::Avx512 ? twistRowAvx512
        : vectorLevel() >= VectorLevel::Avx2              ? twistRowAvx2
                                                          : twistRowBase;
    RowPositions positions;
    return remapOp(
        p, background(R, G, B),
        [&](int32_t w, int32_t) {
            positions.resize(w);
            return true;
        },
        [&](int32_t x, int32_t y, int64_t& sx, int64_t& sy) {
            return positions.at(x, y, sx, sy,
                [&](int32_t ry, int32_t width, int64_t* sxs, int64_t* sys) { row(t, ry, width, sxs, sys); });
        });
}

bool Explode(TImageProcessor& p, int32_t cx, int32_t cy, int32_t amount)
{
    amount = ClampInt(1, 100, amount);
    const int64_t x0 = cx, y0 = cy;
    return remapOp(p, std::nullopt, distort::always, radialMap(x0, y0, [amount](float rho) {
        const double r = RandomFloat();
        return static_cast<float>((1.0 - r * amount / 100.0) * double(rho));
    }));
}

bool Implode(TImageProcessor& p, int32_t cx, int32_t cy, int32_t amount, int32_t R, int32_t G, int32_t B)
{
    amount = ClampInt(1, 100, amount);
    const int64_t x0 = cx, y0 = cy;
    return remapOp(p, background(R, G, B), distort::always, radialMap(x0, y0, [amount](float rho) {
        const double r = RandomFloat();
        return static_cast<float>((r * amount / 100.0 + 1.0) * double(rho));
    }));
}

bool Punch(TImageProcessor& p, int32_t cx, int32_t cy, int32_t amount)
{
    amount = ClampInt(1, 100, amount);
    const float k = static_cast<float>(-0.002 / amount);
    const int64_t x0 = cx, y0 = cy;
    return remapOp(p, std::nullopt, distort::always, radialMap(x0, y0, [k](float rho) {
        const double r = rho;
        return static_cast<float>(r * (1.0 - std::exp(double(k) * r * r)));
    }));
}

bool Pinch(TImageProcessor& p, int32_t cx, int32_t cy, int32_t amount, int32_t R, int32_t G, int32_t B)
{
    amount = ClampInt(1, 100, amount);
    const float k = static_cast<float>(-0.002 / amount);
    const int64_t x0 = cx, y0 = cy;
    return remapOp(p, background(R, G, B), distort::always, radialMap(x0, y0, [k](float rho) {
        const double r = rho;
        return static_cast<float>(r * (std::exp(double(k) * r * r) + 1.0));
    }));
}

bool Loupe(TImageProcessor& p, int32_t cx, int32_t cy, int32_t radius, int32_t strength)
{
    radius = ClampInt(1, 250, radius);
    strength = ClampInt(1, 100, strength);
    int64_t w = 0, h = 0;
    return remapOp(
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
    return remapOp(p, background(R, G, B), distort::always, [&](int32_t x, int32_t y, int64_t& sx, int64_t& sy) {
        sx = x + round64(std::sin(double(kx) * y) * amplitudeX);
        sy = y + round64(std::sin(double(ky) * x) * amplitudeY);
        return true;
    });
}

namespace {

/// The twirl about (cx, cy): `turn` radians at the centre, none at `reach` and beyond.
struct TwirlSpec {
    int64_t cx;
    int64_t cy;
    double turn;
    double sign;
    double reach;
    double centreSize;
};

/// The source position of output pixel (x, y).
void twirlPoint(const TwirlSpec& t, int32_t x, int32_t y, int64_t& sx, int64_t& sy)
{
    const int64_t cx = t.cx, cy = t.cy;
    const double dx = double(int64_t(x) - cx), dy = double(int64_t(y) - cy);
    const double rho = std::sqrt(dy * dy + dx * dx);
    const double l = rho / t.reach;
    if (l > 1.0) {
        sx = x;
        sy = y;
        return;
    }
    const double a = t.turn * (1.0 - l) * t.sign;
    // rho sin(atan2(dx, dy) + a) is dx cos a + dy sin a: the same point without atan2, within a
    // few double roundings of the angle (|phi| <= pi + turn) times rho, and of the centre's size;
    // near a half the angle form decides.
    const double margin
        = 2.0 * (rho * ((2.0 * distort::kPi + t.turn) * 0x1p-50 + 2.0 * distort::kNearError) + t.centreSize * 0x1p-50)
        + 1e-9;
    if (margin < 0.25 && std::fabs(a) <= distort::kNearAngle) {
        double c = 0, n = 0;
        distort::sinCosNear(a, n, c);
        const double u = dx * c + dy * n + double(cx), v = dy * c - dx * n + double(cy);
        if (ClearOfHalf(u, margin) && ClearOfHalf(v, margin)) {
            sx = int64_t(NearestEven(u));
            sy = int64_t(NearestEven(v));
            return;
        }
    }
    const double phi = std::atan2(dx, dy) + a;
    sx = round64(rho * std::sin(phi) + double(cx));
    sy = round64(rho * std::cos(phi) + double(cy));
}

/// twirlPoint for `Lanes` pixels of a row at once: every step of its fast form, lane by lane the
/// same IEEE operations in the same order (so the same results); the lanes the fast form does not
/// settle take twirlPoint itself.
template <int Lanes>
[[gnu::always_inline]] inline void twirlRowBody(
    const TwirlSpec& t, int32_t y, int32_t width, int64_t* sxs, int64_t* sys)
{
    using D = typename Lanes64<Lanes>::D;
    using I = typename Lanes64<Lanes>::I;
    constexpr double shift = 6755399441055744.0; // NearestEven's
    const double cx = double(t.cx), cy = double(t.cy);
    const D zero = {};
    const D dy = zero + double(int64_t(y) - t.cy);
    const double k1 = (2.0 * distort::kPi + t.turn) * 0x1p-50 + 2.0 * distort::kNearError;
    const double k2 = t.centreSize * 0x1p-50;
    D offset;
    for (int i = 0; i < Lanes; ++i)
        offset[i] = double(i);
    int32_t x0 = 0;
    for (; x0 + Lanes <= width; x0 += Lanes) {
        // Exact: x - cx is an integer well inside a double's range.
        const D dx = (zero + double(int64_t(x0) - t.cx)) + offset;
        const D r2sum = dy * dy + dx * dx;
        D rho;
        for (int i = 0; i < Lanes; ++i)
            rho[i] = std::sqrt(r2sum[i]);
        const D l = rho / t.reach;
        const D a = t.turn * (1.0 - l) * t.sign;
        const D margin = 2.0 * (rho * k1 + k2) + 1e-9;
        D k, r, sn, cs;
        distort::reduceQuarterTurns(a, k, r);
        distort::sinCosTaylor(r, sn, cs);
        const I q = __builtin_convertvector(k, I) & 3;
        D n, c;
        distort::turnByQuadrant(q, sn, cs, n, c);
        const D u = dx * c + dy * n + cx, v = dy * c - dx * n + cy;
        const D ru = (u + shift) - shift, rv = (v + shift) - shift;
        const D room = 0.5 - margin;
        const D fu = u - ru, fv = v - rv;
        const I settled = (margin < 0.25) & ((a < 0.0 ? -a : a) <= distort::kNearAngle) & ((fu < 0.0 ? -fu : fu) < room)
            & ((fv < 0.0 ? -fv : fv) < room);
        const I outside = l > 1.0;
        const I su = __builtin_convertvector(ru, I), sv = __builtin_convertvector(rv, I);
        for (int i = 0; i < Lanes; ++i) {
            const int32_t x = x0 + i;
            if (outside[i]) {
                sxs[x] = x;
                sys[x] = y;
            } else if (settled[i]) {
                sxs[x] = su[i];
                sys[x] = sv[i];
            } else {
                twirlPoint(t, x, y, sxs[x], sys[x]);
            }
        }
    }
    for (; x0 < width; ++x0)
        twirlPoint(t, x0, y, sxs[x0], sys[x0]);
}

void twirlRowBase(const TwirlSpec& t, int32_t y, int32_t width, int64_t* sxs, int64_t* sys)
{
    twirlRowBody<2>(t, y, width, sxs, sys);
}

__attribute__((target("avx2"))) void twirlRowAvx2(
    const TwirlSpec& t, int32_t y, int32_t width, int64_t* sxs, int64_t* sys)
{
    twirlRowBody<4>(t, y, width, sxs, sys);
}

__attribute__((target("avx512f"))) void twirlRowAvx512(
    const TwirlSpec& t, int32_t y, int32_t width, int64_t* sxs, int64_t* sys)
{
    twirlRowBody<8>(t, y, width, sxs, sys);
}

bool twirl(TImageProcessor& p, int32_t cx, int32_t cy, int32_t angle, std::optional<Background> bg)
{
    TwirlSpec t {cx, cy, distort::radians(static_cast<double>(std::abs(int64_t(angle)))), angle > 0 ? 1.0 : -1.0, 1.0,
        double(std::max(std::abs(int64_t(cx)), std::abs(int64_t(cy)))) + 1.0};
    const auto row = vectorLevel() >= VectorLevel::Avx512 ? twirlRowAvx512
        : vectorLevel() >= VectorLevel::Avx2              ? twirlRowAvx2
                                                          : twirlRowBase;
    RowPositions positions;
    return remapOp(
        p, bg,
        [&](int32_t w, int32_t h) {
            t.reach = double(std::max({int64_t(cx), int64_t(w) - cx, int64_t(cy), int64_t(h) - cy}));
            positions.resize(w);
            return true;
        },
        [&](int32_t x, int32_t y, int64_t& sx, int64_t& sy) {
            return positions.at(x, y, sx, sy,
                [&](int32_t ry, int32_t width, int64_t* sxs, int64_t* sys) { row(t, ry, width, sxs, sys); });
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
