// Brightness, contrast, gamma, saturation, grey, black and white, negative, tint, posterising and
// solarising.
#include "engine/processing.h"
#include "ops/colour/colour_driver.h"
#include "ops/colour/colour_ops.h"

#include <array>
#include <cmath>
#include <vector>

namespace mirovex {

using colour::ByteTable;
using colour::ChannelTables;
using colour::tableOp;

bool Brightness(TImageProcessor& p, int32_t amount, bool selection)
{
    // With amount 30, for example, 240 maps to 255 and 10 maps to 40.
    amount = ClampInt(-100, 100, amount);
    ByteTable t {};
    for (int32_t v = 0; v < 256; ++v)
        t[v] = ClampByte(v + amount);
    return tableOp(p, selection, t);
}

// Entries below 128 are pulled toward or pushed away from 127 using (127 - i), and entries from
// 128 up using (i - 127), so 127 always maps to itself.
bool Contrast(TImageProcessor& p, int32_t amount, bool selection)
{
    const int32_t a = ClampInt(-100, 100, amount);
    ByteTable t {};
    // C++ division truncates toward zero, as the table is defined.
    for (int32_t i = 0; i < 128; ++i)
        t[i] = ClampByte(i - (a * (127 - i)) / 256);
    for (int32_t i = 128; i < 256; ++i)
        t[i] = ClampByte(i + ((i - 127) * a) / 256);
    return tableOp(p, selection, t);
}

bool Gamma(TImageProcessor& p, float R, float G, float B, bool selection)
{
    // A non-finite argument returns False before the grid is loaded.
    if (!allFinite({R, G, B})) return false;
    auto table = [](float g) {
        // Zero and negative values are raised as well, so the exponent 1 / g is always finite and
        // positive.
        if (g < 0.000001f) g = 0.000001f;
        const long double exponent = 1.0L / static_cast<long double>(g);
        ByteTable t {};
        t[0] = 0;
        for (int32_t v = 1; v < 256; ++v)
            t[v] = FloatToByte(static_cast<float>(std::pow(static_cast<long double>(v) / 255.0L, exponent) * 255.0L));
        return t;
    };
    return tableOp(p, selection, ChannelTables {table(R), table(G), table(B)});
}

bool Saturation(TImageProcessor& p, int32_t amount, bool selection)
{
    amount = ClampInt(-100, 100, amount);
    const float k = static_cast<float>(static_cast<long double>(amount) / 100.0L);
    // The result depends only on the channel and the sum of the three, so a large picture is
    // cheaper through a table of every (sum, channel) pair.
    auto saturate = [k](int32_t sum, int32_t channel) {
        const float m = static_cast<float>(static_cast<long double>(sum) / 3.0L);
        const long double v = channel;
        return FloatToByte(static_cast<float>(v + (v - m) * k));
    };
    std::vector<uint8_t> table;
    return gridOp(p, [&] {
        // The limit is 766 sums x 256 channel values; 3 x 256 x 256 = 196608 is above 196096, so a
        // 256 x 256 grid builds the table while smaller ones compute each pixel directly.
        constexpr int64_t kTableSize = 766 * 256;
        // The check runs inside gridOp, so it uses the dimensions of the loaded grid.
        if (3 * int64_t(p.width()) * p.height() > kTableSize) {
            table.resize(kTableSize);
            for (int32_t s = 0; s < 766; ++s)
                for (int32_t v = 0; v < 256; ++v)
                    table[size_t(s) * 256 + size_t(v)] = saturate(s, v);
        }
        colour::forEachPixel(p, selection, [&](uint8_t* bgr) {
            // Three channels sum to 0..765, which is the table's row index.
            const int32_t s = bgr[0] + bgr[1] + bgr[2];
            if (table.empty()) {
                for (int c = 0; c < 3; ++c)
                    bgr[c] = saturate(s, bgr[c]);
            } else {
                const uint8_t* row = table.data() + size_t(s) * 256;
                for (int c = 0; c < 3; ++c)
                    bgr[c] = row[bgr[c]];
            }
        });
        return true;
    });
}

bool Grayscale(TImageProcessor& p, TxGrayscaleMode mode, bool selection)
{
    if (mode != TxGrayscaleMode::gsProportional) {
        return pointOp(p, selection, [](uint8_t* bgr, int32_t, int32_t) {
            const auto l = static_cast<uint8_t>(Luminance(bgr[2], bgr[1], bgr[0]));
            bgr[0] = bgr[1] = bgr[2] = l;
        });
    }
    // 0.333f x R + 0.333f x G + 0.333f x B is exact in extended precision, so it equals 0.333f
    // times the sum and one table over the sums serves.
    const long double third = 0.333f;
    // For example, 0.333f x 765 is about 254.745, which truncates to 254, so white comes out as
    // 254.
    std::array<uint8_t, 766> bySum {};
    for (int32_t s = 0; s < 766; ++s)
        bySum[s] = static_cast<uint8_t>(std::trunc(third * s));
    return pointOp(p, selection,
        [&](uint8_t* bgr, int32_t, int32_t) { bgr[0] = bgr[1] = bgr[2] = bySum[bgr[0] + bgr[1] + bgr[2]]; });
}

bool BlackAndWhite(TImageProcessor& p, int32_t threshold, bool selection)
{
    threshold = ClampInt(0, 255, threshold);
    return pointOp(p, selection, [&](uint8_t* bgr, int32_t, int32_t) {
        // A threshold of 0 turns every processed pixel white.
        const uint8_t v = Luminance(bgr[2], bgr[1], bgr[0]) < threshold ? 0 : 255;
        bgr[0] = bgr[1] = bgr[2] = v;
    });
}

bool BlackAndWhiteDithered(TImageProcessor& p, int32_t bias, bool selection)
{
    // The bias is negated, so a positive bias shrinks the divisor and builds up error faster,
    // giving more white: bias 100 gives 156 and bias -100 gives 356.
    const int32_t b = ClampInt(-100, 100, -ClampInt(-100, 100, bias));
    const long double divisor = b + 256;
    // The error starts at 0 on each call; with bias 0 and a flat luminance of 128, pixels
    // alternate between white (e = 0.5) and black (e = 0).
    float e = 0; // carried over rows; unselected pixels leave it alone
    return pointOp(p, selection, [&](uint8_t* bgr, int32_t, int32_t) {
        e = static_cast<float>(e + Luminance(bgr[2], bgr[1], bgr[0]) / divisor);
        uint8_t v = 0;
        if (e >= 0.5f) {
            v = 255;
            e -= 1.0f;
        }
        bgr[0] = bgr[1] = bgr[2] = v;
    });
}

bool Negative(TImageProcessor& p, bool R, bool G, bool B, bool selection)
{
    return gridOp(p, [&] {
        // XOR with 0xFF equals 255 - v, and a mask of 0 leaves the channel unchanged.
        colour::applyXor(p, selection, R ? 0xFF : 0, G ? 0xFF : 0, B ? 0xFF : 0);
        return true;
    });
}

bool Tint(TImageProcessor& p, int32_t R, int32_t G, int32_t B, bool selection)
{
    // In 64 bits: a large argument would wrap a 32-bit product into a wrong colour.
    auto table = [](int32_t tint) {
        ByteTable t {};
        for (int64_t v = 0; v < 256; ++v) {
            // The division truncates toward zero: tint 128 maps 255 to 128, tint 510 maps 200 to
            // 400 (clamped to 255), and a negative tint gives 0.
            const int64_t q = tint * v / 255;
            t[v] = q < 0 ? 0 : (q > 255 ? 255 : static_cast<uint8_t>(q));
        }
        return t;
    };
    return tableOp(p, selection, ChannelTables {table(R), table(G), table(B)});
}

bool Posterize(TImageProcessor& p, int32_t Rbits, int32_t Gbits, int32_t Bbits, bool selection)
{
    auto table = [](int32_t bits) {
        // The cast keeps the low byte of the shifted mask: 3 bits gives 0x1FE0, so 0xE0; 8 bits
        // gives 0xFF; 1 bit gives 0x80.
        const auto mask = static_cast<uint8_t>(0xFF00u >> ClampInt(1, 8, bits));
        ByteTable t {};
        for (int32_t v = 0; v < 256; ++v)
            t[v] = static_cast<uint8_t>(v & mask);
        return t;
    };
    return tableOp(p, selection, ChannelTables {table(Rbits), table(Gbits), table(Bbits)});
}

bool Solarize(
    TImageProcessor& p, int32_t Rthreshold, int32_t Gthreshold, int32_t Bthreshold, bool Reverse, bool selection)
{
    auto table = [Reverse](int32_t threshold) {
        threshold = ClampByte(threshold);
        ByteTable t {};
        for (int32_t v = 0; v < 256; ++v) {
            // A value equal to the threshold is inverted in both modes; threshold 0 without
            // Reverse inverts every value.
            const bool invert = Reverse ? v <= threshold : v >= threshold;
            t[v] = static_cast<uint8_t>(invert ? 255 - v : v);
        }
        return t;
    };
    return tableOp(p, selection, ChannelTables {table(Rthreshold), table(Gthreshold), table(Bthreshold)});
}

} // namespace mirovex
