// Numeric helpers shared by every image operation: clamps, the byte rule, rectangles, polar and
// HSV conversions, intensities, and integer lists.
//
// Rules that hold for all of them: "rounded" means to the nearest integer with halves to the even
// neighbour (the FPU's default mode, never std::round); "truncated" means toward zero.
#pragma once

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string_view>
#include <vector>

namespace mirovex {

/// A rectangle with inclusive corners, as the operations take it.
struct Rect {
    int32_t Left = 0;
    int32_t Top = 0;
    int32_t Right = 0;
    int32_t Bottom = 0;
    bool operator==(const Rect&) const = default;
};

/// low when value < low, else high when value > high, else value. The low test comes first, so
/// with high below low a value under low answers low and one above answers high.
int32_t ClampInt(int32_t low, int32_t high, int32_t value);
/// Round(low) when value < low, Round(high) when value > high, else Round(value). NaN never
/// compares, so the caller must test for it first.
int32_t ClampRound(float value, float high, float low);
/// 0 for negatives, 255 for 256 and above, else the value.
uint8_t ClampByte(int32_t value);
/// True when no single argument is NaN or infinite; operations taking singles answer False
/// (picture unchanged) otherwise, where the original met a floating-point exception.
inline bool allFinite(std::initializer_list<float> values)
{
    for (float v : values)
        if (!std::isfinite(v)) return false;
    return true;
}
/// Rounds half to even into a 32-bit integer (saturating; NaN gives 0).
int32_t RoundHalfEven(double value);

/// value rounded to the nearest integer, half to even, for |value| < 2^51: the sum leaves no
/// fraction bits, without the call that rint or floor costs on the baseline instruction set.
inline double NearestEven(double value)
{
    constexpr double shift = 6755399441055744.0; // 1.5 x 2^52
    return (value + shift) - shift;
}

/// True when every value within `margin` of value rounds to the same integer as value does
/// (|value| < 2^51): how a fast approximation proves it rounds like the exact form it stands for.
inline bool ClearOfHalf(double value, double margin)
{
    return std::fabs(value - NearestEven(value)) < 0.5 - margin;
}

/// The byte rule for real results: the value is held in single precision, then above 255 gives
/// 255, below 0.000001 gives 0 (NaN too), else rounded.
inline uint8_t FloatToByte(float value)
{
    if (value > 255.0f) return 255;
    if (!(value >= 1e-6f)) return 0; // also NaN
    return static_cast<uint8_t>(NearestEven(static_cast<double>(value)));
}

/// 32 pixels of one colour in a row: 96 bytes, a whole number of pixels and of vector
/// registers, for filling or combining rows a period at a time.
struct PixelPeriod {
    static constexpr size_t kBytes = 96;
    uint8_t bytes[kBytes];
    PixelPeriod(uint8_t red, uint8_t green, uint8_t blue)
    {
        for (size_t i = 0; i < kBytes; i += 3) {
            bytes[i] = blue;
            bytes[i + 1] = green;
            bytes[i + 2] = red;
        }
    }
};

Rect NormalizeRect(Rect r);

/// radius = hypotenuse, angle = atan2(y, x) with the axis cases of x = 0 spelt out.
void CartesianToPolar(int32_t x, int32_t y, float& radius, float& angle);
void PolarToCartesian(float radius, float angle, int32_t& x, int32_t& y);

/// Pixels packed into one integer are red << 16 | green << 8 | blue.
constexpr uint32_t packRgb(uint8_t r, uint8_t g, uint8_t b)
{
    return uint32_t(r) << 16 | uint32_t(g) << 8 | b;
}
constexpr uint8_t redOf(uint32_t packed)
{
    return uint8_t(packed >> 16);
}
constexpr uint8_t greenOf(uint32_t packed)
{
    return uint8_t(packed >> 8);
}
constexpr uint8_t blueOf(uint32_t packed)
{
    return uint8_t(packed);
}

/// Hue in degrees, saturation and value 0..1, to bytes (six sectors; 360 counts as 0).
void HSVToRGB(float hue, float saturation, float value, uint8_t& r, uint8_t& g, uint8_t& b);
void RGBToHSV(uint8_t r, uint8_t g, uint8_t b, float& hue, float& saturation, float& value);
void RGBToHSV(uint32_t packed, float& hue, float& saturation, float& value);

/// Trunc(red x fr + green x fg + blue x fb).
int32_t WeightedIntensity(float fr, float fg, float fb, uint32_t packed);
/// (299 R + 587 G + 114 B) / 1000 in integers: a grey pixel's luminance is its grey.
int32_t Luminance(uint32_t packed);
inline int32_t Luminance(uint8_t r, uint8_t g, uint8_t b)
{
    return (299 * r + 587 * g + 114 * b) / 1000;
}

/// Splits at every "," and converts each trimmed part to an integer. False when a part is not an
/// integer (the list then holds the parts converted before it).
bool ParseIntList(std::string_view text, std::vector<int32_t>& out);
/// One trimmed decimal integer with an optional sign; false for anything else or overflow.
bool parseInt(std::string_view text, int32_t& out);

} // namespace mirovex
