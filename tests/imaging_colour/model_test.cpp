// Every colour member against a per-pixel model written from the formulas, on the 256 greys, every
// mix of 0, 1, 127, 128, 254 and 255, and a few dozen other colours; once over the whole picture
// and once with every other pixel selected.
#include "colour_test_util.h"
#include "engine/helpers.h"
#include "ops/colour/colour_ops.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <climits>
#include <cmath>
#include <functional>
#include <string>

using namespace mirovex;
using colourtest::at;
using colourtest::luma;
using colourtest::Rgb;
using colourtest::toByte;

namespace {

int clamp255(long long v)
{
    return int(std::clamp<long long>(v, 0, 255));
}

/// The low 8 bits of an integer held in a double (0 beyond the 64-bit range).
int low8(double rounded)
{
    // Casting a double at or beyond the 64-bit range to long long is undefined, so such values
    // give 0. For example, multiply by 1e20f with v = 3 yields 3e20, which gives 0; only v = 0
    // stays a real product.
    if (std::fabs(rounded) >= 9.2e18) return 0;
    // Going through unsigned keeps the two's-complement low byte of negative values. For example,
    // -255 gives 1 and -1 gives 255.
    return int(static_cast<unsigned long long>(static_cast<long long>(rounded)) & 0xFF);
}

// The channel index lets a model with per-channel parameters, such as Gamma, pick its own value
// for each of r, g and b.
Rgb perChannel(const Rgb& c, const std::function<int(int, int)>& f) // f(channel index r0 g1 b2, v)
{
    return {f(0, c.r), f(1, c.g), f(2, c.b)};
}

// Builds the expected colour from the byte outputs of the HSVToRGB helper, so colour models go
// through the same conversion routine the test links against.
Rgb viaHsv(float hue, float s, float v)
{
    uint8_t r = 0, g = 0, b = 0;
    HSVToRGB(hue, s, v, r, g, b);
    return {r, g, b};
}

// One parameterised case. name becomes the gtest case name, run applies the member to a processor
// with the selection flag, and model maps a single input colour to the colour the member must
// produce.
struct Row {
    std::string name;
    std::function<bool(TImageProcessor&, bool selection)> run;
    std::function<Rgb(const Rgb&)> model;
};

// Renders the 256 curve entries as text with a leading and trailing space, e.g. " 255, 254, ... 0
// " for the reversed curve. This text is what Curves receives.
std::string curveList(const std::function<int(int)>& f)
{
    std::string s;
    for (int i = 0; i < 256; ++i)
        s += (i ? ", " : " ") + std::to_string(f(i));
    return s + " ";
}

// The amount is limited to ±100 before adding. So Brightness(250) with v = 200 is modelled as 200
// + 100, which becomes 255.
int brightness(int v, int a)
{
    return clamp255(v + std::clamp(a, -100, 100));
}

// Pixels below 128 move away from 127 by a·(127−v)/256 and the rest by (v−127)·a/256, with integer
// division truncating toward zero. For a = 100, v = 0 gives 0−49, so 0. For a = −100, v = 0 gives
// 0−(−49) = 49, so both ends are pulled toward mid-grey.
int contrast(int v, int a)
{
    a = std::clamp(a, -100, 100);
    return clamp255(v < 128 ? v - (a * (127 - v)) / 256 : v + ((v - 127) * a) / 256);
}

// Black stays 0. Gammas under 1e-6 are raised to 1e-6 so 1/g stays finite, which makes gamma 0
// send every v below 255 to 0. For g = 2.2 and v = 64, (64/255)^(1/2.2)·255 ≈ 136.1 before toByte.
int gamma(int v, float g)
{
    if (v == 0) return 0;
    if (g < 0.000001f) g = 0.000001f;
    return toByte(std::pow(v / 255.0, 1.0 / double(g)) * 255.0);
}

// Each channel moves away from the float mean by a/100 of its distance, with k and m rounded to
// float first. For a = 50 and (200,100,0): m = 100, giving 250, 100 and −50, which toByte then
// bounds. No clamp on a is applied here, so callers pass the limited amount.
Rgb saturation(const Rgb& c, int a)
{
    const float k = float(a / 100.0);
    const float m = float((c.r + c.g + c.b) / 3.0);
    return perChannel(c, [&](int, int v) { return toByte(v + (v - double(m)) * double(k)); });
}

// The product is formed in long long so INT_MAX·255 cannot overflow. Division truncates toward
// zero. For t = 510, v = 100 gives 200, and for t = −5, v = 100 gives −1, so 0.
int tint(int v, long long t)
{
    return clamp255(t * v / 255);
}

// target 0, 1 or 2 is r, g or b, and p and q are the other two channels. Mode 0 takes their max, 1
// their average rounded half-to-even, and 2 their min; any other mode leaves the colour as is. For
// example, (0,40,61) in mode 1 gives 50.5, which rounds to 50.
Rgb clampChannel(Rgb c, int target, int mode)
{
    int* ch[3] = {&c.r, &c.g, &c.b};
    const int p = *ch[(target + 1) % 3], q = *ch[(target + 2) % 3];
    if (mode == 0) *ch[target] = std::max(p, q);
    if (mode == 1) *ch[target] = int(std::nearbyint((p + q) / 2.0));
    if (mode == 2) *ch[target] = std::min(p, q);
    return c;
}

// The threshold is first bounded to 0..255. Normally values at or above it are inverted; with
// reverse set, values at or below it are. So a threshold of −20 in reverse inverts only v = 0.
int solarize(int v, int t, bool reverse)
{
    t = std::clamp(t, 0, 255);
    return (reverse ? v <= t : v >= t) ? 255 - v : v;
}

// Wrapped sums are reduced twice because C++ % keeps the sign of the dividend. For s = −30: −30 %
// 256 = −30, plus 256 gives 226. The long long sum also holds INT_MAX + 255.
int add(int v, long long a, bool clipped)
{
    const long long s = v + a;
    return clipped ? clamp255(s) : int(((s % 256) + 256) % 256);
}

// The product is rounded half-to-even before either clipping or wrapping. For f = 1.5 and v = 255:
// 382.5 becomes 382, which is 255 clipped and 126 wrapped.
int multiply(int v, float f, bool clipped)
{
    const double p = std::nearbyint(double(f) * v);
    return clipped ? toByte(p) : low8(p);
}

// Row r of the 3×3 matrix gives output channel r. Coefficients under 1e-6 in magnitude become 0
// and those above 1 become 1, while negative ones stay. Clipped output hands the raw sum to
// toByte; wrapped output rounds it and keeps the low byte.
Rgb mix(const Rgb& c, std::array<float, 9> m, bool clipped)
{
    for (float& k : m) {
        if (std::fabs(k) < 0.000001) k = 0;
        if (k > 1) k = 1;
    }
    auto out = [&](int row) {
        const double v = double(m[3 * row]) * c.r + double(m[3 * row + 1]) * c.g + double(m[3 * row + 2]) * c.b;
        return clipped ? toByte(v) : low8(std::nearbyint(v));
    };
    return {out(0), out(1), out(2)};
}

// Luma is mapped linearly from the start value i toward the end value f as l·(f−i)/256 + i, then
// rounded. Because the divisor is 256, luma 255 on a 0→255 ramp gives 254.004, so 254.
Rgb falseColor(const Rgb& c, int ri, int rf, int gi, int gf, int bi, int bf)
{
    const int l = luma(c);
    auto ramp = [l](int i, int f) { return int(std::nearbyint(l * (f - i) / 256.0 + i)); };
    return {ramp(ri, rf), ramp(gi, gf), ramp(bi, bf)};
}

// Each channel must lie between the truncated old·(1−t) and old·(1+t). For 128 at 10% the range is
// 115..140, and an old channel of 0 only accepts 0.
bool withinTolerance(const Rgb& c, const Rgb& old, int tolerance)
{
    const float t = float(tolerance / 100.0);
    const float below = float(1 - double(t)), above = float(1 + double(t));
    auto in = [&](int v, int o) {
        return v >= int(std::trunc(o * double(below))) && v <= int(std::trunc(o * double(above)));
    };
    return in(c.r, old.r) && in(c.g, old.g) && in(c.b, old.b);
}

// Takes the plain arithmetic mean of hue, saturation and value of the two colours, then converts
// back through viaHsv.
Rgb hueAverage(const Rgb& c, const Rgb& n)
{
    float h1 = 0, s1 = 0, v1 = 0, h2 = 0, s2 = 0, v2 = 0;
    RGBToHSV(uint8_t(c.r), uint8_t(c.g), uint8_t(c.b), h1, s1, v1);
    RGBToHSV(uint8_t(n.r), uint8_t(n.g), uint8_t(n.b), h2, s2, v2);
    return viaHsv((h1 + h2) / 2, (s1 + s2) / 2, (v1 + v2) / 2);
}

// All six bounds are inclusive.
bool inBox(const Rgb& c, const Rgb& lo, const Rgb& hi)
{
    return c.r >= lo.r && c.r <= hi.r && c.g >= lo.g && c.g <= hi.g && c.b >= lo.b && c.b <= hi.b;
}

// Linearly stretches black..white onto 0..255. With black 47 and white 255, v = 151 gives
// 104/208·255 = 127.5 before toByte. Swapping the ends (255, 0) gives 255−v.
int correct(int v, int black, int white)
{
    return toByte(double(v - black) / double(white - black) * 255.0);
}

// The curve strings are locals. The Curves row captures them by value so they outlive this
// function.
std::vector<Row> rows()
{
    const std::string reversed = curveList([](int i) { return 255 - i; });
    const std::string squared = curveList([](int i) { return i * i / 255; });
    const std::string steep = curveList([](int i) { return 2 * i - 100; }); // clamped at both ends
    return {
        {"Brightness40", [](auto& p, bool s) { return Brightness(p, 40, s); },
            [](const Rgb& c) { return perChannel(c, [](int, int v) { return brightness(v, 40); }); }},
        {"BrightnessMinus100", [](auto& p, bool s) { return Brightness(p, -100, s); },
            [](const Rgb& c) { return perChannel(c, [](int, int v) { return brightness(v, -100); }); }},
        {"BrightnessLimitedTo100", [](auto& p, bool s) { return Brightness(p, 250, s); },
            [](const Rgb& c) { return perChannel(c, [](int, int v) { return brightness(v, 100); }); }},
        {"Contrast100", [](auto& p, bool s) { return Contrast(p, 100, s); },
            [](const Rgb& c) { return perChannel(c, [](int, int v) { return contrast(v, 100); }); }},
        {"ContrastMinus100", [](auto& p, bool s) { return Contrast(p, -100, s); },
            [](const Rgb& c) { return perChannel(c, [](int, int v) { return contrast(v, -100); }); }},
        {"Contrast37", [](auto& p, bool s) { return Contrast(p, 37, s); },
            [](const Rgb& c) { return perChannel(c, [](int, int v) { return contrast(v, 37); }); }},
        {"ContrastMinus55", [](auto& p, bool s) { return Contrast(p, -55, s); },
            [](const Rgb& c) { return perChannel(c, [](int, int v) { return contrast(v, -55); }); }},
        {"Gamma", [](auto& p, bool s) { return Gamma(p, 2.2f, 1.0f, 0.45f, s); },
            [](const Rgb& c) {
                // Indexed by the channel number that perChannel supplies.
                const float g[3] = {2.2f, 1.0f, 0.45f};
                return perChannel(c, [&](int i, int v) { return gamma(v, g[i]); });
            }},
        {"GammaTinyAndZero", [](auto& p, bool s) { return Gamma(p, 0.0f, 1e-7f, 7.5f, s); },
            [](const Rgb& c) {
                // Both 0 and 1e-7 fall under gamma()'s 1e-6 floor.
                const float g[3] = {0.0f, 1e-7f, 7.5f};
                return perChannel(c, [&](int i, int v) { return gamma(v, g[i]); });
            }},
        {"Saturation50", [](auto& p, bool s) { return Saturation(p, 50, s); },
            [](const Rgb& c) { return saturation(c, 50); }},
        {"SaturationMinus100", [](auto& p, bool s) { return Saturation(p, -100, s); },
            [](const Rgb& c) { return saturation(c, -100); }},
        {"Saturation77", [](auto& p, bool s) { return Saturation(p, 77, s); },
            [](const Rgb& c) { return saturation(c, 77); }},
        {"SaturationMinus99", [](auto& p, bool s) { return Saturation(p, -99, s); },
            [](const Rgb& c) { return saturation(c, -99); }},
        {"SaturationLimitedTo100", [](auto& p, bool s) { return Saturation(p, 1000, s); },
            [](const Rgb& c) { return saturation(c, 100); }},
        {"GrayscaleProportional", [](auto& p, bool s) { return Grayscale(p, TxGrayscaleMode::gsProportional, s); },
            [](const Rgb& c) {
                // The float constant 0.333f widened to double is slightly above 0.333. Even so,
                // white gives 0.333f·765 ≈ 254.745, which truncates to 254.
                const double third = 0.333f;
                const int v = int(std::trunc(third * c.r + third * c.g + third * c.b));
                return Rgb {v, v, v};
            }},
        {"GrayscaleWeighted", [](auto& p, bool s) { return Grayscale(p, TxGrayscaleMode::gsWeighted, s); },
            [](const Rgb& c) {
                return Rgb {luma(c), luma(c), luma(c)};
            }},
        {"GrayscaleOtherModeWeighted", [](auto& p, bool s) { return Grayscale(p, TxGrayscaleMode(7), s); },
            [](const Rgb& c) {
                return Rgb {luma(c), luma(c), luma(c)};
            }},
        {"BlackAndWhite128", [](auto& p, bool s) { return BlackAndWhite(p, 128, s); },
            [](const Rgb& c) {
                // The threshold compares with strict less-than, so luma equal to the threshold is
                // white.
                return luma(c) < 128 ? Rgb {0, 0, 0} : Rgb {255, 255, 255};
            }},
        {"BlackAndWhite255", [](auto& p, bool s) { return BlackAndWhite(p, 255, s); },
            [](const Rgb& c) {
                return luma(c) < 255 ? Rgb {0, 0, 0} : Rgb {255, 255, 255};
            }},
        {"BlackAndWhiteLimitedTo255", [](auto& p, bool s) { return BlackAndWhite(p, 900, s); },
            [](const Rgb& c) {
                return luma(c) < 255 ? Rgb {0, 0, 0} : Rgb {255, 255, 255};
            }},
        {"NegativeAll", [](auto& p, bool s) { return Negative(p, true, true, true, s); },
            [](const Rgb& c) {
                return Rgb {255 - c.r, 255 - c.g, 255 - c.b};
            }},
        {"NegativeGreenOnly", [](auto& p, bool s) { return Negative(p, false, true, false, s); },
            [](const Rgb& c) {
                return Rgb {c.r, 255 - c.g, c.b};
            }},
        {"NegativeRedBlue", [](auto& p, bool s) { return Negative(p, true, false, true, s); },
            [](const Rgb& c) {
                return Rgb {255 - c.r, c.g, 255 - c.b};
            }},
        {"Tint", [](auto& p, bool s) { return Tint(p, 510, 128, -5, s); },
            [](const Rgb& c) {
                // 510 doubles a channel before clamping, 128 roughly halves it, and −5 sends every
                // channel to 0.
                return Rgb {tint(c.r, 510), tint(c.g, 128), tint(c.b, -5)};
            }},
        {"TintHuge", [](auto& p, bool s) { return Tint(p, INT_MAX, 1, INT_MIN, s); },
            [](const Rgb& c) {
                // INT_MIN gives 0 for every v, while INT_MAX saturates any non-zero red.
                return Rgb {tint(c.r, INT_MAX), tint(c.g, 1), tint(c.b, INT_MIN)};
            }},
        {"TintBatchColour", [](auto& p, bool s) { return Tint(p, 255, 200, 150, s); },
            [](const Rgb& c) {
                return Rgb {tint(c.r, 255), tint(c.g, 200), tint(c.b, 150)};
            }},
        {"ColorFill", [](auto& p, bool s) { return ColorFill(p, 10, 300, -4, s); },
            [](const Rgb&) {
                // The input is ignored. 300 is expected as 255 and −4 as 0.
                return Rgb {10, 255, 0};
            }},
        {"ColorizeRed", [](auto& p, bool s) { return Colorize(p, 255, 0, 0, s); },
            [](const Rgb& c) {
                // Saturation and value are kept from the pixel, and only the hue is replaced, here
                // with 0.
                float h = 0, sat = 0, v = 0;
                RGBToHSV(uint8_t(c.r), uint8_t(c.g), uint8_t(c.b), h, sat, v);
                return viaHsv(0, sat, v);
            }},
        {"ColorizeAzure", [](auto& p, bool s) { return Colorize(p, 0, 128, 255, s); },
            [](const Rgb& c) {
                float h = 0, sat = 0, v = 0, ch = 0, cs = 0, cv = 0;
                // The azure hue comes from converting the fill colour itself; its saturation and
                // value are discarded.
                RGBToHSV(0, 128, 255, ch, cs, cv);
                RGBToHSV(uint8_t(c.r), uint8_t(c.g), uint8_t(c.b), h, sat, v);
                return viaHsv(ch, sat, v);
            }},
        {"ClampRedWeak", [](auto& p, bool s) { return ClampRed(p, TxColorClampMode::ccWeak, s); },
            [](const Rgb& c) { return clampChannel(c, 0, 0); }},
        {"ClampRedAverage", [](auto& p, bool s) { return ClampRed(p, TxColorClampMode::ccAverage, s); },
            [](const Rgb& c) { return clampChannel(c, 0, 1); }},
        {"ClampGreenStrong", [](auto& p, bool s) { return ClampGreen(p, TxColorClampMode::ccStrong, s); },
            [](const Rgb& c) { return clampChannel(c, 1, 2); }},
        {"ClampGreenAverage", [](auto& p, bool s) { return ClampGreen(p, TxColorClampMode::ccAverage, s); },
            [](const Rgb& c) { return clampChannel(c, 1, 1); }},
        {"ClampBlueWeak", [](auto& p, bool s) { return ClampBlue(p, TxColorClampMode::ccWeak, s); },
            [](const Rgb& c) { return clampChannel(c, 2, 0); }},
        {"ClampBlueOtherMode", [](auto& p, bool s) { return ClampBlue(p, TxColorClampMode(3), s); },
            [](const Rgb& c) { return c; }},
        {"Posterize", [](auto& p, bool s) { return Posterize(p, 1, 4, 8, s); },
            [](const Rgb& c) {
                // Bit counts 1, 4 and 8 keep the top 1, 4 and 8 bits of each channel.
                return Rgb {c.r & 0x80, c.g & 0xF0, c.b};
            }},
        {"PosterizeLimited", [](auto& p, bool s) { return Posterize(p, 0, 9, 3, s); },
            [](const Rgb& c) {
                // Bit counts 0 and 9 are expected to act as 1 and 8; 3 keeps the top three bits.
                return Rgb {c.r & 0x80, c.g, c.b & 0xE0};
            }},
        {"Solarize", [](auto& p, bool s) { return Solarize(p, 128, 0, 255, false, s); },
            [](const Rgb& c) {
                // A threshold of 0 inverts all of green, while 255 inverts only blue 255, turning
                // it to 0.
                return Rgb {solarize(c.r, 128, false), solarize(c.g, 0, false), solarize(c.b, 255, false)};
            }},
        {"SolarizeReverse", [](auto& p, bool s) { return Solarize(p, 100, -20, 300, true, s); },
            [](const Rgb& c) {
                // After bounding, the thresholds are 100, 0 and 255 in reverse. Green inverts only
                // 0, and blue inverts every value.
                return Rgb {solarize(c.r, 100, true), solarize(c.g, -20, true), solarize(c.b, 300, true)};
            }},
        {"RGBAddClipped", [](auto& p, bool s) { return RGBAdd(p, 100, -50, 0, true, s); },
            [](const Rgb& c) {
                return Rgb {add(c.r, 100, true), add(c.g, -50, true), c.b};
            }},
        {"RGBAddWrapped", [](auto& p, bool s) { return RGBAdd(p, 100, -50, 300, false, s); },
            [](const Rgb& c) {
                // Red 200 gives 300 wrapped to 44, green 20 gives −30 wrapped to 226, and +300 on
                // blue acts as +44.
                return Rgb {add(c.r, 100, false), add(c.g, -50, false), add(c.b, 300, false)};
            }},
        {"RGBAddExtremes", [](auto& p, bool s) { return RGBAdd(p, INT_MAX, INT_MIN, 1, false, s); },
            [](const Rgb& c) {
                // INT_MAX ≡ 255 (mod 256), so red drops by 1 with wrap. INT_MIN ≡ 0, so green is
                // unchanged.
                return Rgb {add(c.r, INT_MAX, false), add(c.g, INT_MIN, false), add(c.b, 1, false)};
            }},
        {"RGBMultiplyClipped", [](auto& p, bool s) { return RGBMultiply(p, 1.5f, 0.5f, 2.0f, true, s); },
            [](const Rgb& c) {
                return Rgb {multiply(c.r, 1.5f, true), multiply(c.g, 0.5f, true), multiply(c.b, 2.0f, true)};
            }},
        {"RGBMultiplyWrapped", [](auto& p, bool s) { return RGBMultiply(p, 1.5f, -1.0f, 1e20f, false, s); },
            [](const Rgb& c) {
                return Rgb {multiply(c.r, 1.5f, false), multiply(c.g, -1.0f, false), multiply(c.b, 1e20f, false)};
            }},
        {"RGBMultiplySmall", [](auto& p, bool s) { return RGBMultiply(p, 0.003f, 0.7f, -2.0f, true, s); },
            [](const Rgb& c) {
                // 0.003·v rounds to 1 only from v = 167 (0.501) upward. A factor of −2 clips every
                // channel to 0.
                return Rgb {multiply(c.r, 0.003f, true), multiply(c.g, 0.7f, true), multiply(c.b, -2.0f, true)};
            }},
        {"RGBMixAverage",
            [](auto& p, bool s) { return RGBMix(p, 0.5f, 0.5f, 0, 0, 0.5f, 0.5f, 0.5f, 0, 0.5f, true, s); },
            [](const Rgb& c) {
                // Each output is the mean of two inputs: r from r and g, g from g and b, and b
                // from r and b.
                return mix(c, {0.5f, 0.5f, 0, 0, 0.5f, 0.5f, 0.5f, 0, 0.5f}, true);
            }},
        {"RGBMixLimited",
            [](auto& p, bool s) { return RGBMix(p, 3, -0.5f, 1e-7f, 0.25f, 2, -3, 0.3f, 0.3f, 0.4f, true, s); },
            [](const Rgb& c) {
                // After mix()'s limits the rows are (1, −0.5, 0), (0.25, 1, −3) and (0.3, 0.3,
                // 0.4).
                return mix(c, {3, -0.5f, 1e-7f, 0.25f, 2, -3, 0.3f, 0.3f, 0.4f}, true);
            }},
        {"RGBMixWrapped", [](auto& p, bool s) { return RGBMix(p, 1, 1, 1, -1, 0, 0, 0.5f, 0.25f, 1, false, s); },
            [](const Rgb& c) {
                // Red wraps r+g+b, and green is −r wrapped, so r = 1 gives green 255.
                return mix(c, {1, 1, 1, -1, 0, 0, 0.5f, 0.25f, 1}, false);
            }},
        {"SwapGreenBlue", [](auto& p, bool s) { return SwapChannels(p, TxChannelSwapMode::csGreenBlue, s); },
            [](const Rgb& c) {
                return Rgb {c.r, c.b, c.g};
            }},
        {"SwapRedBlue", [](auto& p, bool s) { return SwapChannels(p, TxChannelSwapMode::csRedBlue, s); },
            [](const Rgb& c) {
                return Rgb {c.b, c.g, c.r};
            }},
        {"SwapRedGreen", [](auto& p, bool s) { return SwapChannels(p, TxChannelSwapMode::csRedGreen, s); },
            [](const Rgb& c) {
                return Rgb {c.g, c.r, c.b};
            }},
        {"Sepia", [](auto& p, bool s) { return Sepia(p, s); },
            [](const Rgb& c) {
                return Rgb {toByte(0.393 * c.r + 0.769 * c.g + 0.189 * c.b),
                    toByte(0.349 * c.r + 0.686 * c.g + 0.168 * c.b), toByte(0.272 * c.r + 0.534 * c.g + 0.131 * c.b)};
            }},
        {"SepiaEx0", [](auto& p, bool s) { return SepiaEx(p, 0, s); },
            [](const Rgb& c) {
                // Amount 0 leaves a plain luma grey.
                return Rgb {luma(c), luma(c), luma(c)};
            }},
        {"SepiaEx50", [](auto& p, bool s) { return SepiaEx(p, 50, s); },
            [](const Rgb& c) {
                // The amount a adds 2a to red and a to green over the luma grey.
                return Rgb {clamp255(luma(c) + 100), clamp255(luma(c) + 50), luma(c)};
            }},
        {"SepiaExLimitedTo100", [](auto& p, bool s) { return SepiaEx(p, 200, s); },
            [](const Rgb& c) {
                // The amount 200 is expected to act as 100.
                return Rgb {clamp255(luma(c) + 200), clamp255(luma(c) + 100), luma(c)};
            }},
        {"FalseColor", [](auto& p, bool s) { return FalseColor(p, 0, 255, 255, 0, 10, 20, s); },
            [](const Rgb& c) { return falseColor(c, 0, 255, 255, 0, 10, 20); }},
        {"FalseColorLimited", [](auto& p, bool s) { return FalseColor(p, -50, 128, 300, 1, 7, 7, s); },
            [](const Rgb& c) { return falseColor(c, 0, 128, 255, 1, 7, 7); }},
        {"ReplaceDirect",
            [](auto& p, bool s) {
                return ReplaceColor(p, 128, 128, 128, 10, 20, 30, 10, TxColorReplaceMode::crDirect, s);
            },
            [](const Rgb& c) {
                // At 10% each channel must be within 115..140 to be replaced.
                return withinTolerance(c, {128, 128, 128}, 10) ? Rgb {10, 20, 30} : c;
            }},
        {"ReplaceDirectExact",
            [](auto& p, bool s) { return ReplaceColor(p, 0, 255, 1, 9, 9, 9, -5, TxColorReplaceMode::crDirect, s); },
            [](const Rgb& c) {
                // A negative tolerance is modelled as an exact colour match.
                return c == Rgb {0, 255, 1} ? Rgb {9, 9, 9} : c;
            }},
        {"ReplaceAveraged",
            [](auto& p, bool s) {
                return ReplaceColor(p, 200, 100, 150, 255, 0, 77, 60, TxColorReplaceMode::crAveraged, s);
            },
            [](const Rgb& c) {
                if (!withinTolerance(c, {200, 100, 150}, 60)) return c;
                // Each replaced channel is the mean of the replacement and the pixel, e.g. red 200
                // gives 227.5 before toByte.
                return Rgb {toByte((255 + c.r) / 2.0), toByte((0 + c.g) / 2.0), toByte((77 + c.b) / 2.0)};
            }},
        {"ReplaceHueAveraged",
            [](auto& p, bool s) {
                return ReplaceColor(p, 128, 127, 1, 0, 200, 255, 99, TxColorReplaceMode::crHueAveraged, s);
            },
            [](const Rgb& c) {
                // At 99% the bounds are 1..254 for 128, 1..252 for 127, and 0..1 for blue 1.
                return withinTolerance(c, {128, 127, 1}, 99) ? hueAverage(c, {0, 200, 255}) : c;
            }},
        {"ReplaceOtherMode",
            [](auto& p, bool s) { return ReplaceColor(p, 128, 128, 128, 0, 0, 0, 99, TxColorReplaceMode(4), s); },
            [](const Rgb& c) { return c; }},
        {"ColorThreshold",
            [](auto& p, bool s) { return ColorThreshold(p, 1, 0, 100, 254, 128, 300, 7, 8, 9, -1, 260, 128, s); },
            [](const Rgb& c) {
                // Bounds and outputs are expected bounded to 0..255. So the high blue bound 300
                // acts as 255, and −1 and 260 in the outside colour become 0 and 255.
                return inBox(c, {1, 0, 100}, {254, 128, 255}) ? Rgb {7, 8, 9} : Rgb {0, 255, 128};
            }},
        {"ColorThresholdEx",
            [](auto& p, bool s) {
                // The list holds two boxes of six numbers each (low rgb, then high rgb), with
                // stray spaces around the commas.
                return ColorThresholdEx(p, " 0, 0,0 ,127,127,127,250,-256,1,255,255,-1", 1, 2, 3, 250, 251, 252, s);
            },
            [](const Rgb& c) {
                // The model reads the second box as 250,0,1 to 255,255,255, treating −256 as 0 and
                // the high −1 as 255.
                const bool hit = inBox(c, {0, 0, 0}, {127, 127, 127}) || inBox(c, {250, 0, 1}, {255, 255, 255});
                return hit ? Rgb {1, 2, 3} : Rgb {250, 251, 252};
            }},
        {"ColorCorrectBatch", [](auto& p, bool s) { return ColorCorrect(p, 47, 47, 47, 255, 255, 243, s); },
            [](const Rgb& c) {
                // Blue's white point of 243 makes blue reach 255 earlier than the other channels.
                return Rgb {correct(c.r, 47, 255), correct(c.g, 47, 255), correct(c.b, 47, 243)};
            }},
        {"ColorCorrectInverted", [](auto& p, bool s) { return ColorCorrect(p, 255, 10, -20, 0, 128, 301, s); },
            [](const Rgb& c) {
                // Red's swapped ends invert it. Blue's −20 and 301 are expected as 0 and 255.
                return Rgb {correct(c.r, 255, 0), correct(c.g, 10, 128), correct(c.b, 0, 255)};
            }},
        {"Curves", [=](auto& p, bool s) { return Curves(p, reversed, squared, steep, s); },
            [](const Rgb& c) {
                // Squared uses integer division, e.g. 128 gives 64. The steep curve is expected
                // clamped, so 30 gives 0 and 200 gives 255.
                return Rgb {255 - c.r, c.g * c.g / 255, clamp255(2 * c.b - 100)};
            }},
    };
}

// gtest uses this to print a parameter as its row name instead of a byte dump.
void PrintTo(const Row& row, std::ostream* os)
{
    *os << row.name;
}

class ColourModel : public testing::TestWithParam<Row> { };

TEST_P(ColourModel, EveryPixelFollowsTheModel)
{
    const Row& row = GetParam();
    // Colours are laid out row-major, so index i sits at (i % width, i / width).
    const std::vector<Rgb> colours = colourtest::testColours();
    const int width = 32;
    const QImage in = colourtest::pictureOf(colours, width);
    TImageProcessor p;
    p.setPicture(in);
    // With the selection flag false, the whole picture must change.
    ASSERT_TRUE(row.run(p, false));
    const QImage out = colourtest::result(p);
    ASSERT_EQ(out.size(), in.size());
    // Every mismatch is counted, but only the first five are reported, to keep the output short.
    int wrong = 0;
    for (size_t i = 0; i < colours.size(); ++i) {
        const int x = int(i) % width, y = int(i) / width;
        const Rgb expected = row.model(colours[i]);
        if (at(out, x, y) != expected && ++wrong <= 5) {
            ADD_FAILURE() << "input " << colours[i] << " gave " << at(out, x, y) << ", expected " << expected;
        }
    }
    EXPECT_EQ(wrong, 0);
}

TEST_P(ColourModel, OnlySelectedPixelsChange)
{
    const Row& row = GetParam();
    const std::vector<Rgb> colours = colourtest::testColours();
    const int width = 31; // odd, so the checker moves across the colour list
    const QImage in = colourtest::pictureOf(colours, width);
    TImageProcessor p;
    p.setPicture(in);
    // The expectation below changes only pixels with even x+y; odd ones must keep their input
    // colour.
    colourtest::selectChecker(p);
    ASSERT_TRUE(row.run(p, true));
    const QImage out = colourtest::result(p);
    int wrong = 0;
    for (size_t i = 0; i < colours.size(); ++i) {
        const int x = int(i) % width, y = int(i) / width;
        const Rgb expected = (x + y) % 2 == 0 ? row.model(colours[i]) : colours[i];
        if (at(out, x, y) != expected && ++wrong <= 5) {
            ADD_FAILURE() << "at (" << x << ", " << y << ") input " << colours[i] << " gave " << at(out, x, y)
                          << ", expected " << expected;
        }
    }
    EXPECT_EQ(wrong, 0);
}

// Row names become the test names, so each must be unique and a valid gtest name.
INSTANTIATE_TEST_SUITE_P(Members, ColourModel, testing::ValuesIn(rows()),
    [](const testing::TestParamInfo<Row>& info) { return info.param.name; });

TEST(ColourModelLarge, SaturationOfALargePictureFollowsTheModel)
{
    // Large enough that the member works through its table of (sum, channel) pairs.
    const std::vector<Rgb> colours = colourtest::testColours();
    // Repeats the colour list until it fills a 300×256 picture, then trims the excess.
    std::vector<Rgb> many;
    while (many.size() < 300 * 256)
        many.insert(many.end(), colours.begin(), colours.end());
    many.resize(300 * 256);
    for (int amount : {50, -100, 77}) {
        SCOPED_TRACE(amount);
        TImageProcessor p;
        p.setPicture(colourtest::pictureOf(many, 300));
        ASSERT_TRUE(Saturation(p, amount, false));
        const QImage out = colourtest::result(p);
        int wrong = 0;
        for (size_t i = 0; i < many.size(); ++i)
            wrong += at(out, int(i % 300), int(i / 300)) != saturation(many[i], amount);
        EXPECT_EQ(wrong, 0);
    }
}

} // namespace
