// Channel operations: fill, hue, clamps, channel arithmetic and mixing, swaps, sepia, false colour.
#include "engine/processing.h"
#include "ops/colour/colour_driver.h"
#include "ops/colour/colour_ops.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace mirovex {

using colour::ByteTable;
using colour::ChannelTables;
using colour::tableOp;

namespace {

/// The low 8 bits of the rounded value. Beyond the 64-bit range the conversion gives the integer
/// indefinite (0x8000000000000000), whose low byte is 0.
uint8_t lowByteOfRounded(long double value)
{
    // nearbyint rounds in the current rounding mode, which rounds halves to even by default.
    const long double r = std::nearbyint(value);
    // This also catches NaN, because both comparisons fail for it. The upper bound 2^63 is
    // excluded.
    if (!(r >= -9223372036854775808.0L && r < 9223372036854775808.0L)) return 0;
    // Going through uint64_t keeps two's complement, so a rounded -1 gives 255.
    return static_cast<uint8_t>(static_cast<uint64_t>(static_cast<int64_t>(r)) & 0xFF);
}

} // namespace

bool ColorFill(TImageProcessor& p, int32_t R, int32_t G, int32_t B, bool selection)
{
    const uint8_t r = ClampByte(R), g = ClampByte(G), b = ClampByte(B);
    // The clamped bytes are written in blue, green, red order. Every selected pixel gets the same
    // three values.
    return pointOp(p, selection, [&](uint8_t* bgr, int32_t, int32_t) {
        bgr[0] = b;
        bgr[1] = g;
        bgr[2] = r;
    });
}

bool Colorize(TImageProcessor& p, int32_t R, int32_t G, int32_t B, bool selection)
{
    float hue = 0, s = 0, v = 0;
    // Only the hue of the clamped colour is used. Each pixel keeps its own saturation and value.
    RGBToHSV(ClampByte(R), ClampByte(G), ClampByte(B), hue, s, v);
    return pointOp(p, selection, [&](uint8_t* bgr, int32_t, int32_t) {
        float h = 0, ps = 0, pv = 0;
        RGBToHSV(bgr[2], bgr[1], bgr[0], h, ps, pv);
        HSVToRGB(hue, ps, pv, bgr[2], bgr[1], bgr[0]);
    });
}

namespace {

/// Replaces channel `target` (0 blue, 1 green, 2 red) from the other two.
bool clampChannel(TImageProcessor& p, int target, TxColorClampMode mode, bool selection)
{
    // These are the two other channel offsets. For red (2) they are blue (0) and green (1).
    const int a = (target + 1) % 3, b = (target + 2) % 3;
    switch (mode) {
    case TxColorClampMode::ccWeak:
        return pointOp(p, selection, [&](uint8_t* bgr, int32_t, int32_t) { bgr[target] = std::max(bgr[a], bgr[b]); });
    case TxColorClampMode::ccAverage:
        return pointOp(p, selection, [&](uint8_t* bgr, int32_t, int32_t) {
            // Half of an odd sum rounds to the even neighbour.
            const int s = bgr[a] + bgr[b];
            int q = s >> 1;
            // A sum of 5 gives 2 (2.5 rounds to the even 2). A sum of 7 gives q 3, which is odd,
            // so it becomes 4 (3.5 rounds to 4).
            if ((s & 1) && (q & 1)) ++q;
            bgr[target] = static_cast<uint8_t>(q);
        });
    case TxColorClampMode::ccStrong:
        return pointOp(p, selection, [&](uint8_t* bgr, int32_t, int32_t) { bgr[target] = std::min(bgr[a], bgr[b]); });
    }
    // Another mode changes nothing, but the picture still goes through the grid.
    return pointOp(p, selection, [](uint8_t*, int32_t, int32_t) {});
}

} // namespace

// The offsets follow the pixel byte order: red 2, green 1, blue 0.
bool ClampRed(TImageProcessor& p, TxColorClampMode mode, bool selection)
{
    return clampChannel(p, 2, mode, selection);
}

bool ClampGreen(TImageProcessor& p, TxColorClampMode mode, bool selection)
{
    return clampChannel(p, 1, mode, selection);
}

bool ClampBlue(TImageProcessor& p, TxColorClampMode mode, bool selection)
{
    return clampChannel(p, 0, mode, selection);
}

bool RGBAdd(TImageProcessor& p, int32_t R, int32_t G, int32_t B, bool clipped, bool selection)
{
    auto table = [clipped](int32_t add) {
        ByteTable t {};
        for (int64_t v = 0; v < 256; ++v) {
            const int64_t s = v + add; // 64 bits: no overflow near the ends of the long range
            // One 256-entry table per channel. Unclipped wraps, so 250 + 10 gives 4 and 250 - 300
            // gives 206. Clipped gives 255 and 0.
            t[v] = clipped ? static_cast<uint8_t>(std::clamp<int64_t>(s, 0, 255))
                           : static_cast<uint8_t>(static_cast<uint64_t>(s) & 0xFF);
        }
        return t;
    };
    return tableOp(p, selection, ChannelTables {table(R), table(G), table(B)});
}

bool RGBMultiply(TImageProcessor& p, float R, float G, float B, bool clipped, bool selection)
{
    // Infinite or NaN factors answer False before any table is built or pixel is visited.
    if (!allFinite({R, G, B})) return false;
    auto table = [clipped](float factor) {
        ByteTable t {};
        for (int32_t v = 0; v < 256; ++v) {
            const long double product = static_cast<long double>(factor) * v;
            // Unclipped, factor 1.5 at 201 gives 301.5, which rounds to the even 302 and is stored
            // as 46. Factor -1 at 1 gives 255.
            t[v] = clipped ? FloatToByte(static_cast<float>(std::nearbyint(product))) : lowByteOfRounded(product);
        }
        return t;
    };
    return tableOp(p, selection, ChannelTables {table(R), table(G), table(B)});
}

bool RGBMix(TImageProcessor& p, float Rr, float Rg, float Rb, float Gr, float Gg, float Gb, float Br, float Bg,
    float Bb, bool clipped, bool selection)
{
    if (!allFinite({Rr, Rg, Rb, Gr, Gg, Gb, Br, Bg, Bb})) return false;
    // Coefficients within a millionth of zero become 0. Values above 1 are capped at 1, but
    // negatives pass through unchanged.
    auto limit = [](float c) -> float {
        if (std::fabs(static_cast<long double>(c)) < 0.000001L) return 0.0f;
        return c > 1.0f ? 1.0f : c;
    };
    // products[k][v] = coefficient k x v, exact in extended precision.
    const float coefficients[9]
        = {limit(Rr), limit(Rg), limit(Rb), limit(Gr), limit(Gg), limit(Gb), limit(Br), limit(Bg), limit(Bb)};
    // The 9 x 256 products are computed once, so each pixel needs only nine lookups and six
    // additions.
    std::array<std::array<long double, 256>, 9> products {};
    for (size_t k = 0; k < 9; ++k)
        for (int32_t v = 0; v < 256; ++v)
            products[k][v] = static_cast<long double>(coefficients[k]) * v;
    auto toByte = [clipped](long double value) {
        // The clipped path hands the sum to FloatToByte without rounding it here first, unlike the
        // unclipped path, which rounds with nearbyint.
        return clipped ? FloatToByte(static_cast<float>(value)) : lowByteOfRounded(value);
    };
    return pointOp(p, selection, [&](uint8_t* bgr, int32_t, int32_t) {
        const uint8_t r = bgr[2], g = bgr[1], b = bgr[0];
        // Row 0..2 of the coefficients makes the new red from the old red, green and blue. Rows
        // 3..5 make green and rows 6..8 make blue.
        const long double nr = products[0][r] + products[1][g] + products[2][b];
        const long double ng = products[3][r] + products[4][g] + products[5][b];
        const long double nb = products[6][r] + products[7][g] + products[8][b];
        bgr[2] = toByte(nr);
        bgr[1] = toByte(ng);
        bgr[0] = toByte(nb);
    });
}

bool SwapChannels(TImageProcessor& p, TxChannelSwapMode mode, bool selection)
{
    // A permutation matrix mixes exactly, so the mix is a plain exchange of bytes (offsets: 0
    // blue, 1 green, 2 red).
    int first = 0, second = 0;
    switch (mode) {
    case TxChannelSwapMode::csGreenBlue:
        first = 1;
        second = 0;
        break;
    case TxChannelSwapMode::csRedBlue:
        first = 2;
        second = 0;
        break;
    case TxChannelSwapMode::csRedGreen:
        first = 2;
        second = 1;
        break;
    default:
        // Any other mode answers False without running pointOp.
        return false;
    }
    return pointOp(p, selection, [&](uint8_t* bgr, int32_t, int32_t) { std::swap(bgr[first], bgr[second]); });
}

bool Sepia(TImageProcessor& p, bool selection)
{
    // Worked in double: for every one of the 2^24 colours the bytes equal those of extended
    // precision (checked exhaustively), and double is several times faster here.
    static constexpr double kMatrix[3][3] = {
        {0.393, 0.769, 0.189},
        {0.349, 0.686, 0.168},
        {0.272, 0.534, 0.131},
    };
    std::array<std::array<double, 256>, 9> products {};
    for (size_t k = 0; k < 9; ++k)
        for (int32_t v = 0; v < 256; ++v)
            products[k][v] = kMatrix[k / 3][k % 3] * v;
    return pointOp(p, selection, [&](uint8_t* bgr, int32_t, int32_t) {
        const uint8_t r = bgr[2], g = bgr[1], b = bgr[0];
        // A grey of 100 gives red 135.1, green 120.3 and blue 93.7 before FloatToByte.
        bgr[2] = FloatToByte(static_cast<float>(products[0][r] + products[1][g] + products[2][b]));
        bgr[1] = FloatToByte(static_cast<float>(products[3][r] + products[4][g] + products[5][b]));
        bgr[0] = FloatToByte(static_cast<float>(products[6][r] + products[7][g] + products[8][b]));
    });
}

bool SepiaEx(TImageProcessor& p, int32_t amount, bool selection)
{
    const int32_t a = ClampInt(0, 100, amount);
    return pointOp(p, selection, [&](uint8_t* bgr, int32_t, int32_t) {
        // Red is offset by twice the amount and green by the amount; blue stays at the luminance.
        // For luminance 100 and amount 20 the pixel becomes 140, 120, 100. At luminance 240 the
        // red clamps to 255.
        const int32_t l = Luminance(bgr[2], bgr[1], bgr[0]);
        bgr[2] = ClampByte(l + 2 * a);
        bgr[1] = ClampByte(l + a);
        bgr[0] = static_cast<uint8_t>(l);
    });
}

bool FalseColor(TImageProcessor& p, int32_t Rinitial, int32_t Rfinal, int32_t Ginitial, int32_t Gfinal,
    int32_t Binitial, int32_t Bfinal, bool selection)
{
    auto ramp = [](int32_t initial, int32_t final) {
        const int32_t a = ClampByte(initial), b = ClampByte(final);
        ByteTable t {};
        for (int32_t i = 0; i < 256; ++i)
            t[i] = static_cast<uint8_t>(std::nearbyint(static_cast<long double>(i) * (b - a) / 256.0L + a));
        return t;
    };
    const ByteTable red = ramp(Rinitial, Rfinal), green = ramp(Ginitial, Gfinal), blue = ramp(Binitial, Bfinal);
    return pointOp(p, selection, [&](uint8_t* bgr, int32_t, int32_t) {
        // The pixel's luminance indexes the three ramps, so pixels of equal luminance get the same
        // colour.
        const int32_t l = Luminance(bgr[2], bgr[1], bgr[0]);
        bgr[0] = blue[l];
        bgr[1] = green[l];
        bgr[2] = red[l];
    });
}

} // namespace mirovex
