// The distortions' shared pieces: polar and cartesian forms, rounding, near sine and cosine, and
// the frame of the passes that run their own loops. Their coordinate maps run on remapOp
// (engine/processing.h) in 64-bit positions.
#pragma once

#include "engine/helpers.h"
#include "engine/processing.h"

#include <cmath>
#include <cstdint>
#include <optional>

namespace mirovex::distort {

inline constexpr double kPi = 3.1415926535897932385;

inline Background background(int32_t R, int32_t G, int32_t B)
{
    return Background {ClampByte(R), ClampByte(G), ClampByte(B)};
}

/// Degrees to radians, held as a single.
inline float radians(double degrees)
{
    return static_cast<float>(degrees * kPi / 180.0);
}

/// polar(dx, dy) in single precision, for offsets of any size. The sum of squares is exact in
/// double for any 32-bit offsets, so its square root is the correctly rounded radius.
inline void polar(int64_t dx, int64_t dy, float& rho, float& theta)
{
    const double x = static_cast<double>(dx), y = static_cast<double>(dy);
    rho = static_cast<float>(std::sqrt(x * x + y * y));
    if (dx != 0)
        theta = static_cast<float>(std::atan2(y, x));
    else if (dy > 0)
        theta = static_cast<float>(kPi / 2);
    else if (dy < 0)
        theta = static_cast<float>(-kPi / 2);
    else
        theta = 0.0f;
}

/// Rounds half to even into 64 bits (rint: the default rounding mode, without nearbyint's cost of
/// saving the floating-point state); values beyond any grid saturate, NaN gives a far position.
inline int64_t round64(double v)
{
    if (!(v > -4.0e18 && v < 4.0e18)) return v > 0 ? INT64_C(4000000000000000000) : INT64_C(-4000000000000000000);
    return static_cast<int64_t>(std::llrint(v));
}

/// cartesian(rho, theta): (round(rho cos theta), round(rho sin theta)).
inline void cartesian(float rho, float theta, int64_t& u, int64_t& v)
{
    const double a = static_cast<double>(theta);
    u = round64(static_cast<double>(rho) * std::cos(a));
    v = round64(static_cast<double>(rho) * std::sin(a));
}

/// The largest angle (in radians, either sign) that sinCosNear takes.
inline constexpr double kNearAngle = 256.0;

/// The error sinCosNear claims: what the fast forms that prove themselves against a margin take
/// as its error, far above what its steps lose.
inline constexpr double kNearError = 1e-12;

/// The steps of sinCosNear, for one double or for lanes of them (a vector type, every lane the
/// same IEEE steps): k, the angle's nearest number of quarter turns, and r = a - k pi/2.
template <class T> [[gnu::always_inline]] inline void reduceQuarterTurns(const T& a, T& k, T& r)
{
    constexpr double halfPiHigh = 1.5707963267948966, halfPiLow = 6.123233995736766e-17;
    constexpr double shift = 6755399441055744.0; // NearestEven's
    k = (a * (2.0 / kPi) + shift) - shift;
    r = (a - k * halfPiHigh) - k * halfPiLow;
}

/// sin r and cos r for |r| <= pi/4 as their Taylor series (see sinCosNear).
template <class T> [[gnu::always_inline]] inline void sinCosTaylor(const T& r, T& s, T& c)
{
    const T r2 = r * r;
    s = r
        * (1.0
            + r2
                * (-1.0 / 6
                    + r2
                        * (1.0 / 120
                            + r2
                                * (-1.0 / 5040
                                    + r2
                                        * (1.0 / 362880
                                            + r2
                                                * (-1.0 / 39916800
                                                    + r2 * (1.0 / 6227020800 + r2 * (-1.0 / 1307674368000))))))));
    c = 1.0
        + r2
            * (-0.5
                + r2
                    * (1.0 / 24
                        + r2
                            * (-1.0 / 720
                                + r2
                                    * (1.0 / 40320
                                        + r2
                                            * (-1.0 / 3628800
                                                + r2
                                                    * (1.0 / 479001600
                                                        + r2 * (-1.0 / 87178291200 + r2 * (1.0 / 20922789888000))))))));
}

/// sin and cos of r + q pi/2 from s = sin r and c = cos r, for the quadrant q (0..3).
template <class Q, class T>
[[gnu::always_inline]] inline void turnByQuadrant(const Q& q, const T& s, const T& c, T& sine, T& cosine)
{
    sine = q == 0 ? s : q == 1 ? c : q == 2 ? -s : -c;
    cosine = q == 0 ? c : q == 1 ? -s : q == 2 ? -c : s;
}

/// sin and cos of a, |a| <= kNearAngle, each within kNearError of the true values, without the
/// maths library's calls: the angle reduced by quarter turns (pi/2 in two parts, so the few
/// hundred quarter turns cost no accuracy), then the Taylor series to the 16th power on
/// |r| <= pi/4, whose first term left out is below 1e-16.
inline void sinCosNear(double a, double& sine, double& cosine)
{
    double k = 0, r = 0, s = 0, c = 0;
    reduceQuarterTurns(a, k, r);
    sinCosTaylor(r, s, c);
    turnByQuadrant(static_cast<int64_t>(k) & 3, s, c, sine, cosine);
}

/// A pass that runs its own loops over the source copy: `body(const SourceView&)` after the load,
/// the check and the background fill.
template <class Prepare, class Body>
bool sourceOp(TImageProcessor& p, std::optional<Background> bg, Prepare&& prepare, Body&& body)
{
    return sourceGridOp(
        p, [&] { return prepare(p.width(), p.height()); },
        [&](const SourceView& src) {
            if (bg) p.FillWorkingGrid(bg->red, bg->green, bg->blue);
            body(src);
            return true;
        });
}

inline bool always(int32_t, int32_t)
{
    return true;
}

} // namespace mirovex::distort
