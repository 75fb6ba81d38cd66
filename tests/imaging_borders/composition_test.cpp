// Mask, blends, logical operations and concatenation against values worked out from the formulas
// outside the engine (a table computed by hand and by a separate script) and plain models.
#include "borders_test_util.h"

#include "engine/image_processor.h"
#include "ops/borders/border_ops.h"

#include <gtest/gtest.h>

#include <array>

using namespace mirovex;
using namespace borderstest;

namespace {

// The two-pixel table: base and layer per channel, in the order pixel 0 red, green, blue, then
// pixel 1 red, green, blue. The pairs (a, b) are (0, 1), (127, 255), (254, 128), (255, 254),
// (128, 0), (1, 127): layers of 0 and 255, bases and layers on both sides of 128.
const QImage& twoPixelBase()
{
    // Built once as a function-local static, and the same reference is answered on every call.
    // Pixel 0 holds 0, 127, 254 and pixel 1 holds 255, 128, 1, which is exactly the order of
    // kBase.
    static const QImage image = makeImage(2, 1, [](int x, int) {
        return x == 0 ? Rgb {0, 127, 254} : Rgb {255, 128, 1};
    });
    return image;
}
const QImage& twoPixelLayer()
{
    // Pixel 0 holds 1, 255, 128 and pixel 1 holds 254, 0, 127, matching kLayer entry for entry.
    // Together with the base this gives the six (a, b) pairs listed above.
    static const QImage image = makeImage(2, 1, [](int x, int) {
        return x == 0 ? Rgb {1, 255, 128} : Rgb {254, 0, 127};
    });
    return image;
}
// kBase and kLayer repeat the two pictures' channels in the order channelsOf answers them. All
// expected arrays rely on this, so changing a picture without its array breaks every table test.
constexpr std::array<int, 6> kBase = {0, 127, 254, 255, 128, 1};
constexpr std::array<int, 6> kLayer = {1, 255, 128, 254, 0, 127};

std::array<int, 6> channelsOf(const QImage& image)
{
    // Only pixels (0, 0) and (1, 0) are read. The answer is pixel 0's red, green and blue, then
    // pixel 1's.
    const Rgb a = at(image, 0, 0), b = at(image, 1, 0);
    return {a.r, a.g, a.b, b.r, b.g, b.b};
}

/// (a + f) / 2 with a half going to the even neighbour: the byte rule at amount 50, in integers.
int halfway(int a, int f)
{
    const int sum = a + f;
    const int q = sum / 2;
    // An even sum divides exactly. For an odd sum, q is the value rounded down, kept when even and
    // raised otherwise. A sum of 3 gives q 1, which is odd, so 2; a sum of 5 gives q 2, so 2; a
    // sum of 318 gives 159.
    return sum % 2 == 0 || q % 2 == 0 ? q : q + 1;
}

/// Runs `op` on the two-pixel table and answers the six channels.
template <class Op> std::array<int, 6> onTable(Op&& op)
{
    // A new processor per call keeps runs from sharing a picture or a selection.
    TImageProcessor p;
    p.setPicture(twoPixelBase());
    p.setSecondaryPicture(twoPixelLayer());
    // EXPECT_TRUE records a failing answer but still returns the channels, so a value mismatch is
    // reported as well.
    EXPECT_TRUE(op(p));
    return channelsOf(p.Picture());
}

struct BlendRow {
    TxLayerBlendMode mode;
    const char* name;
    // These are the values at amount 100 for the six (base, layer) pairs, in kBase order.
    std::array<int, 6> f; // f(a, b) for the six pairs
};

// Worked out from the formula table with integer quotients.
const BlendRow kBlendRows[] = {
    {TxLayerBlendMode::lbAdditive, "Additive", {1, 255, 255, 255, 128, 128}},
    {TxLayerBlendMode::lbAverage, "Average", {0, 191, 191, 254, 64, 64}},
    {TxLayerBlendMode::lbBurn, "Burn", {0, 127, 253, 255, 0, 0}},
    {TxLayerBlendMode::lbDarken, "Darken", {0, 127, 128, 254, 0, 1}},
    {TxLayerBlendMode::lbDifference, "Difference", {1, 128, 126, 1, 128, 126}},
    {TxLayerBlendMode::lbDodge, "Dodge", {0, 255, 255, 255, 128, 2}},
    {TxLayerBlendMode::lbExclusion, "Exclusion", {1, 129, 128, 3, 128, 128}},
    {TxLayerBlendMode::lbHardLight, "HardLight", {0, 255, 254, 255, 0, 1}},
    {TxLayerBlendMode::lbLighten, "Lighten", {1, 255, 254, 255, 128, 127}},
    {TxLayerBlendMode::lbMultiply, "Multiply", {0, 127, 127, 254, 0, 0}},
    {TxLayerBlendMode::lbOverlay, "Overlay", {0, 253, 255, 255, 2, 0}},
    {TxLayerBlendMode::lbScreen, "Screen", {1, 255, 255, 255, 128, 128}},
    {TxLayerBlendMode::lbSoftLight, "SoftLight", {0, 190, 254, 255, 64, 0}},
    {TxLayerBlendMode::lbSubtractive, "Subtractive", {0, 127, 127, 254, 0, 0}},
    // Outside the list: f is 0.
    {static_cast<TxLayerBlendMode>(14), "Unknown14", {0, 0, 0, 0, 0, 0}},
    {static_cast<TxLayerBlendMode>(255), "Unknown255", {0, 0, 0, 0, 0, 0}},
};

} // namespace

TEST(BordersBlendEx, EveryModeAtAmounts0And50And100)
{
    for (const BlendRow& row : kBlendRows) {
        for (int amount : {0, 50, 100}) {
            SCOPED_TRACE(testing::Message() << row.name << " amount " << amount);
            // Amount 0 expects the base, 100 expects f, and 50 expects the even-rounded midpoint.
            // For example, Average on pair (127, 255) has f 191, so amount 50 expects halfway(127,
            // 191) = 159.
            std::array<int, 6> expected {};
            for (size_t i = 0; i < 6; ++i)
                expected[i] = amount == 0 ? kBase[i] : amount == 100 ? row.f[i] : halfway(kBase[i], row.f[i]);
            // The last argument is false, so every pixel is blended. SelectionLimitsTheBlend shows
            // what true does.
            EXPECT_EQ(onTable([&](TImageProcessor& p) { return BlendEx(p, row.mode, amount, false); }), expected);
        }
    }
}

TEST(BordersBlendEx, HandPickedFormulaValues)
{
    // A few entries of the table above, each worked through by hand.
    struct Row {
        TxLayerBlendMode mode;
        int a, b, f;
    } const rows[] = {
        {TxLayerBlendMode::lbBurn, 127, 255, 127}, // 255 - (128 x 256) div 255 = 255 - 128
        {TxLayerBlendMode::lbOverlay, 127, 255, 253}, // 127 x 255 div 128 = 32385 div 128
        {TxLayerBlendMode::lbHardLight, 254, 128, 254}, // 255 - (127 x 1) div 127
        {TxLayerBlendMode::lbDodge, 1, 127, 2}, // 256 div 128
        {TxLayerBlendMode::lbSoftLight, 127, 255, 190}, // m 127, s 255: 127 + (127 x 128) div 255
        {TxLayerBlendMode::lbExclusion, 255, 254, 3}, // 509 - 64770 div 128
        {TxLayerBlendMode::lbHardLight, 0, 128, 0}, // 255 - (127 x 255) div 127
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(testing::Message() << int(r.mode) << " " << r.a << " " << r.b);
        // LayerBlend takes one channel pair and no processor. Several rows are the same entries as
        // kBlendRows: Burn (127, 255) is pixel 0's green there, and Dodge (1, 127) is pixel 1's
        // blue.
        EXPECT_EQ(LayerBlend(r.mode, r.a, r.b), r.f);
    }
    // Every mode stays within a byte over all pairs.
    for (int m = 0; m < 14; ++m)
        for (int a = 0; a < 256; ++a)
            for (int b = 0; b < 256; ++b) {
                // Values 0 through 13 are below 14, the first value the table above treats as
                // unknown. That makes 14 x 256 x 256 = 917504 calls, and the first ASSERT failure
                // stops the loop.
                const int f = LayerBlend(static_cast<TxLayerBlendMode>(m), a, b);
                ASSERT_GE(f, 0) << m << " " << a << " " << b;
                ASSERT_LE(f, 255) << m << " " << a << " " << b;
            }
}

TEST(BordersBlendEx, NeutralLayersLeaveTheImage)
{
    // Each row pairs a mode with a layer that should leave every pixel as it was. Amount 0 keeps
    // the picture even for a mode outside the list, and a negative amount behaves like 0.
    const QImage base = patternImage(6, 6);
    struct Row {
        const char* name;
        TxLayerBlendMode mode;
        int amount;
        Rgb layer;
    } const rows[] = {
        {"MultiplyWhite", TxLayerBlendMode::lbMultiply, 100, {255, 255, 255}},
        {"ScreenBlack", TxLayerBlendMode::lbScreen, 100, {0, 0, 0}},
        {"LightenBlack", TxLayerBlendMode::lbLighten, 100, {0, 0, 0}},
        {"DarkenWhite", TxLayerBlendMode::lbDarken, 100, {255, 255, 255}},
        {"AmountZeroBurn", TxLayerBlendMode::lbBurn, 0, {9, 200, 77}},
        {"AmountZeroUnknown", static_cast<TxLayerBlendMode>(40), 0, {9, 200, 77}},
        {"AmountNegativeIsZero", TxLayerBlendMode::lbDifference, -20, {9, 200, 77}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        TImageProcessor p;
        p.setPicture(base);
        p.setSecondaryPicture(solidImage(6, 6, r.layer));
        ASSERT_TRUE(BlendEx(p, r.mode, r.amount, false));
        // The picture is converted to Format_BGR888 first, so the comparison with the 24-bit
        // pattern picture can't fail on format alone.
        EXPECT_EQ(p.Picture().convertToFormat(QImage::Format_BGR888), base);
    }
}

TEST(BordersBlendEx, SmallerSecondaryChangesOnlyTheTopLeft)
{
    const QImage base = patternImage(5, 4);
    TImageProcessor p;
    p.setPicture(base);
    // The 2 x 3 layer covers only columns 0..1 and rows 0..2 of the 5 x 4 base. Additive with 255
    // in every channel gives 255 wherever the layer reaches.
    p.setSecondaryPicture(solidImage(2, 3, {255, 255, 255}));
    ASSERT_TRUE(BlendEx(p, TxLayerBlendMode::lbAdditive, 100, false));
    const QImage out = p.Picture();
    // The result keeps the base's size, not the secondary's.
    ASSERT_EQ(out.size(), base.size());
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 5; ++x) {
            SCOPED_TRACE(testing::Message() << x << "," << y);
            EXPECT_EQ(at(out, x, y), (x < 2 && y < 3) ? (Rgb {255, 255, 255}) : at(base, x, y));
        }
}

TEST(BordersBlend, PlainBlendAtAmounts)
{
    for (int amount : {0, 50, 100, -7, 250}) {
        SCOPED_TRACE(amount);
        // The amount is clamped before the expectation is built: -7 expects the base as at 0, and
        // 250 expects the layer as at 100. At 50, pair (254, 128) expects halfway = 382 / 2 = 191.
        const int c = std::clamp(amount, 0, 100);
        std::array<int, 6> expected {};
        for (size_t i = 0; i < 6; ++i)
            expected[i] = c == 0 ? kBase[i] : c == 100 ? kLayer[i] : halfway(kBase[i], kLayer[i]);
        EXPECT_EQ(onTable([&](TImageProcessor& p) { return Blend(p, amount, false); }), expected);
    }
}

TEST(BordersBlend, SinglePrecisionOfTheAmount)
{
    // 0.3 as a single is 0.30000001192..., so 255 x c = 76.500003...; held in single precision that
    // is exactly 76.5, which goes to the even 76 (arithmetic in double alone would give 77).
    TImageProcessor p;
    p.setPicture(solidImage(1, 1, {0, 255, 10}));
    p.setSecondaryPicture(solidImage(1, 1, {255, 0, 10}));
    ASSERT_TRUE(Blend(p, 30, false));
    // Green moves from 255 toward 0 by the same 76.5 and lands on the even 178. Blue is 10 in both
    // pictures and stays 10.
    EXPECT_EQ(at(p.Picture(), 0, 0), (Rgb {76, 178, 10}));
}

TEST(BordersBlend, SelectionLimitsTheBlend)
{
    TImageProcessor p;
    p.setPicture(twoPixelBase());
    p.setSecondaryPicture(twoPixelLayer());
    ASSERT_TRUE(p.RefreshImageData());
    // Only pixel (1, 0) is selected, and the selection-limited calls below touch it alone.
    ASSERT_TRUE(p.SelectPixel(1, 0, true));
    ASSERT_TRUE(Blend(p, 100, true));
    EXPECT_EQ(at(p.Picture(), 0, 0), at(twoPixelBase(), 0, 0));
    // At amount 100 with the selection flag, pixel 1 takes the layer (254, 0, 127) while pixel 0
    // keeps the base.
    EXPECT_EQ(at(p.Picture(), 1, 0), at(twoPixelLayer(), 1, 0));
    ASSERT_TRUE(LogicalOperation(p, TxLogicalOperation::loNOT, true, true));
    EXPECT_EQ(at(p.Picture(), 0, 0), at(twoPixelBase(), 0, 0));
    // NOT on the now-blended pixel 1: 255 - 254 = 1, 255 - 0 = 255, 255 - 127 = 128. Pixel 0 is
    // again untouched.
    EXPECT_EQ(at(p.Picture(), 1, 0), (Rgb {1, 255, 128}));
}

namespace {
struct LogicalRow {
    TxLogicalOperation op;
    const char* name;
    // clipped is the expectation with clamping to 0..255, and wrapped keeps the low 8 bits. They
    // differ only for DIFF, SHL and SUM, whose raw results can leave a byte.
    std::array<int, 6> clipped;
    std::array<int, 6> wrapped;
};

// Worked out from the operation table: clamped to 0..255, and the low 8 bits.
const LogicalRow kLogicalRows[] = {
    {TxLogicalOperation::loABSDIFF, "ABSDIFF", {1, 128, 126, 1, 128, 126}, {1, 128, 126, 1, 128, 126}},
    {TxLogicalOperation::loAND, "AND", {0, 127, 128, 254, 0, 1}, {0, 127, 128, 254, 0, 1}},
    {TxLogicalOperation::loDIFF, "DIFF", {0, 0, 126, 1, 128, 0}, {255, 128, 126, 1, 128, 130}},
    {TxLogicalOperation::loMAX, "MAX", {1, 255, 254, 255, 128, 127}, {1, 255, 254, 255, 128, 127}},
    {TxLogicalOperation::loMIN, "MIN", {0, 127, 128, 254, 0, 1}, {0, 127, 128, 254, 0, 1}},
    {TxLogicalOperation::loNAND, "NAND", {255, 128, 127, 1, 255, 254}, {255, 128, 127, 1, 255, 254}},
    {TxLogicalOperation::loNOR, "NOR", {254, 0, 1, 0, 127, 128}, {254, 0, 1, 0, 127, 128}},
    {TxLogicalOperation::loNOT, "NOT", {255, 128, 1, 0, 127, 254}, {255, 128, 1, 0, 127, 254}},
    {TxLogicalOperation::loNXOR, "NXOR", {254, 127, 129, 254, 127, 129}, {254, 127, 129, 254, 127, 129}},
    {TxLogicalOperation::loOR, "OR", {1, 255, 254, 255, 128, 127}, {1, 255, 254, 255, 128, 127}},
    {TxLogicalOperation::loSHL, "SHL", {0, 254, 255, 255, 255, 2}, {0, 254, 252, 254, 0, 2}},
    {TxLogicalOperation::loSHR, "SHR", {0, 63, 127, 127, 64, 0}, {0, 63, 127, 127, 64, 0}},
    {TxLogicalOperation::loSUM, "SUM", {1, 255, 255, 255, 128, 128}, {1, 126, 126, 253, 128, 128}},
    {TxLogicalOperation::loXOR, "XOR", {1, 128, 126, 1, 128, 126}, {1, 128, 126, 1, 128, 126}},
    // Outside the list: 0 where the secondary reaches.
    {static_cast<TxLogicalOperation>(14), "Unknown14", {0, 0, 0, 0, 0, 0}, {0, 0, 0, 0, 0, 0}},
};
} // namespace

TEST(BordersLogicalOperation, EveryOperationClippedAndWrapped)
{
    for (const LogicalRow& row : kLogicalRows)
        for (bool clipped : {true, false}) {
            SCOPED_TRACE(testing::Message() << row.name << (clipped ? " clipped" : " wrapped"));
            // Every row is run twice, once with each clipping flag, on a fresh two-pixel table.
            // For example, SHL on base 254 gives 508, which is 255 clipped and 508 - 256 = 252
            // wrapped.
            EXPECT_EQ(onTable([&](TImageProcessor& p) { return LogicalOperation(p, row.op, clipped, false); }),
                clipped ? row.clipped : row.wrapped);
        }
}

TEST(BordersLogicalOperation, WrapAndClampExamples)
{
    struct Row {
        const char* name;
        TxLogicalOperation op;
        bool clipped;
        // SHL 200 gives 400, so 255 clipped or 400 - 256 = 144 wrapped. DIFF 0 - 1 = -1 wraps to
        // 255. SUM 200 + 100 = 300 gives 255 or 44.
        int a, b, expected;
    } const rows[] = {
        {"ShlClipped", TxLogicalOperation::loSHL, true, 200, 0, 255},
        {"ShlWrapped", TxLogicalOperation::loSHL, false, 200, 0, 144},
        {"DiffWrapped", TxLogicalOperation::loDIFF, false, 0, 1, 255},
        {"SumWrapped", TxLogicalOperation::loSUM, false, 200, 100, 44},
        {"SumClipped", TxLogicalOperation::loSUM, true, 200, 100, 255},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        TImageProcessor p;
        p.setPicture(solidImage(1, 1, {r.a, r.a, r.a}));
        p.setSecondaryPicture(solidImage(1, 1, {r.b, r.b, r.b}));
        ASSERT_TRUE(LogicalOperation(p, r.op, r.clipped, false));
        EXPECT_EQ(at(p.Picture(), 0, 0), (Rgb {r.expected, r.expected, r.expected}));
    }
}

TEST(BordersLogicalOperation, OneOperandOperationsNeedNoSecondary)
{
    for (auto op : {TxLogicalOperation::loNOT, TxLogicalOperation::loSHL, TxLogicalOperation::loSHR}) {
        SCOPED_TRACE(int(op));
        TImageProcessor p;
        p.setPicture(solidImage(3, 2, {200, 1, 128}));
        // No secondary picture is set, yet NOT, SHL and SHR each answer true.
        ASSERT_TRUE(LogicalOperation(p, op, false, false));
        // Per channel 200, 1 and 128: NOT gives 55, 254, 127; SHL wrapped gives 144, 2 and 0,
        // where 256 wraps to 0; SHR gives 100, 0, 64. Pixel (2, 1) is the far corner of the 3 x 2
        // picture.
        const Rgb expected = op == TxLogicalOperation::loNOT ? Rgb {55, 254, 127}
            : op == TxLogicalOperation::loSHL                ? Rgb {144, 2, 0}
                                                             : Rgb {100, 0, 64};
        EXPECT_EQ(at(p.Picture(), 2, 1), expected);
    }
}

TEST(BordersComposition, MissingSecondaryAnswersFalseAndKeepsThePicture)
{
    struct Row {
        const char* name;
        // A plain function pointer, which each capture-less lambda below converts to.
        bool (*run)(TImageProcessor&);
    } const rows[] = {
        {"Blend", [](TImageProcessor& p) { return Blend(p, 50, false); }},
        {"BlendEx", [](TImageProcessor& p) { return BlendEx(p, TxLayerBlendMode::lbAverage, 50, false); }},
        {"LogicalAnd", [](TImageProcessor& p) { return LogicalOperation(p, TxLogicalOperation::loAND, true, false); }},
        {"LogicalUnknown",
            [](TImageProcessor& p) { return LogicalOperation(p, static_cast<TxLogicalOperation>(20), true, false); }},
        {"FuzzyMask", [](TImageProcessor& p) { return FuzzyMask(p, 1, 2, 3); }},
        {"Concatenate", [](TImageProcessor& p) { return Concatenate(p, TxConcatenationEdge::ceLeft, 1, 2, 3); }},
        {"FrameEx", [](TImageProcessor& p) { return FrameEx(p, false); }},
        {"FrameExEx", [](TImageProcessor& p) { return FrameExEx(p); }},
    };
    // The RGB32 copy differs from the pattern picture's own format.
    const QImage picture = patternImage(4, 3).convertToFormat(QImage::Format_RGB32);
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        TImageProcessor p;
        p.setPicture(picture);
        EXPECT_FALSE(r.run(p));
        // Not even committed: the picture keeps its own format.
        EXPECT_EQ(p.Picture(), picture);
    }
}

TEST(BordersFuzzyMask, MaskLuminanceMixesPixelAndColour)
{
    // Grey mask pixels have their grey as luminance; t = m / 256 and 1 - t are exact, so the value
    // is (m x channel + (256 - m) x colour) / 256 rounded with halves to even.
    const int greys[] = {0, 1, 127, 128, 254, 255};
    const QImage base = patternImage(6, 2);
    const QImage mask = makeImage(6, 2, [&](int x, int) { return Rgb {greys[x], greys[x], greys[x]}; });
    TImageProcessor p;
    p.setPicture(base);
    p.setSecondaryPicture(mask);
    ASSERT_TRUE(FuzzyMask(p, 300, -5, 128)); // the colour clamps to (255, 0, 128)
    const int colour[3] = {255, 0, 128};
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 6; ++x) {
            // Mask column x has grey greys[x] in both rows, so the luminance m depends on the
            // column only.
            const int m = greys[x];
            const Rgb in = at(base, x, y);
            const int channels[3] = {in.r, in.g, in.b};
            int out[3];
            for (int c = 0; c < 3; ++c) {
                // The two ends are expected exactly: m 0 gives the colour and m 255 gives the
                // pixel unchanged. The formula is used only between them.
                if (m == 0)
                    out[c] = colour[c];
                else if (m == 255)
                    out[c] = channels[c];
                else {
                    const int num = m * channels[c] + (256 - m) * colour[c];
                    const int q = num / 256, rest = num % 256;
                    // Example at pixel (3, 0), red 128, with m 128: 128 x 128 + 128 x 255 = 49024.
                    // That gives q 191 and rest 128, and since q is odd the result is 192.
                    out[c] = rest > 128 || (rest == 128 && q % 2 == 1) ? q + 1 : q;
                }
            }
            SCOPED_TRACE(testing::Message() << x << "," << y << " mask " << m);
            EXPECT_EQ(at(p.Picture(), x, y), (Rgb {out[0], out[1], out[2]}));
        }
}

TEST(BordersFuzzyMask, Luminance128IsExactlyHalf)
{
    TImageProcessor p;
    p.setPicture(makeImage(3, 1, [](int x, int) {
        return x == 0 ? Rgb {255, 1, 3} : x == 1 ? Rgb {0, 254, 100} : Rgb {5, 7, 9};
    }));
    // (128, 128, 128) and a coloured pixel of luminance 128: (299 x 200 + 587 x 100 + 114 x 84) div 1000.
    p.setSecondaryPicture(makeImage(3, 1, [](int x, int) {
        return x == 2 ? Rgb {200, 100, 84} : Rgb {128, 128, 128};
    }));
    // The colour is black, so each channel is simply half the pixel where the luminance is 128.
    ASSERT_TRUE(FuzzyMask(p, 0, 0, 0));
    EXPECT_EQ(at(p.Picture(), 0, 0), (Rgb {128, 0, 2})); // 127.5, 0.5, 1.5 to even
    EXPECT_EQ(at(p.Picture(), 1, 0), (Rgb {0, 127, 50}));
    EXPECT_EQ(at(p.Picture(), 2, 0), (Rgb {2, 4, 4})); // 2.5, 3.5, 4.5
}

TEST(BordersFuzzyMask, MaskOfAnotherSizeAnswersFalse)
{
    // The sizes differ in width only, in height only, and in both.
    for (QSize size : {QSize(4, 2), QSize(3, 3), QSize(2, 2)}) {
        SCOPED_TRACE(testing::Message() << size.width() << "x" << size.height());
        const QImage picture = patternImage(3, 2);
        TImageProcessor p;
        p.setPicture(picture);
        p.setSecondaryPicture(solidImage(size.width(), size.height(), {0, 0, 0}));
        // The mask must have the picture's exact size. Otherwise the answer is false and the
        // picture is left as it was.
        EXPECT_FALSE(FuzzyMask(p, 9, 9, 9));
        EXPECT_EQ(p.Picture(), picture);
    }
}

namespace {
/// Colour markers: image pixels are (10, 20, 30), secondary pixel (x, y) is (100 + x, 150 + y, 0).
constexpr Rgb kImage {10, 20, 30};
// Canvas pixels covered by neither picture are expected in this colour.
constexpr Rgb kFill {1, 2, 3};
} // namespace

TEST(BordersConcatenate, EdgesPlaceBothPictures)
{
    struct Row {
        const char* name;
        TxConcatenationEdge edge;
        int iw, ih, sw, sh;
        int nw, nh;
        int ix, iy; // where the image lands
        // Row Left: the canvas is 4 + 2 wide and keeps the image's 3 rows. The image lands at x =
        // 2, and the 5-row secondary sits at dy = (3 - 5) / 2 = -1, so its rows 1..3 show. Top
        // stacks instead: 3 + 5 rows, with the image at y = 5 and dx = (4 - 2) / 2 = 1.
        int sx, sy; // where secondary (0, 0) lands
    } const rows[] = {
        {"Left", TxConcatenationEdge::ceLeft, 4, 3, 2, 5, 6, 3, 2, 0, 0, -1},
        {"Right", TxConcatenationEdge::ceRight, 4, 3, 2, 5, 6, 3, 0, 0, 4, -1},
        {"Top", TxConcatenationEdge::ceTop, 4, 3, 2, 5, 4, 8, 0, 5, 1, 0},
        {"Bottom", TxConcatenationEdge::ceBottom, 4, 3, 2, 5, 4, 8, 0, 0, 1, 3},
        // dx = (3 - 6) div 2 = -1 (toward zero, not -2).
        {"TopWiderSecondary", TxConcatenationEdge::ceTop, 3, 2, 6, 1, 3, 3, 0, 1, -1, 0},
        // dy = (5 - 2) div 2 = 1.
        {"RightShorterSecondary", TxConcatenationEdge::ceRight, 2, 5, 3, 2, 5, 5, 0, 0, 2, 1},
        // 10 x 10 beside 4 x 20 shows the secondary's rows 5..14 (dy = -5).
        {"LeftTallSecondary", TxConcatenationEdge::ceLeft, 10, 10, 4, 20, 14, 10, 4, 0, 0, -5},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        TImageProcessor p;
        p.setPicture(solidImage(r.iw, r.ih, kImage));
        p.setSecondaryPicture(makeImage(r.sw, r.sh, [](int x, int y) { return Rgb {100 + x, 150 + y, 0}; }));
        ASSERT_TRUE(Concatenate(p, r.edge, kFill.r, kFill.g, kFill.b));
        const QImage out = p.Picture();
        ASSERT_EQ(out.size(), QSize(r.nw, r.nh));
        for (int y = 0; y < r.nh; ++y)
            for (int x = 0; x < r.nw; ++x) {
                // Fill comes first, then the image rectangle, then the secondary. Where neither
                // covers a pixel, kFill remains.
                Rgb expected = kFill;
                if (x >= r.ix && x < r.ix + r.iw && y >= r.iy && y < r.iy + r.ih) expected = kImage;
                // lx and ly map a canvas pixel back into the secondary. Negative offsets cut off
                // its first columns or rows.
                const int lx = x - r.sx, ly = y - r.sy;
                if (lx >= 0 && lx < r.sw && ly >= 0 && ly < r.sh) expected = {100 + lx, 150 + ly, 0};
                SCOPED_TRACE(testing::Message() << x << "," << y);
                EXPECT_EQ(at(out, x, y), expected);
            }
    }
}

TEST(BordersConcatenate, ProgressPerRowForTopAndBottom)
{
    TImageProcessor p;
    ProgressLog log(p);
    p.setPicture(solidImage(4, 3, kImage));
    p.setSecondaryPicture(solidImage(2, 5, {0, 0, 0}));
    ASSERT_TRUE(Concatenate(p, TxConcatenationEdge::ceBottom, 0, 0, 0));
    // Bottom makes 3 + 5 = 8 rows. Progress is 0 first and then row x 100 / 8 in integers after
    // each row, so 12 after row 1, 37 after row 3, and 100 after row 8.
    EXPECT_EQ(log.values(), (std::vector<int32_t> {0, 12, 25, 37, 50, 62, 75, 87, 100}));
}

TEST(BordersConcatenate, InvalidEdgeOrOversizeAnswersFalse)
{
    const QImage picture = patternImage(3, 2);
    TImageProcessor p;
    p.setPicture(picture);
    p.setSecondaryPicture(solidImage(2, 2, {0, 0, 0}));
    // Edge value 4 is past the four edges the odd-size test uses (0 to 3). The answer is false and
    // the picture is kept.
    EXPECT_FALSE(Concatenate(p, static_cast<TxConcatenationEdge>(4), 0, 0, 0));
    EXPECT_EQ(p.Picture(), picture);

    // 16000 + 400 columns is beyond the 16384 an operation may create.
    const QImage wide = solidImage(16000, 1, kImage);
    p.setPicture(wide);
    p.setSecondaryPicture(solidImage(400, 1, {0, 0, 0}));
    EXPECT_FALSE(Concatenate(p, TxConcatenationEdge::ceLeft, 0, 0, 0));
    EXPECT_EQ(p.Picture(), wide);
    // Top stacks the 1-row secondary instead: 16000 x 2 stays within the limit.
    EXPECT_TRUE(Concatenate(p, TxConcatenationEdge::ceTop, 0, 0, 0));
    EXPECT_EQ(p.Picture().size(), QSize(16000, 2));
}

TEST(BordersComposition, OddSizesOfPictureAndSecondary)
{
    // Every pairing of odd sizes: the sanitizers watch the reads and writes; the answers follow
    // the shape rules.
    const QSize sizes[] = {{1, 1}, {1, 6}, {6, 1}, {7, 5}, {2, 9}};
    for (QSize ps : sizes)
        for (QSize ss : sizes) {
            SCOPED_TRACE(
                testing::Message() << ps.width() << "x" << ps.height() << " with " << ss.width() << "x" << ss.height());
            const QImage picture = patternImage(ps.width(), ps.height());
            // The secondary is mirrored left to right, so it differs from the picture even when
            // the two sizes match.
            const QImage second = patternImage(ss.width(), ss.height()).mirrored(true, false);
            // Every call starts again from both pictures, because an operation such as Concatenate
            // replaces the picture with a larger one.
            auto fresh = [&](TImageProcessor& p) {
                p.setPicture(picture);
                p.setSecondaryPicture(second);
            };
            TImageProcessor p;
            fresh(p);
            EXPECT_TRUE(Blend(p, 50, false));
            fresh(p);
            EXPECT_TRUE(BlendEx(p, TxLayerBlendMode::lbSoftLight, 70, true));
            fresh(p);
            EXPECT_TRUE(LogicalOperation(p, TxLogicalOperation::loXOR, false, false));
            fresh(p);
            // FuzzyMask succeeds only on equal sizes.
            EXPECT_EQ(FuzzyMask(p, 1, 2, 3), ps == ss);
            fresh(p);
            // FrameEx with true succeeds only when the secondary's smaller side is 1. FrameExEx
            // succeeds only when the secondary is at least as wide and as tall as the picture.
            EXPECT_EQ(FrameEx(p, true), std::min(ss.width(), ss.height()) == 1);
            fresh(p);
            EXPECT_EQ(FrameExEx(p), ss.width() >= ps.width() && ss.height() >= ps.height());
            for (int e = 0; e < 4; ++e) {
                fresh(p);
                ASSERT_TRUE(Concatenate(p, static_cast<TxConcatenationEdge>(e), 9, 9, 9));
                // Edge values 0 and 2 add the secondary's width, and 1 and 3 add its height. The
                // other side always keeps the picture's length.
                const bool side = e == 0 || e == 2;
                EXPECT_EQ(p.Picture().size(),
                    side ? QSize(ps.width() + ss.width(), ps.height()) : QSize(ps.width(), ps.height() + ss.height()));
            }
            fresh(p);
            // The offsets come from the secondary's size, so some pairings put them off the
            // canvas. A 7 x 5 secondary gives -3 and 2, then 4 and -3. Only a true answer is
            // checked; the sanitizers cover the writes.
            EXPECT_TRUE(PaintOnCanvas(p, ps.width() + ss.width(), ps.height() + ss.height(), -ss.width() / 2,
                ss.height() / 2, 0, 0, 0, ss.width() - 3, 2 - ss.height(), 2, 255, 255, 255));
        }
}
