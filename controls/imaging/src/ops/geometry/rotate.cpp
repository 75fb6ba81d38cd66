// Rotations about a point, skews and perspectives: the operations that fill a background.
#include "engine/helpers.h"
#include "ops/geometry/frame.h"
#include "ops/geometry/geometry_ops.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <optional>
#include <vector>

namespace mirovex {

using geometry::backgroundOf;
using geometry::Size;

namespace {

/// The source position of the point (dx, dy) (y upward) about a centre, turned by `turn` radians:
/// polar, the angle moved, back to cartesian, as CartesianToPolar and PolarToCartesian do, taken
/// in 64 bits so that a centre far off the picture cannot overflow.
void turned(int64_t dx, int64_t dy, float turn, int32_t& u, int32_t& v)
{
    const float rho = static_cast<float>(std::hypot(static_cast<double>(dx), static_cast<double>(dy)));
    float theta = 0.0f;
    if (dx != 0)
        theta = static_cast<float>(std::atan2(static_cast<double>(dy), static_cast<double>(dx)));
    else if (dy > 0)
        theta = static_cast<float>(M_PI / 2);
    else if (dy < 0)
        theta = static_cast<float>(-M_PI / 2);
    PolarToCartesian(rho, theta + turn, u, v);
}

/// `turned` for every pixel of one operation. The polar round trip is slow; the same turn as a
/// rotation matrix in double precision lands within a known margin of what the round trip gives
/// (its single-precision radius and angles are the only coarse steps), so wherever the matrix
/// result is farther than that margin from a half, both round to the same integer. Only the
/// pixels near a half take the round trip.
class Turn {
public:
    /// rhoMax: the largest distance from the centre of any pixel that will be asked for.
    Turn(float turn, double rhoMax)
        : m_turn(turn)
        , m_cos(std::cos(static_cast<double>(turn)))
        , m_sin(std::sin(static_cast<double>(turn)))
    {
        // Radius: one rounding to single; angle: atan2 rounded to single (|theta| <= pi), then
        // the sum with the turn rounded to single; each moves the result by at most
        // rho x 2^-24 x (its magnitude). Doubled, plus the double-precision slack.
        const double steps = 1.0 + geometry::kPi + (geometry::kPi + std::fabs(static_cast<double>(turn)));
        m_margin = 2.0 * rhoMax * (std::ldexp(1.0, -24) * steps + 1e-14) + 1e-9;
        m_fast = m_margin < 0.25 && rhoMax < 1e9;
    }

    void operator()(int64_t dx, int64_t dy, int32_t& u, int32_t& v) const
    {
        if (m_fast) {
            const double x = static_cast<double>(dx) * m_cos - static_cast<double>(dy) * m_sin;
            const double y = static_cast<double>(dx) * m_sin + static_cast<double>(dy) * m_cos;
            if (ClearOfHalf(x, m_margin) && ClearOfHalf(y, m_margin)) {
                u = static_cast<int32_t>(NearestEven(x));
                v = static_cast<int32_t>(NearestEven(y));
                return;
            }
        }
        turned(dx, dy, m_turn, u, v);
    }

private:
    float m_turn;
    double m_cos;
    double m_sin;
    double m_margin = 1.0;
    bool m_fast = false;
};

/// The largest distance from (cx, cy) of a pixel of a w x h grid.
double farthest(int32_t w, int32_t h, int64_t cx, int64_t cy)
{
    const double dx = static_cast<double>(std::max(std::abs(cx), std::abs(int64_t(w) - 1 - cx)));
    const double dy = static_cast<double>(std::max(std::abs(cy), std::abs(int64_t(h) - 1 - cy)));
    return std::hypot(dx, dy);
}

bool toInt32(int64_t value, int32_t& out)
{
    if (value < std::numeric_limits<int32_t>::min() || value > std::numeric_limits<int32_t>::max()) return false;
    out = static_cast<int32_t>(value);
    return true;
}

/// round(a x b) for a single factor and an integer, exactly (the product fits a double).
int32_t roundProduct(float a, int32_t b)
{
    return RoundHalfEven(static_cast<double>(a) * static_cast<double>(b));
}

/// The skew's factor: abs(tan) of the angle limited to -89..89 and rounded to whole degrees; the
/// sign tells which end shifts most.
float skewFactor(float angle, bool& positive)
{
    const int32_t degrees = ClampRound(angle, 89.0f, -89.0f);
    positive = degrees > 0;
    return static_cast<float>(std::fabs(std::tan(static_cast<double>(geometry::radians(static_cast<float>(degrees))))));
}

/// The perspective's two widths e and f from the amount and the side they scale.
void perspectiveEnds(int32_t a, int32_t side, int32_t& e, int32_t& f)
{
    // abs(round((1 - a / 100) x side)) + 1, the product taken exactly.
    const int64_t n = static_cast<int64_t>(100 - a) * side;
    int64_t q = n / 100;
    const int64_t rem = n % 100; // n >= 0: the amount is at most 100
    if (rem * 2 > 100 || (rem * 2 == 100 && (q & 1))) ++q;
    const int32_t scaled = static_cast<int32_t>(q) + 1;
    if (a < 0) {
        e = side;
        f = scaled;
    } else {
        f = side;
        e = scaled;
    }
}

/// The margin m of line `line` (of `lines`) in single precision.
float perspectiveMargin(int32_t a, int32_t line, int32_t lines, int32_t e, int32_t f)
{
    if (a > 0) return static_cast<float>(line) * static_cast<float>(f - e) / 2.0f / static_cast<float>(lines);
    return static_cast<float>(e - f) * static_cast<float>(line - lines) / 2.0f / static_cast<float>(lines);
}

/// Where position i (of `side`) lands in a line with margin m: round(m + i x (side - 2m) / side).
int32_t perspectivePlace(float m, int32_t i, int32_t side)
{
    const float span = static_cast<float>(side) - 2.0f * m;
    return RoundHalfEven(m + static_cast<float>(i) * span / static_cast<float>(side));
}

} // namespace

bool RotatePicture(TImageProcessor& p, int32_t cx, int32_t cy, float angle, int32_t R, int32_t G, int32_t B)
{
    if (!allFinite({angle})) return false;
    const float turn = geometry::radians(angle);
    std::optional<Turn> turner;
    return remapOp(
        p, backgroundOf(R, G, B),
        [&](int32_t w, int32_t h) {
            turner.emplace(turn, farthest(w, h, cx, cy));
            return true;
        },
        [&](int32_t x, int32_t y, int32_t& sx, int32_t& sy) {
            int32_t u = 0, v = 0;
            (*turner)(int64_t(x) - cx, int64_t(cy) - y, u, v);
            return toInt32(int64_t(cx) + u, sx) && toInt32(int64_t(cy) - v, sy);
        });
}

bool RotatePictureEx(TImageProcessor& p, float angle, int32_t R, int32_t G, int32_t B)
{
    if (!allFinite({angle})) return false;
    const float turn = geometry::radians(angle);
    const double s = std::sin(static_cast<double>(turn)), c = std::cos(static_cast<double>(turn));
    int32_t w = 0, h = 0, centreX = 0, centreY = 0, sourceX = 0, sourceY = 0;
    std::optional<Turn> turner;
    return remapOp(
        p, backgroundOf(R, G, B),
        [&](int32_t sw, int32_t sh) -> std::optional<Size> {
            w = sw;
            h = sh;
            const int64_t nw = std::abs(int64_t(RoundHalfEven(h * s))) + std::abs(int64_t(RoundHalfEven(w * c)));
            const int64_t nh = std::abs(int64_t(RoundHalfEven(w * s))) + std::abs(int64_t(RoundHalfEven(h * c)));
            if (!geometry::createdSizeAllowed(nw, nh, w, h)) return std::nullopt;
            centreX = RoundHalfEven(static_cast<double>(nw) / 2);
            centreY = RoundHalfEven(static_cast<double>(nh) / 2);
            sourceX = RoundHalfEven(static_cast<double>(w) / 2);
            sourceY = RoundHalfEven(static_cast<double>(h) / 2);
            turner.emplace(turn, farthest(int32_t(nw), int32_t(nh), centreX, centreY));
            return Size {static_cast<int32_t>(nw), static_cast<int32_t>(nh)};
        },
        [&](int32_t x, int32_t y, int32_t& sx, int32_t& sy) {
            int32_t u = 0, v = 0;
            (*turner)(int64_t(x) - centreX, int64_t(centreY) - y, u, v);
            return toInt32(int64_t(sourceX) + u, sx) && toInt32(int64_t(sourceY) - v, sy);
        });
}

bool SkewHorizontally(TImageProcessor& p, float angle, int32_t R, int32_t G, int32_t B)
{
    if (!allFinite({angle})) return false;
    bool positive = false;
    const float t = skewFactor(angle, positive);
    const Background background = backgroundOf(R, G, B);
    return sourceGridOp(p, [&](const SourceView& src) {
        const int32_t w = src.width(), h = src.height();
        const int64_t nw = int64_t(w) + roundProduct(t, h);
        if (!geometry::createdSizeAllowed(nw, h, w, h)) return false;
        p.SetGridSize(static_cast<int32_t>(nw), h);
        p.FillWorkingGrid(background.red, background.green, background.blue);
        const size_t bytes = 3 * static_cast<size_t>(w);
        for (int32_t y = 0; y < h; ++y) {
            p.DoProgress(y, h);
            const int32_t s = roundProduct(t, positive ? h - y : y);
            std::memcpy(p.row(y) + 3 * static_cast<size_t>(s), src.row(y), bytes);
        }
        return true;
    });
}

bool SkewVertically(TImageProcessor& p, float angle, int32_t R, int32_t G, int32_t B)
{
    if (!allFinite({angle})) return false;
    bool positive = false;
    const float t = skewFactor(angle, positive);
    const Background background = backgroundOf(R, G, B);
    return sourceGridOp(p, [&](const SourceView& src) {
        const int32_t w = src.width(), h = src.height();
        const int64_t nh = int64_t(h) + roundProduct(t, w);
        if (!geometry::createdSizeAllowed(w, nh, w, h)) return false;
        std::vector<int32_t> shift(static_cast<size_t>(w));
        for (int32_t x = 0; x < w; ++x)
            shift[size_t(x)] = roundProduct(t, positive ? w - x : x);
        p.SetGridSize(w, static_cast<int32_t>(nh));
        p.FillWorkingGrid(background.red, background.green, background.blue);
        for (int32_t y = 0; y < h; ++y) {
            p.DoProgress(y, h);
            const uint8_t* s = src.row(y);
            for (int32_t x = 0; x < w; ++x, s += 3)
                geometry::copyPixel(p.pixel(x, y + shift[size_t(x)]), s);
        }
        return true;
    });
}

bool PerspectiveVertical(TImageProcessor& p, int32_t amount, int32_t R, int32_t G, int32_t B)
{
    const int32_t a = ClampInt(-100, 100, amount);
    const Background background = backgroundOf(R, G, B);
    return sourceGridOp(p, [&](const SourceView& src) {
        if (a == 0) return true; // the grid as loaded
        const int32_t w = src.width(), h = src.height();
        int32_t e = 0, f = 0;
        perspectiveEnds(a, w, e, f);
        p.FillWorkingGrid(background.red, background.green, background.blue);
        for (int32_t y = 0; y < h; ++y) {
            const float m = perspectiveMargin(a, y, h, e, f);
            const uint8_t* s = src.row(y);
            uint8_t* out = p.row(y);
            for (int32_t x = 0; x < w; ++x, s += 3) {
                const int32_t d = perspectivePlace(m, x, w);
                if (d >= 0 && d < w) geometry::copyPixel(out + 3 * static_cast<size_t>(d), s);
            }
            p.DoProgress(y, h);
        }
        return true;
    });
}

bool PerspectiveHorizontal(TImageProcessor& p, int32_t amount, int32_t R, int32_t G, int32_t B)
{
    const int32_t a = ClampInt(-100, 100, amount);
    const Background background = backgroundOf(R, G, B);
    return sourceGridOp(p, [&](const SourceView& src) {
        if (a == 0) return true;
        const int32_t w = src.width(), h = src.height();
        int32_t e = 0, f = 0;
        perspectiveEnds(a, h, e, f);
        p.FillWorkingGrid(background.red, background.green, background.blue);
        for (int32_t x = 0; x < w; ++x) {
            p.DoProgress(x, w);
            const float m = perspectiveMargin(a, x, w, e, f);
            for (int32_t y = 0; y < h; ++y) {
                const int32_t d = perspectivePlace(m, y, h);
                if (d >= 0 && d < h) geometry::copyPixel(p.pixel(x, d), src.at(x, y));
            }
        }
        return true;
    });
}

} // namespace mirovex
