// Colour replacement, thresholds, intensity ranges, histogram stretching, black and white points
// and curves.
#include "engine/processing.h"
#include "engine/random.h"
#include "ops/colour/colour_driver.h"
#include "ops/colour/colour_ops.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

namespace mirovex {

using colour::ByteTable;
using colour::ChannelTables;
using colour::tableOp;

namespace {

// The single factor is widened exactly and the product is truncated toward zero: 200 x 0.9f is
// 179.99999..., because 0.9f is just below 0.9, so the result is 179 rather than 180.
int32_t truncProduct(int32_t component, float factor)
{
    return static_cast<int32_t>(std::trunc(static_cast<long double>(component) * factor));
}

} // namespace

bool ReplaceColor(TImageProcessor& p, int32_t oldR, int32_t oldG, int32_t oldB, int32_t newR, int32_t newG,
    int32_t newB, int32_t tolerance, TxColorReplaceMode mode, bool selection)
{
    // Both colours are stored in blue, green, red order to match the pixel bytes.
    const int32_t oldC[3] = {ClampByte(oldB), ClampByte(oldG), ClampByte(oldR)}; // blue, green, red
    const int32_t newC[3] = {ClampByte(newB), ClampByte(newG), ClampByte(newR)};
    const float t = static_cast<float>(ClampInt(0, 99, tolerance) / 100.0L);
    const float below = static_cast<float>(1.0L - t), above = static_cast<float>(1.0L + t);
    // With old red 200 and tolerance 10, lo is 179 and hi is 220; a hi above 255 lets every value
    // up to 255 match on that side. For new red 100, spread is trunc(110.0000...) -
    // trunc(89.99999...) = 110 - 89 = 21, the range that crRandomized draws from.
    int32_t lo[3], hi[3], spread[3];
    for (int c = 0; c < 3; ++c) {
        lo[c] = truncProduct(oldC[c], below);
        hi[c] = truncProduct(oldC[c], above);
        spread[c] = truncProduct(newC[c], above) - truncProduct(newC[c], below);
    }
    auto matches = [&](const uint8_t* bgr) {
        for (int c = 0; c < 3; ++c)
            if (bgr[c] < lo[c] || bgr[c] > hi[c]) return false;
        return true;
    };
    switch (mode) {
    case TxColorReplaceMode::crDirect:
        return pointOp(p, selection, [&](uint8_t* bgr, int32_t, int32_t) {
            if (!matches(bgr)) return;
            for (int c = 0; c < 3; ++c)
                bgr[c] = static_cast<uint8_t>(newC[c]);
        });
    case TxColorReplaceMode::crRandomized:
        return pointOp(p, selection, [&](uint8_t* bgr, int32_t, int32_t) {
            if (!matches(bgr)) return;
            // The draws happen in red, green, blue order, so a given random sequence yields the
            // same colour as long as this order is kept.
            for (int c = 2; c >= 0; --c) // red, green, blue: the order of the draws
                bgr[c] = ClampByte(newC[c] + RandomOffset(spread[c]));
        });
    case TxColorReplaceMode::crAveraged:
        return pointOp(p, selection, [&](uint8_t* bgr, int32_t, int32_t) {
            if (!matches(bgr)) return;
            for (int c = 0; c < 3; ++c)
                bgr[c] = FloatToByte(static_cast<float>((newC[c] + bgr[c]) / 2.0L));
        });
    // The new colour's HSV is worked out once, before the pass.
    case TxColorReplaceMode::crHueAveraged: {
        float nh = 0, ns = 0, nv = 0;
        RGBToHSV(
            static_cast<uint8_t>(newC[2]), static_cast<uint8_t>(newC[1]), static_cast<uint8_t>(newC[0]), nh, ns, nv);
        return pointOp(p, selection, [&](uint8_t* bgr, int32_t, int32_t) {
            if (!matches(bgr)) return;
            float h = 0, s = 0, v = 0;
            RGBToHSV(bgr[2], bgr[1], bgr[0], h, s, v);
            // Averaged straight, the hue not wrapped round 360.
            HSVToRGB((h + nh) / 2, (s + ns) / 2, (v + nv) / 2, bgr[2], bgr[1], bgr[0]);
        });
    }
    }
    // An unknown mode still loads the grid and passes over it with a no-op, so the answer is
    // whatever pointOp returns.
    return pointOp(p, selection, [](uint8_t*, int32_t, int32_t) {});
}

bool ColorThreshold(TImageProcessor& p, int32_t loR, int32_t loG, int32_t loB, int32_t hiR, int32_t hiG, int32_t hiB,
    int32_t hitR, int32_t hitG, int32_t hitB, int32_t missR, int32_t missG, int32_t missB, bool selection)
{
    // If a channel's lo is above its hi, no pixel can be inside, so every processed pixel takes
    // the miss colour.
    const uint8_t lo[3] = {ClampByte(loB), ClampByte(loG), ClampByte(loR)};
    const uint8_t hi[3] = {ClampByte(hiB), ClampByte(hiG), ClampByte(hiR)};
    const uint8_t hit[3] = {ClampByte(hitB), ClampByte(hitG), ClampByte(hitR)};
    const uint8_t miss[3] = {ClampByte(missB), ClampByte(missG), ClampByte(missR)};
    return pointOp(p, selection, [&](uint8_t* bgr, int32_t, int32_t) {
        const bool inside = bgr[0] >= lo[0] && bgr[0] <= hi[0] && bgr[1] >= lo[1] && bgr[1] <= hi[1] && bgr[2] >= lo[2]
            && bgr[2] <= hi[2];
        const uint8_t* c = inside ? hit : miss;
        bgr[0] = c[0];
        bgr[1] = c[1];
        bgr[2] = c[2];
    });
}

bool ColorThresholdEx(TImageProcessor& p, const std::string& colorRangesCSV, int32_t hitR, int32_t hitG, int32_t hitB,
    int32_t missR, int32_t missG, int32_t missB, bool selection)
{
    std::vector<int32_t> values;
    // An unparsable list returns False before the grid is loaded.
    if (!ParseIntList(colorRangesCSV, values)) return false;
    struct Range {
        uint8_t lo[3]; // blue, green, red
        uint8_t hi[3];
    };
    std::vector<Range> ranges;
    // The i + 6 <= size bound drops a trailing partial group; an empty list gives no ranges, so
    // every processed pixel takes the miss colour.
    for (size_t i = 0; i + 6 <= values.size(); i += 6) {
        // Only the low 8 bits are kept, not a clamp: 256 becomes 0 and -1 becomes 255. Each group
        // is read as R, G, B and stored in blue, green, red order.
        auto low8 = [&](size_t k) { return static_cast<uint8_t>(static_cast<uint32_t>(values[i + k]) & 0xFF); };
        ranges.push_back({{low8(2), low8(1), low8(0)}, {low8(5), low8(4), low8(3)}});
    }
    const uint8_t hit[3] = {ClampByte(hitB), ClampByte(hitG), ClampByte(hitR)};
    const uint8_t miss[3] = {ClampByte(missB), ClampByte(missG), ClampByte(missR)};
    return pointOp(p, selection, [&](uint8_t* bgr, int32_t, int32_t) {
        const bool inside = std::any_of(ranges.begin(), ranges.end(), [&](const Range& r) {
            return bgr[0] >= r.lo[0] && bgr[0] <= r.hi[0] && bgr[1] >= r.lo[1] && bgr[1] <= r.hi[1] && bgr[2] >= r.lo[2]
                && bgr[2] <= r.hi[2];
        });
        const uint8_t* c = inside ? hit : miss;
        bgr[0] = c[0];
        bgr[1] = c[1];
        bgr[2] = c[2];
    });
}

bool ExtractIntensityRange(
    TImageProcessor& p, int32_t lower, int32_t upper, int32_t maskR, int32_t maskG, int32_t maskB)
{
    // Upper is clamped first because lower is clamped to 0..upper; for example, lower 300 with
    // upper 200 gives a band of 200..200.
    upper = ClampInt(0, 255, upper);
    lower = ClampInt(0, upper, lower);
    const uint8_t r = ClampByte(maskR), g = ClampByte(maskG), b = ClampByte(maskB);
    // The fixed false argument means every pixel is processed, whatever the selection.
    return pointOp(p, false, [&](uint8_t* bgr, int32_t, int32_t) {
        const int32_t m = Luminance(bgr[2], bgr[1], bgr[0]);
        if (m >= lower && m <= upper) {
            bgr[0] = bgr[1] = bgr[2] = static_cast<uint8_t>(m);
        } else {
            bgr[0] = b;
            bgr[1] = g;
            bgr[2] = r;
        }
    });
}

bool HistogramStretch(TImageProcessor& p, bool selection)
{
    return gridOp(p, [&] {
        // The extremes start inverted so that the first visited pixel sets both; only selected
        // pixels count when a selection is in use.
        uint8_t low[3] = {255, 255, 255}, high[3] = {0, 0, 0}; // blue, green, red
        const int32_t w = p.width(), h = p.height();
        for (int32_t y = 0; y < h; ++y) {
            const uint8_t* px = p.row(y);
            const uint8_t* cells = p.selection().row(y);
            for (int32_t x = 0; x < w; ++x, px += 3) {
                if (selection && !cells[x]) continue;
                for (int c = 0; c < 3; ++c) {
                    low[c] = std::min(low[c], px[c]);
                    high[c] = std::max(high[c], px[c]);
                }
            }
        }
        // If no pixel is selected, the channels keep low 255 and high 0 and their tables are still
        // built, but applyTables then touches no pixel.
        ByteTable tables[3];
        for (int c = 0; c < 3; ++c) {
            tables[c] = colour::identityTable();
            if (low[c] == high[c]) continue;
            // The factor is a single, and so is each product before it becomes a byte: 255 / 100
            // x 50 is 127.4999976, which single precision holds as 127.5 (and rounds to 128).
            const float k = static_cast<float>(255.0L / (high[c] - low[c]));
            // With low 50 and high 150, k is 2.55f, so v = 150 maps to 255 and v = 50 maps to 0.
            for (int32_t v = 0; v < 256; ++v)
                tables[c][v] = FloatToByte(static_cast<float>(static_cast<long double>(k) * (v - low[c])));
        }
        // The tables are in blue, green, red order, so they are reversed into ChannelTables, which
        // takes red first.
        colour::applyTables(p, selection, ChannelTables {tables[2], tables[1], tables[0]});
        return true;
    });
}

bool ColorCorrect(TImageProcessor& p, int32_t blackR, int32_t blackG, int32_t blackB, int32_t whiteR, int32_t whiteG,
    int32_t whiteB, bool selection)
{
    // Unlike elsewhere in this file, these arrays are in red, green, blue order, which is why the
    // tables are passed without reordering below.
    const int32_t black[3] = {ClampByte(blackR), ClampByte(blackG), ClampByte(blackB)};
    const int32_t white[3] = {ClampByte(whiteR), ClampByte(whiteG), ClampByte(whiteB)};
    // An equal pair would make the divisor below zero, so the operation returns False before the
    // grid is loaded.
    for (int c = 0; c < 3; ++c)
        if (black[c] == white[c]) return false;
    ByteTable tables[3];
    for (int c = 0; c < 3; ++c)
        for (int32_t v = 0; v < 256; ++v)
            tables[c][v] = FloatToByte(
                static_cast<float>(static_cast<long double>(v - black[c]) / (white[c] - black[c]) * 255.0L));
    return tableOp(p, selection, ChannelTables {tables[0], tables[1], tables[2]});
}

namespace {

/// A curve is exactly 256 integers, each clamped to a byte.
bool readCurve(const std::string& csv, ByteTable& table)
{
    std::vector<int32_t> values;
    // A list of any length other than 256 is rejected, not padded or cut.
    if (!ParseIntList(csv, values) || values.size() != table.size()) return false;
    for (size_t i = 0; i < table.size(); ++i)
        table[i] = ClampByte(values[i]);
    return true;
}

} // namespace

bool Curves(TImageProcessor& p, const std::string& redCSV, const std::string& greenCSV, const std::string& blueCSV,
    bool selection)
{
    ChannelTables t {};
    // The lists are checked red first, and the check stops at the first one that fails, so any
    // failure returns False before the grid is loaded.
    if (!readCurve(redCSV, t.red) || !readCurve(greenCSV, t.green) || !readCurve(blueCSV, t.blue)) return false;
    return tableOp(p, selection, t);
}

} // namespace mirovex
