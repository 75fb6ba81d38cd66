// The per-pixel effects: hand-worked cases (random draws worked out from the generator's
// recurrence), seeded outputs of the random filters, grid, texture, tone compression and
// de-interlacing, and every member on the smallest pictures.
#include "engine/random.h"
#include "filters_test_util.h"
#include "ops/filters/filter_ops.h"

#include <gtest/gtest.h>

#include <QByteArray>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <map>
#include <vector>

using namespace mirovex;
using filtertest::at;
using filtertest::makeImage;
using filtertest::Rgb;

namespace {

QImage grey(int width, int height, int v)
{
    return makeImage(width, height, [=](int, int) { return Rgb {v, v, v}; });
}

// --- random filters: worked by hand -------------------------------------------------------------

TEST(FilterEffects, NoiseDrawsRedGreenBlueInTurn)
{
    // From seed 12345 the generator answers RandomInt(10) = 3, 2, 0: offsets -2, -3, -5 on red,
    // green, blue; monochrome uses the first for all three.
    struct Case {
        const char* name;
        bool monochrome;
        Rgb expected;
    };
    const Case cases[] = {{"Colour", false, {98, 97, 95}}, {"Monochrome", true, {98, 98, 98}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TImageProcessor p;
        p.setPicture(grey(1, 1, 100));
        SetRandomSeed(12345);
        ASSERT_TRUE(AddNoise(p, 10, c.monochrome, false));
        EXPECT_EQ(at(filtertest::result(p), 0, 0), c.expected);
    }
}

TEST(FilterEffects, MonochromeNoiseMovesChannelsTogether)
{
    const QImage in = makeImage(9, 7, [](int x, int y) { return Rgb {100 + x, 120 + y, 140}; });
    TImageProcessor p;
    p.setPicture(in);
    SetRandomSeed(4);
    ASSERT_TRUE(AddNoise(p, 100, true, false));
    const QImage out = filtertest::result(p);
    int moved = 0;
    for (int y = 0; y < in.height(); ++y)
        for (int x = 0; x < in.width(); ++x) {
            const Rgb a = at(in, x, y), b = at(out, x, y);
            const int e = b.r - a.r;
            EXPECT_EQ(b.g - a.g, e);
            EXPECT_EQ(b.b - a.b, e);
            EXPECT_GE(e, -50);
            EXPECT_LE(e, 49);
            moved += e != 0;
        }
    EXPECT_GT(moved, 40);
}

TEST(FilterEffects, SprayCopiesFromTheGridAsItStands)
{
    // Seed 99, amount 3: pixels 0 and 1 draw d = 0 and stay; pixel 2 draws d = 2, i = 3, j = 2
    // and copies (1, 0).
    TImageProcessor p;
    p.setPicture(makeImage(3, 1, [](int x, int) { return Rgb {100 * x, 0, 0}; }));
    SetRandomSeed(99);
    ASSERT_TRUE(Spray(p, 3, false));
    const QImage out = filtertest::result(p);
    EXPECT_EQ(at(out, 0, 0).r, 0);
    EXPECT_EQ(at(out, 1, 0).r, 100);
    EXPECT_EQ(at(out, 2, 0).r, 100);
}

TEST(FilterEffects, MeltRisesAtMostToRowOne)
{
    // One column dark, mid, bright; seed 7 draws rows 1, 1, 0, 1. The first walk swaps the bright
    // pixel above the mid one; the others stop at once (or have no step), and row 0 is never reached.
    TImageProcessor p;
    p.setPicture(makeImage(1, 3, [](int, int y) {
        const int v[] = {10, 50, 200};
        return Rgb {v[y], v[y], v[y]};
    }));
    SetRandomSeed(7);
    ASSERT_TRUE(Melt(p, false));
    const QImage out = filtertest::result(p);
    EXPECT_EQ(at(out, 0, 0).r, 10);
    EXPECT_EQ(at(out, 0, 1).r, 200);
    EXPECT_EQ(at(out, 0, 2).r, 50);
}

TEST(FilterEffects, MeltKeepsEachColumnsPixels)
{
    // Pixels only move within their column (and never in the last column).
    const QImage in = filtertest::fewValuesImage(12, 40, 8);
    TImageProcessor p;
    p.setPicture(in);
    SetRandomSeed(31);
    ASSERT_TRUE(Melt(p, false));
    const QImage out = filtertest::result(p);
    EXPECT_NE(out, in);
    for (int x = 0; x < in.width(); ++x) {
        std::multiset<uint32_t> before, after;
        for (int y = 0; y < in.height(); ++y) {
            before.insert(in.pixel(x, y));
            after.insert(out.pixel(x, y));
        }
        EXPECT_EQ(before, after) << x;
    }
    for (int y = 0; y < in.height(); ++y)
        EXPECT_EQ(at(out, 11, y), at(in, 11, y));
}

// Melt as described: swaps pixel by pixel, reading luminance afresh at each step.
QImage plainMelt(QImage image, uint32_t seed)
{
    SetRandomSeed(seed);
    const int w = image.width(), h = image.height();
    auto lum = [&](int x, int y) {
        const Rgb c = at(image, x, y);
        return (299 * c.r + 587 * c.g + 114 * c.b) / 1000;
    };
    for (int64_t i = 0; i <= int64_t(w) * h; ++i) {
        const int c = RandomInt(w - 1);
        const int r = RandomInt(h - 1);
        for (int k = r; k >= 1; --k) {
            if (lum(c, k + 1) < lum(c, k)) break;
            const QRgb a = image.pixel(c, k), b = image.pixel(c, k + 1);
            image.setPixel(c, k, b);
            image.setPixel(c, k + 1, a);
        }
    }
    return image;
}

TEST(FilterEffects, MeltEqualsThePlainWalk)
{
    // Tall columns with long runs of equal luminance (and equal luminance from different colours),
    // so that the walks pass many pixels at once.
    struct Case {
        const char* name;
        QImage picture;
    };
    const Case cases[] = {
        {"FewValues", filtertest::fewValuesImage(6, 70, 12)},
        {"FlatWithSpecks",
            makeImage(5, 90,
                [](int x, int y) {
                    if ((x * 7 + y * 3) % 23 == 0) return Rgb {255, 255, 255};
                    if ((x + y) % 17 == 0) return Rgb {0, 0, 0};
                    return y % 2 ? Rgb {100, 100, 100} : Rgb {99, 101, 100}; // both luminance 100
                })},
        {"Random", filtertest::randomImage(4, 33, 6)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TImageProcessor p;
        p.setPicture(c.picture);
        SetRandomSeed(77);
        ASSERT_TRUE(Melt(p, false));
        EXPECT_NE(filtertest::result(p), c.picture);
        EXPECT_EQ(filtertest::result(p),
            plainMelt(c.picture.convertToFormat(QImage::Format_RGB32), 77).convertToFormat(QImage::Format_BGR888));
    }
}

TEST(FilterEffects, OnePixelBlobsPaintNothingNew)
{
    // A 1 x 1 blob is its own centre painted in its own colour.
    const QImage in = filtertest::randomImage(7, 6, 3);
    TImageProcessor p;
    p.setPicture(in);
    SetRandomSeed(5);
    ASSERT_TRUE(Blobs(p, 1, 1, false));
    EXPECT_EQ(filtertest::result(p), in);
}

// --- random filters: seeded outputs -------------------------------------------------------------

struct Seeded {
    const char* name;
    std::function<bool(TImageProcessor&)> run;
    const char* hex; // the 5 x 4 result, rows top to bottom, blue green red per pixel
};

// Generated by the printing test below and checked once against a separate model of each filter
// written from its description (the same picture, seed and draw order).
const Seeded kSeeded[] = {
    {"AddNoise", [](TImageProcessor& p) { return AddNoise(p, 60, false, false); },
        "4cf0612bec23a1ff3b2b706aced6e53cce912ac9a258ca938b20479dede1"
        "60690594b40f5d38d6f2b315e163ff005d9b89e91678eae12a35c08f8092"},
    {"Spray", [](TImageProcessor& p) { return Spray(p, 4, false); },
        "59d57713d60c96fa45155d6ab8e1f673571e3fb3b8a01a5ea01a5e96fa45"
        "73571e4454e0dcb50c96fa45dd75f2037ba39cdf188be6c73f2fae9775ab"},
    {"Melt", [](TImageProcessor& p) { return Melt(p, false); },
        "59d57713d60c96fa45155d6ab8e1f649b8953fb3b856d29cdcb50c93d5cb"
        "037ba39cdf184454e03f2faedd75f273571e8fc3168be6c7a01a5e9775ab"},
    {"Blobs", [](TImageProcessor& p) { return Blobs(p, 3, 2, false); },
        "49b8953fb3b896fa45155d6a93d5cb49b89549b8953fb3b893d5cb93d5cb"
        "49b8953fb3b8dcb50cdcb50c93d5cb037ba3037ba39cdf189775ab9775ab"},
    {"SpraySelected", [](TImageProcessor& p) { return Spray(p, 3, true); },
        "59d57713d60c96fa45155d6ab8e1f649b8953fb3b813d60ca01a5e93d5cb"
        "73571e8fc3164454e03f2faedd75f2037ba39cdf188be6c73f2fae9775ab"},
};

QByteArray seededRun(const Seeded& s)
{
    TImageProcessor p;
    p.setPicture(filtertest::randomImage(5, 4, 2024));
    p.SelectRectangle(1, 1, 3, 2);
    SetRandomSeed(20240611);
    if (!s.run(p)) return {};
    const QImage out = filtertest::result(p);
    QByteArray bytes;
    for (int y = 0; y < out.height(); ++y)
        bytes.append(reinterpret_cast<const char*>(out.constScanLine(y)), 3 * out.width());
    return bytes.toHex();
}

TEST(FilterEffects, SeededOutputs)
{
    for (const Seeded& s : kSeeded) {
        SCOPED_TRACE(s.name);
        EXPECT_EQ(seededRun(s), QByteArray(s.hex));
    }
}

// Prints the table above for an intended change: --gtest_also_run_disabled_tests.
TEST(FilterEffects, DISABLED_PrintSeededOutputs)
{
    for (const Seeded& s : kSeeded)
        std::printf("%s \"%s\"\n", s.name, seededRun(s).constData());
}

// --- grid, texture, compression, de-interlacing ------------------------------------------------

std::vector<std::pair<int, int>> invertedPixels(const QImage& in, const QImage& out)
{
    std::vector<std::pair<int, int>> inverted;
    for (int y = 0; y < in.height(); ++y)
        for (int x = 0; x < in.width(); ++x) {
            const Rgb a = at(in, x, y), b = at(out, x, y);
            if (b == Rgb {255 - a.r, 255 - a.g, 255 - a.b})
                inverted.emplace_back(x, y);
            else
                EXPECT_EQ(a, b) << x << "," << y;
        }
    return inverted;
}

TEST(FilterEffects, DrawGrid)
{
    const QImage in = makeImage(10, 10, [](int x, int y) { return Rgb {x, y, 200}; });
    {
        TImageProcessor p;
        p.setPicture(in);
        ASSERT_TRUE(DrawGrid(p, 3, false, false));
        std::vector<std::pair<int, int>> dots;
        for (int y : {0, 3, 6, 9})
            for (int x : {0, 3, 6, 9})
                dots.emplace_back(x, y);
        EXPECT_EQ(invertedPixels(in, filtertest::result(p)), dots);
    }
    {
        // Lines every 5 (the upper limit, 10 div 2) for a larger gridsize.
        TImageProcessor p;
        p.setPicture(in);
        ASSERT_TRUE(DrawGrid(p, 8, true, false));
        EXPECT_EQ(invertedPixels(in, filtertest::result(p)).size(), 36u); // 2 rows of 10 + 2 columns of 8
        EXPECT_EQ(at(filtertest::result(p), 5, 7), (Rgb {250, 248, 55}));
    }
    // Under 2 pixels on a side the limit is 0: False, unless gridsize is below 3 (then 3).
    TImageProcessor p;
    const QImage strip = makeImage(1, 8, [](int, int y) { return Rgb {y, y, y}; });
    p.setPicture(strip);
    EXPECT_FALSE(DrawGrid(p, 3, true, false));
    EXPECT_EQ(p.Picture(), strip);
    ASSERT_TRUE(DrawGrid(p, 2, true, false));
    EXPECT_EQ(invertedPixels(strip, filtertest::result(p)).size(), 8u);
}

TEST(FilterEffects, Texture)
{
    struct Case {
        const char* name;
        QImage secondary;
        int amount;
        TxTextureMode mode;
        std::vector<int> reds; // of a 4 x 1 picture of red 100
    };
    // factor = luminance / (128 - amount): grey 128 at amount 0 keeps, at 64 doubles; grey 64
    // halves; grey 255 gives 255/128 -> 199.2 -> 199.
    const QImage pair = makeImage(2, 1, [](int x, int) { return x == 0 ? Rgb {64, 64, 64} : Rgb {255, 255, 255}; });
    const Case cases[] = {
        {"SameSizeKeeps", grey(4, 1, 128), 0, TxTextureMode::tmStretched, {100, 100, 100, 100}},
        {"SameSizeDoubles", grey(4, 1, 128), 64, TxTextureMode::tmStretched, {200, 200, 200, 200}},
        {"Tiled", pair, 0, TxTextureMode::tmTiled, {50, 199, 50, 199}},
        {"OtherModeTiles", pair, 0, static_cast<TxTextureMode>(5), {50, 199, 50, 199}},
        {"Stretched", pair, 0, TxTextureMode::tmStretched, {50, 50, 199, 199}},
        {"Darkest", grey(1, 1, 0), -100, TxTextureMode::tmTiled, {0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TImageProcessor p;
        p.setPicture(makeImage(4, 1, [](int, int) { return Rgb {100, 0, 0}; }));
        p.setSecondaryPicture(c.secondary);
        ASSERT_TRUE(Texture(p, c.amount, c.mode, false));
        const QImage out = filtertest::result(p);
        for (int x = 0; x < 4; ++x)
            EXPECT_EQ(at(out, x, 0).r, c.reds[static_cast<size_t>(x)]) << x;
    }
    TImageProcessor p;
    p.setPicture(grey(4, 1, 9));
    EXPECT_FALSE(Texture(p, 0, TxTextureMode::tmTiled, false));
    EXPECT_EQ(p.GetPictureWidth(), 80); // nothing loaded
}

TEST(FilterEffects, Compress)
{
    struct Case {
        const char* name;
        TxMappingFunction mapping;
        std::vector<int> in, out;
    };
    // sqrt: k = 255 / sqrt(256) = 15.9375; 255 -> 254.50 -> 255, 128 -> 180.3 -> 180.
    // log: k = 255 / log10(256); 255 -> 255, 128 -> 223.5... -> 223, 1 -> 31.9 -> 32, 0 -> 0.
    const Case cases[] = {
        {"Sqrt", TxMappingFunction::mfSQRT, {255, 128, 0, 1}, {255, 180, 0, 16}},
        {"Log", TxMappingFunction::mfLOG, {255, 128, 0, 1}, {255, 223, 0, 32}},
        {"OtherValueKeeps", static_cast<TxMappingFunction>(2), {255, 128, 0, 1}, {255, 128, 0, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TImageProcessor p;
        const QImage in = makeImage(4, 1, [&](int x, int) {
            const int v = c.in[static_cast<size_t>(x)];
            return Rgb {v, v, v};
        });
        p.setPicture(in.convertToFormat(QImage::Format_RGB32));
        ASSERT_TRUE(Compress(p, c.mapping, false));
        EXPECT_EQ(p.Picture().format(), QImage::Format_BGR888); // committed, also when unchanged
        for (int x = 0; x < 4; ++x)
            EXPECT_EQ(at(p.Picture(), x, 0).b, c.out[static_cast<size_t>(x)]) << x;
    }
}

TEST(FilterEffects, CompressEdges)
{
    // All black: log10(1) = 0 would divide; False and nothing committed.
    TImageProcessor black;
    const QImage dark = grey(3, 2, 0).convertToFormat(QImage::Format_RGB32);
    black.setPicture(dark);
    EXPECT_FALSE(Compress(black, TxMappingFunction::mfLOG, false));
    EXPECT_EQ(black.Picture(), dark);
    EXPECT_TRUE(Compress(black, TxMappingFunction::mfSQRT, false));

    // With a selection the brightest selected channel sets the scale: 100 -> 255 * 10 / sqrt(101)
    // = 253.7 -> 254, and the unselected 255 stays.
    TImageProcessor p;
    p.setPicture(makeImage(2, 1, [](int x, int) { return x == 0 ? Rgb {100, 100, 100} : Rgb {255, 255, 255}; }));
    p.SelectRectangle(0, 0, 0, 0);
    ASSERT_TRUE(Compress(p, TxMappingFunction::mfSQRT, true));
    EXPECT_EQ(at(filtertest::result(p), 0, 0), (Rgb {254, 254, 254}));
    EXPECT_EQ(at(filtertest::result(p), 1, 0), (Rgb {255, 255, 255}));

    // Progress runs over both passes of a 2-row picture.
    std::vector<int32_t> seen;
    TImageProcessor q;
    q.setPicture(grey(2, 2, 50));
    q.setOnProgress([](void* ctx, int32_t v) { static_cast<std::vector<int32_t>*>(ctx)->push_back(v); }, &seen);
    ASSERT_TRUE(Compress(q, TxMappingFunction::mfSQRT, false));
    EXPECT_EQ(seen, (std::vector<int32_t> {0, 25, 50, 75, 100}));
}

TEST(FilterEffects, DeInterlace)
{
    struct Case {
        const char* name;
        bool columns;
        bool odd;
        std::vector<int> out; // along the 5 lines; 99 marks the lines to rebuild in the input
    };
    // Input lines 0, 99, 20, 99, 40 (in, then across).
    const Case cases[] = {
        {"OddRows", false, true, {0, 10, 20, 30, 40}},
        {"EvenRows", false, false, {0, 99, 99, 99, 40}},
        {"OddColumns", true, true, {0, 10, 20, 30, 40}},
        {"EvenColumns", true, false, {0, 99, 99, 99, 40}},
    };
    const int lines[] = {0, 99, 20, 99, 40};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TImageProcessor p;
        p.setPicture(makeImage(c.columns ? 5 : 2, c.columns ? 2 : 5, [&](int x, int y) {
            const int v = lines[c.columns ? x : y];
            return Rgb {v, 255 - v, v / 2};
        }));
        ASSERT_TRUE(c.columns ? DeInterlaceColumns(p, c.odd) : DeInterlaceRows(p, c.odd));
        const QImage out = filtertest::result(p);
        for (int i = 0; i < 5; ++i) {
            const int v = c.out[static_cast<size_t>(i)];
            const Rgb got = c.columns ? at(out, i, 1) : at(out, 1, i);
            EXPECT_EQ(got.r, v) << i;
        }
    }
}

// --- every member on the smallest pictures -----------------------------------------------------

TEST(FilterEffects, TinyPictures)
{
    struct Member {
        const char* name;
        std::function<bool(TImageProcessor&)> run;
        bool onOnePixelSide; // the answer when a side is 1 pixel
    };
    const Member members[] = {
        {"AddNoise", [](TImageProcessor& p) { return AddNoise(p, 50, false, true); }, true},
        {"Blobs", [](TImageProcessor& p) { return Blobs(p, 100, 100, false); }, true},
        {"Blur", [](TImageProcessor& p) { return Blur(p, 100, false); }, true},
        {"BlurGradient", [](TImageProcessor& p) { return BlurGradient(p, -5, 9, 100, true); }, true},
        {"BlurRadial", [](TImageProcessor& p) { return BlurRadial(p, 0, 0, 100, false); }, true},
        {"BlurTangential", [](TImageProcessor& p) { return BlurTangential(p, 1, 1, 100, false); }, true},
        {"Compress", [](TImageProcessor& p) { return Compress(p, TxMappingFunction::mfLOG, false); }, true},
        {"DeInterlaceColumns", [](TImageProcessor& p) { return DeInterlaceColumns(p, false); }, true},
        {"DeInterlaceRows", [](TImageProcessor& p) { return DeInterlaceRows(p, true); }, true},
        {"DrawGrid", [](TImageProcessor& p) { return DrawGrid(p, 3, true, false); }, false},
        {"Emboss", [](TImageProcessor& p) { return Emboss(p, TxEmbossDirection::edNorthWest, 10, 0, true, false); },
            true},
        {"Maximum", [](TImageProcessor& p) { return Maximum(p, TxBlockShape::bsCircle, 100, false); }, true},
        {"Melt", [](TImageProcessor& p) { return Melt(p, false); }, true},
        {"Minimum", [](TImageProcessor& p) { return Minimum(p, TxBlockShape::bsSquare, 100, false); }, true},
        {"Mosaic", [](TImageProcessor& p) { return Mosaic(p, 100, 100, false); }, false},
        {"MosaicConcentric", [](TImageProcessor& p) { return MosaicConcentric(p, 0, 0, 100); }, true},
        {"OilPainting", [](TImageProcessor& p) { return OilPainting(p, 100, false); }, true},
        {"Sharpen", [](TImageProcessor& p) { return Sharpen(p, false); }, true},
        {"Spray", [](TImageProcessor& p) { return Spray(p, 100, false); }, true},
        {"Wind", [](TImageProcessor& p) { return Wind(p, 100, 45, false); }, true},
    };
    const QSize sizes[] = {{1, 1}, {2, 2}, {1, 2}, {2, 1}};
    for (const Member& m : members)
        for (const QSize& size : sizes) {
            SCOPED_TRACE(testing::Message() << m.name << " " << size.width() << "x" << size.height());
            TImageProcessor p;
            p.setPicture(filtertest::randomImage(size.width(), size.height(), 77));
            p.SelectAll();
            SetRandomSeed(1);
            const bool onePixelSide = size.width() == 1 || size.height() == 1;
            EXPECT_EQ(m.run(p), onePixelSide ? m.onOnePixelSide : true);
            EXPECT_EQ(p.Picture().size(), size);
        }
}

} // namespace
