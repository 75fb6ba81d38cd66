// Numeric helpers shared by every image operation.
#include "engine/helpers.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace mirovex {

// NaN is tested first because it fails every comparison; the bounds then saturate, so 3e9 gives
// INT32_MAX, while in the default mode 2.5 gives 2 and 3.5 gives 4.
int32_t RoundHalfEven(double value)
{
    if (std::isnan(value)) return 0;
    if (value >= 2147483647.0) return std::numeric_limits<int32_t>::max();
    if (value <= -2147483648.0) return std::numeric_limits<int32_t>::min();
    // nearbyint follows the current rounding mode, which is to-nearest-even unless someone changed it.
    return static_cast<int32_t>(std::nearbyint(value));
}

int32_t ClampInt(int32_t low, int32_t high, int32_t value)
{
    if (value < low) return low;
    if (value > high) return high;
    return value;
}

// The low bound is tested first, so a value below low answers Round(low) even when high lies under
// low.
int32_t ClampRound(float value, float high, float low)
{
    if (value < low) return RoundHalfEven(low);
    if (value > high) return RoundHalfEven(high);
    return RoundHalfEven(value);
}

uint8_t ClampByte(int32_t value)
{
    if (value < 0) return 0;
    if (value > 255) return 255;
    return static_cast<uint8_t>(value);
}

Rect NormalizeRect(Rect r)
{
    // The two axes are swapped independently, so {Left 5, Top 1, Right 2, Bottom 7} becomes {2, 1,
    // 5, 7}.
    if (r.Right < r.Left) std::swap(r.Left, r.Right);
    if (r.Bottom < r.Top) std::swap(r.Top, r.Bottom);
    return r;
}

void CartesianToPolar(int32_t x, int32_t y, float& radius, float& angle)
{
    radius = static_cast<float>(std::hypot(static_cast<double>(x), static_cast<double>(y)));
    // atan2 already covers x = 0, but the explicit branches fix the results: pi/2 above, -pi/2
    // below, and 0 at the origin.
    if (x != 0)
        angle = static_cast<float>(std::atan2(static_cast<double>(y), static_cast<double>(x)));
    else if (y > 0)
        angle = static_cast<float>(M_PI / 2);
    else if (y < 0)
        angle = static_cast<float>(-M_PI / 2);
    else
        angle = 0.0f;
}

void PolarToCartesian(float radius, float angle, int32_t& x, int32_t& y)
{
    x = RoundHalfEven(static_cast<double>(radius) * std::cos(static_cast<double>(angle)));
    y = RoundHalfEven(static_cast<double>(radius) * std::sin(static_cast<double>(angle)));
}

void HSVToRGB(float hue, float saturation, float value, uint8_t& r, uint8_t& g, uint8_t& b)
{
    // Each component is rounded before it is clamped, so a value a little outside 0..1 saturates
    // to 0 or 255.
    auto toByte = [](float c) { return static_cast<uint8_t>(std::clamp(RoundHalfEven(255.0 * c), 0, 255)); };
    if (saturation == 0.0f) {
        r = g = b = toByte(value);
        return;
    }
    // Mapping 360 to 0 keeps the sector in 0..5; the modulo below folds other hues in, so -60
    // gives h = -1, then sector 5.
    if (hue == 360.0f) hue = 0.0f;
    const float h = hue / 60.0f;
    const int sector = static_cast<int>(std::floor(h));
    const float f = h - static_cast<float>(sector);
    const float p = value * (1.0f - saturation);
    const float q = value * (1.0f - saturation * f);
    const float t = value * (1.0f - saturation * (1.0f - f));
    float rr = value, gg = t, bb = p;
    // For hue 90, s = 1, v = 1: h = 1.5, sector 1, f = 0.5, q = 0.5, giving rr = 127.5, which
    // rounds to 128, then gg = 255 and bb = 0.
    switch (((sector % 6) + 6) % 6) {
    case 0:
        rr = value;
        gg = t;
        bb = p;
        break;
    case 1:
        rr = q;
        gg = value;
        bb = p;
        break;
    case 2:
        rr = p;
        gg = value;
        bb = t;
        break;
    case 3:
        rr = p;
        gg = q;
        bb = value;
        break;
    case 4:
        rr = t;
        gg = p;
        bb = value;
        break;
    default:
        rr = value;
        gg = p;
        bb = q;
        break;
    }
    r = toByte(rr);
    g = toByte(gg);
    b = toByte(bb);
}

void RGBToHSV(uint8_t r8, uint8_t g8, uint8_t b8, float& hue, float& saturation, float& value)
{
    const float r = r8 / 255.0f, g = g8 / 255.0f, b = b8 / 255.0f;
    const float mx = std::max({r, g, b});
    const float mn = std::min({r, g, b});
    const float delta = mx - mn;
    value = mx;
    saturation = mx == 0.0f ? 0.0f : delta / mx;
    if (delta == 0.0f) {
        hue = 0.0f;
        return;
    }
    // Red is tested first, so a tie between the largest channels takes the red branch: r = g =
    // 255, b = 0 gives 60 x (1 - 0) / 1 = 60.
    if (mx == r)
        hue = 60.0f * (g - b) / delta;
    else if (mx == g)
        hue = 60.0f * (2.0f + (b - r) / delta);
    else
        hue = 60.0f * (4.0f + (r - g) / delta);
    // Only the red branch can go negative (green below blue), and adding 360 brings it back into
    // 0..360.
    if (hue < 0.0f) hue += 360.0f;
}

void RGBToHSV(uint32_t packed, float& hue, float& saturation, float& value)
{
    RGBToHSV(redOf(packed), greenOf(packed), blueOf(packed), hue, saturation, value);
}

int32_t WeightedIntensity(float fr, float fg, float fb, uint32_t packed)
{
    const double v = redOf(packed) * static_cast<double>(fr) + greenOf(packed) * static_cast<double>(fg)
        + blueOf(packed) * static_cast<double>(fb);
    if (std::isnan(v)) return 0;
    // Clamping to the int32 range before the cast keeps a huge factor from overflowing the
    // conversion.
    return static_cast<int32_t>(std::clamp(std::trunc(v), -2147483648.0, 2147483647.0));
}

int32_t Luminance(uint32_t packed)
{
    return Luminance(redOf(packed), greenOf(packed), blueOf(packed));
}

static std::string_view trimmed(std::string_view s)
{
    // Only space, tab, CR and LF count as white space; other characters then fail the digit test.
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t' || s.front() == '\r' || s.front() == '\n'))
        s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r' || s.back() == '\n'))
        s.remove_suffix(1);
    return s;
}

bool parseInt(std::string_view text, int32_t& out)
{
    text = trimmed(text);
    bool negative = false;
    if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    if (text.empty()) return false;
    int64_t v = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return false;
        v = v * 10 + (c - '0');
        // The limit is 2147483648 rather than INT32_MAX so that "-2147483648" passes; the positive
        // form of that value is then refused after the sign is applied.
        if (v > 2147483648LL) return false;
    }
    if (negative) v = -v;
    if (v > 2147483647LL) return false;
    out = static_cast<int32_t>(v);
    return true;
}

// An empty text or an empty part fails, so "" and "1,,2" give false, while " 1, 2 ,3" gives {1, 2,
// 3}.
bool ParseIntList(std::string_view text, std::vector<int32_t>& out)
{
    out.clear();
    size_t start = 0;
    while (true) {
        const size_t comma = text.find(',', start);
        const std::string_view part
            = text.substr(start, comma == std::string_view::npos ? std::string_view::npos : comma - start);
        int32_t v = 0;
        if (!parseInt(part, v)) return false;
        out.push_back(v);
        if (comma == std::string_view::npos) return true;
        start = comma + 1;
    }
}

} // namespace mirovex
