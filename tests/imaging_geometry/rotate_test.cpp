// Rotations, skews and perspectives: sizes, placements by hand, angle 0 as the identity, a scalar
// model of the turn, the batch's effects at their default settings, and refused arguments.
#include "engine/helpers.h"
#include "engine/image_processor.h"
#include "geometry_test_util.h"
#include "ops/geometry/geometry_ops.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <vector>

using namespace mirovex;
using namespace geomtest;

namespace {

using Member = std::function<bool(TImageProcessor&)>;

// Each call builds a new engine, so no picture, selection or callback carries over between runs.
// ok is written only when a pointer is given, and the image is read back with result whether or
// not the member succeeded.
QImage run(const QImage& picture, const Member& member, bool* ok = nullptr)
{
    TImageProcessor p;
    p.setPicture(picture);
    const bool done = member(p);
    if (ok) *ok = done;
    return result(p);
}

// Fill colour handed to every effect whose background is checked pixel by pixel. The expected
// images use it wherever a result pixel has no source.
const Rgb kBackground {1, 254, 128};

} // namespace

TEST(GeometrySkew, Sizes)
{
    // Source size and angle, with the expected sizes after a horizontal and after a vertical skew
    // of the same picture.
    struct Row {
        float angle;
        int w, h;
        QSize horizontal, vertical;
    };
    // The horizontal skew widens by height x tan(angle), rounded, and the vertical one heightens
    // by width x tan(angle): at 30 degrees, 10 x 4 becomes 10 + 2 = 12 wide and 4 + 6 = 10 high.
    // Angles go to whole degrees first, so 44.6 acts as 45 and 0.49 as 0. -1000 ends with the same
    // sizes as 89, the steepest row. A 1 x 1 picture at 1 degree gains round(0.017) = 0.
    const Row rows[] = {
        {45.0f, 10, 10, {20, 10}, {10, 20}},
        {-45.0f, 10, 10, {20, 10}, {10, 20}},
        {44.6f, 10, 10, {20, 10}, {10, 20}}, // whole degrees: 45
        {0.0f, 10, 10, {10, 10}, {10, 10}},
        {0.49f, 7, 3, {7, 3}, {7, 3}},
        // tan 30 = 0.57735: 4 x 0.577 = 2.31, 10 x 0.577 = 5.77.
        {30.0f, 10, 4, {12, 4}, {10, 10}},
        // tan 89 = 57.29: 10 x 57.29 = 572.9.
        {89.0f, 10, 10, {583, 10}, {10, 583}},
        {-1000.0f, 10, 10, {583, 10}, {10, 583}},
        {1.0f, 1, 1, {1, 1}, {1, 1}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(testing::Message() << "angle " << r.angle << " " << r.w << "x" << r.h);
        const QImage picture = indexImage(r.w, r.h);
        bool ok = false;
        // The fill colour does not matter here. Only the size and the returned flag are checked,
        // and each run overwrites ok.
        EXPECT_EQ(run(
                      picture, [&](TImageProcessor& p) { return SkewHorizontally(p, r.angle, 1, 2, 3); }, &ok)
                      .size(),
            r.horizontal);
        EXPECT_TRUE(ok);
        EXPECT_EQ(run(
                      picture, [&](TImageProcessor& p) { return SkewVertically(p, r.angle, 1, 2, 3); }, &ok)
                      .size(),
            r.vertical);
        EXPECT_TRUE(ok);
    }
}

TEST(GeometrySkew, FortyFiveDegreesPlacesEveryRow)
{
    // Row y starts at column 10 - y (positive angle) or y (negative); the rest is background.
    const QImage picture = indexImage(10, 10);
    struct Row {
        float angle;
        bool horizontal;
    };
    const Row rows[] = {{45.0f, true}, {-45.0f, true}, {45.0f, false}, {-45.0f, false}};
    for (const Row& r : rows) {
        SCOPED_TRACE(testing::Message() << "angle " << r.angle << (r.horizontal ? " horizontal" : " vertical"));
        const QImage out = run(picture, [&](TImageProcessor& p) {
            return r.horizontal ? SkewHorizontally(p, r.angle, kBackground.r, kBackground.g, kBackground.b)
                                : SkewVertically(p, r.angle, kBackground.r, kBackground.g, kBackground.b);
        });
        ASSERT_EQ(out.size(), r.horizontal ? QSize(20, 10) : QSize(10, 20));
        // Every output pixel is checked, not only the copied span, so a stray pixel outside the
        // shifted line also fails. For a positive horizontal skew, row 3 starts at column 7: x = 7
        // shows source (0, 3), x = 16 shows (9, 3), and x = 17 gives i = 10, which is background.
        for (int y = 0; y < out.height(); ++y)
            for (int x = 0; x < out.width(); ++x) {
                // along: position along the shifted line; line: which source row (column) it is
                const int line = r.horizontal ? y : x;
                const int along = r.horizontal ? x : y;
                const int start = r.angle > 0 ? 10 - line : line;
                const int i = along - start;
                const Rgb expected
                    = (i >= 0 && i < 10) ? (r.horizontal ? at(picture, i, line) : at(picture, line, i)) : kBackground;
                ASSERT_EQ(at(out, x, y), expected) << "at " << x << "," << y;
            }
    }
}

TEST(GeometryIdentity, AngleAndAmountZero)
{
    const QImage picture = indexImage(7, 5);
    struct Row {
        const char* name;
        Member member;
    };
    // Every row must return the picture untouched and report success. The rows cover angle 0 about
    // the centre, about a corner and about a point far outside the picture, a full 360 degree
    // turn, the enlarged turn, a skew of -0.4 that becomes 0 whole degrees, and perspective amount
    // 0.
    const Row rows[] = {
        {"RotatePictureAboutCentre", [](TImageProcessor& p) { return RotatePicture(p, 3, 2, 0.0f, 9, 9, 9); }},
        {"RotatePictureAboutCorner", [](TImageProcessor& p) { return RotatePicture(p, 0, 0, 0.0f, 9, 9, 9); }},
        {"RotatePictureFarAway", [](TImageProcessor& p) { return RotatePicture(p, -500, 900, 0.0f, 9, 9, 9); }},
        {"RotatePictureFullTurn", [](TImageProcessor& p) { return RotatePicture(p, 3, 2, 360.0f, 9, 9, 9); }},
        {"RotatePictureEx", [](TImageProcessor& p) { return RotatePictureEx(p, 0.0f, 9, 9, 9); }},
        {"SkewHorizontally", [](TImageProcessor& p) { return SkewHorizontally(p, 0.0f, 9, 9, 9); }},
        {"SkewVertically", [](TImageProcessor& p) { return SkewVertically(p, -0.4f, 9, 9, 9); }},
        {"PerspectiveVertical", [](TImageProcessor& p) { return PerspectiveVertical(p, 0, 9, 9, 9); }},
        {"PerspectiveHorizontal", [](TImageProcessor& p) { return PerspectiveHorizontal(p, 0, 9, 9, 9); }},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        bool ok = false;
        // QImage equality compares size and pixels, so an enlarged or shifted result fails here.
        EXPECT_EQ(run(picture, r.member, &ok), picture);
        EXPECT_TRUE(ok);
    }
}

TEST(GeometryRotate, QuarterTurnsAboutTheCentreMatchTheTurns)
{
    // Positive angles turn clockwise on the screen: 90 degrees is Rotate270's turn.
    const QImage picture = indexImage(5, 5);
    struct Row {
        float angle;
        Member turn;
    };
    // On a 5 x 5 picture turned about its centre (2, 2), each quarter turn lands exactly on
    // pixels. So both the fixed-size and the enlarged rotation must match the lossless turns, and
    // -270 is the same turn as +90.
    const Row rows[] = {{90.0f, Rotate270}, {-90.0f, Rotate90}, {180.0f, Rotate180}, {-270.0f, Rotate270}};
    for (const Row& r : rows) {
        SCOPED_TRACE(testing::Message() << "angle " << r.angle);
        // The lossless turn runs on its own fresh engine, so the two sides share no state.
        EXPECT_EQ(run(picture, [&](TImageProcessor& p) { return RotatePicture(p, 2, 2, r.angle, 0, 0, 0); }),
            run(picture, r.turn));
        EXPECT_EQ(run(picture, [&](TImageProcessor& p) { return RotatePictureEx(p, r.angle, 0, 0, 0); }),
            run(picture, r.turn));
    }
}

TEST(GeometryRotate, AgreesWithTheScalarTurn)
{
    // Each output pixel: polar about the centre (y upward), the angle moved, back to cartesian,
    // through the engine's own polar helpers.
    struct Row {
        // Source size and centre of turn. The centre may lie on an edge or outside the picture.
        int w, h, cx, cy;
        float angle;
    };
    // Larger pictures and the angles whose sines and cosines are halves put many positions within
    // a hair of a half, where single-precision steps decide the rounding.
    const Row rows[] = {{9, 7, 4, 3, 20.0f}, {9, 7, 0, 0, -33.3f}, {8, 8, 3, 5, 45.0f}, {9, 7, 20, -4, 71.0f},
        {1, 6, 0, 2, 12.5f}, {6, 1, 3, 0, 200.0f}, {12, 10, 6, 5, 1e6f}, {160, 120, 80, 60, 20.0f},
        {160, 120, 80, 60, 30.0f}, {160, 120, 0, 119, 60.0f}, {160, 120, 80, 60, -123.4f}, {160, 120, 79, 61, 90.0f},
        {160, 120, 80, 60, 45.0f}, {100, 90, -300, 500, 150.0f}};
    for (const Row& r : rows) {
        SCOPED_TRACE(testing::Message() << r.w << "x" << r.h << " about " << r.cx << "," << r.cy << " by " << r.angle);
        // A random picture makes it unlikely that a pixel taken from the wrong place matches by
        // chance.
        const QImage picture = randomImage(r.w, r.h, 7);
        const QImage out = run(picture, [&](TImageProcessor& p) {
            return RotatePicture(p, r.cx, r.cy, r.angle, kBackground.r, kBackground.g, kBackground.b);
        });
        ASSERT_EQ(out.size(), picture.size());
        // Degrees go to radians in double and are then rounded once to float. That float is what
        // gets added to each angle below; 90 degrees, for example, becomes 1.5707964.
        const float turn = static_cast<float>(double(r.angle) * 3.14159265358979323846 / 180.0);
        for (int y = 0; y < r.h; ++y)
            for (int x = 0; x < r.w; ++x) {
                float rho = 0, theta = 0;
                // Image y grows downward, so the vertical offset from the centre flips its sign.
                // In a 9 x 7 picture about (4, 3), pixel (8, 1) becomes (4, 2).
                CartesianToPolar(x - r.cx, r.cy - y, rho, theta);
                int32_t u = 0, v = 0;
                // The model pulls rather than pushes: the output pixel's angle plus the turn names
                // the source pixel it shows. So every output pixel gets exactly one value and no
                // holes appear.
                PolarToCartesian(rho, theta + turn, u, v);
                // Back to image coordinates, flipping v again to undo the upward y.
                const int sx = r.cx + u, sy = r.cy - v;
                const bool inside = sx >= 0 && sx < r.w && sy >= 0 && sy < r.h;
                // A source position off the picture means the fill colour. Any other position must
                // match the source pixel exactly, with no blending.
                ASSERT_EQ(at(out, x, y), inside ? at(picture, sx, sy) : kBackground) << "at " << x << "," << y;
            }
    }
}

TEST(GeometryRotate, EnlargedAgreesWithTheScalarTurn)
{
    struct Row {
        int w, h;
        float angle;
    };
    // Rows include a quarter turn that swaps the sides, an odd width, a negative angle and a
    // single-row picture at 135 degrees.
    const Row rows[] = {{9, 7, 20.0f}, {10, 10, 45.0f}, {7, 5, 90.0f}, {120, 80, 30.0f}, {120, 80, -60.0f},
        {121, 90, 20.0f}, {3, 1, 135.0f}};
    for (const Row& r : rows) {
        SCOPED_TRACE(testing::Message() << r.w << "x" << r.h << " by " << r.angle);
        const QImage picture = randomImage(r.w, r.h, 11);
        const QImage out = run(picture, [&](TImageProcessor& p) {
            return RotatePictureEx(p, r.angle, kBackground.r, kBackground.g, kBackground.b);
        });
        // a holds the float-rounded angle widened back to double, so the sines and cosines below
        // start from the same value as turn.
        const double a = static_cast<float>(double(r.angle) * 3.14159265358979323846 / 180.0);
        const float turn = static_cast<float>(a);
        // Each side of the new box is the sum of two projections, each rounded and made positive
        // before adding. This keeps sizes positive for negative angles and angles beyond 90. For 9
        // x 7 at 20 degrees: round(2.39) + round(8.46) = 10 wide and round(3.08) + round(6.58) =
        // 10 high.
        const int nw = std::abs(RoundHalfEven(r.h * std::sin(a))) + std::abs(RoundHalfEven(r.w * std::cos(a)));
        const int nh = std::abs(RoundHalfEven(r.w * std::sin(a))) + std::abs(RoundHalfEven(r.h * std::cos(a)));
        ASSERT_EQ(out.size(), QSize(nw, nh));
        // The output pixel is measured from the centre of the enlarged picture, the source
        // position from the centre of the original. A 10 x 10 picture at 45 degrees becomes 14 x
        // 14, so c = b = 7 while ox = oy = 5.
        const int c = RoundHalfEven(nw / 2.0), b = RoundHalfEven(nh / 2.0);
        const int ox = RoundHalfEven(r.w / 2.0), oy = RoundHalfEven(r.h / 2.0);
        for (int y = 0; y < nh; ++y)
            for (int x = 0; x < nw; ++x) {
                float rho = 0, theta = 0;
                CartesianToPolar(x - c, b - y, rho, theta);
                int32_t u = 0, v = 0;
                PolarToCartesian(rho, theta + turn, u, v);
                const int sx = ox + u, sy = oy - v;
                const bool inside = sx >= 0 && sx < r.w && sy >= 0 && sy < r.h;
                ASSERT_EQ(at(out, x, y), inside ? at(picture, sx, sy) : kBackground) << "at " << x << "," << y;
            }
    }
}

TEST(GeometryRotate, EnlargedSizes)
{
    struct Row {
        float angle;
        int w, h;
        QSize size;
    };
    // At 90 degrees, 7 x 5 gives round(5) + round(~0) = 5 wide and 7 high. A 1 x 1 picture at 45
    // degrees gives round(0.71) + round(0.71) = 2 each way.
    const Row rows[] = {
        {0.0f, 7, 5, {7, 5}},
        {90.0f, 7, 5, {5, 7}},
        {-90.0f, 7, 5, {5, 7}},
        {180.0f, 7, 5, {7, 5}},
        // sin = cos = 0.7071: round(7.07) + round(7.07).
        {45.0f, 10, 10, {14, 14}},
        // sin 0.5, cos 0.866: width round(2) + round(8.66), height round(5) + round(3.46).
        {30.0f, 10, 4, {11, 8}},
        {45.0f, 1, 1, {2, 2}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(testing::Message() << "angle " << r.angle << " " << r.w << "x" << r.h);
        bool ok = false;
        const QImage out = run(
            indexImage(r.w, r.h), [&](TImageProcessor& p) { return RotatePictureEx(p, r.angle, 5, 5, 5); }, &ok);
        EXPECT_TRUE(ok);
        EXPECT_EQ(out.size(), r.size);
    }
    // The corners of a turned square are background, its centre is the source's centre.
    const QImage picture = solidImage(10, 10, {200, 100, 50});
    const QImage out = run(picture,
        [](TImageProcessor& p) { return RotatePictureEx(p, 45.0f, kBackground.r, kBackground.g, kBackground.b); });
    EXPECT_EQ(at(out, 0, 0), kBackground);
    EXPECT_EQ(at(out, 13, 13), kBackground);
    EXPECT_EQ(at(out, 7, 7), (Rgb {200, 100, 50}));
}

TEST(GeometryPerspective, RowsShrinkByHand)
{
    // Source column of each output pixel of a 5 x 4 picture, -1 for background. amount 100: e = 1,
    // f = 5, m = y / 2; amount -50: e = 5, f = round(7.5) + 1 = 9, m = (4 - y) / 2.
    struct Row {
        int amount;
        // columns[y][x] is the source column shown at output (x, y), with -1 where the fill colour
        // is expected. Rows never move, only columns within a row.
        int columns[4][5];
    };
    // Amount 100 keeps the upper rows whole and narrows the lower ones around the middle column.
    // Row 2 samples columns 0, 2 and 4 into three centred pixels, and row 3 keeps only two. A
    // negative amount narrows toward the top instead.
    const Row rows[] = {
        {100, {{0, 1, 2, 3, 4}, {0, 1, 2, 3, 4}, {-1, 0, 2, 4, -1}, {-1, -1, 2, 4, -1}}},
        {-50, {{-1, -1, 2, 4, -1}, {-1, -1, 2, 4, -1}, {-1, 0, 2, 4, -1}, {0, 1, 2, 3, 4}}},
        {500, {{0, 1, 2, 3, 4}, {0, 1, 2, 3, 4}, {-1, 0, 2, 4, -1}, {-1, -1, 2, 4, -1}}}, // limited to 100
    };
    const QImage picture = indexImage(5, 4);
    for (const Row& r : rows) {
        SCOPED_TRACE(testing::Message() << "amount " << r.amount);
        bool ok = false;
        const QImage out = run(
            picture,
            [&](TImageProcessor& p) {
                return PerspectiveVertical(p, r.amount, kBackground.r, kBackground.g, kBackground.b);
            },
            &ok);
        // ASSERT ends the whole test on failure, since the table lookups below rely on the flag
        // and the size.
        ASSERT_TRUE(ok);
        ASSERT_EQ(out.size(), picture.size());
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 5; ++x) {
                const int c = r.columns[y][x];
                EXPECT_EQ(at(out, x, y), c < 0 ? kBackground : at(picture, c, y)) << "at " << x << "," << y;
            }
    }
}

TEST(GeometryPerspective, HorizontalIsTheTransposedTwin)
{
    const int amounts[] = {100, -50, 37, -100, 20, -1, 1};
    // Amounts of both signs, down to plus and minus 1, on pictures that include a single column
    // and a single row.
    const QSize sizes[] = {{5, 4}, {9, 6}, {1, 3}, {4, 1}};
    for (const QSize& s : sizes)
        for (int a : amounts) {
            SCOPED_TRACE(testing::Message() << s.width() << "x" << s.height() << " amount " << a);
            const QImage picture = indexImage(s.width(), s.height());
            const QImage vertical
                = run(picture, [&](TImageProcessor& p) { return PerspectiveVertical(p, a, 3, 4, 5); });
            const QImage horizontal
                = run(transposed(picture), [&](TImageProcessor& p) { return PerspectiveHorizontal(p, a, 3, 4, 5); });
            // Running the horizontal effect on the transposed picture must give the transposed
            // vertical result pixel for pixel, fill colour included.
            EXPECT_EQ(horizontal, transposed(vertical));
        }
}

TEST(GeometryBatch, EffectsAtTheirDefaultSettings)
{
    // The batch's defaults: amounts and angles 20, the centre of a 121 x 90 thumbnail (60, 45).
    // tan 20 = 0.36397: 90 x 0.364 = 32.76 and 121 x 0.364 = 44.04.
    struct Row {
        const char* name;
        Member member;
        QSize size;
    };
    // The skews grow by the rounded products given above: 121 + 33 = 154 wide and 90 + 44 = 134
    // high. Rotation and perspective keep the 121 x 90 size.
    const Row rows[] = {
        {"RotatePicture", [](TImageProcessor& p) { return RotatePicture(p, 60, 45, 20.0f, 255, 255, 255); }, {121, 90}},
        {"SkewHorizontally", [](TImageProcessor& p) { return SkewHorizontally(p, 20.0f, 255, 255, 255); }, {154, 90}},
        {"SkewVertically", [](TImageProcessor& p) { return SkewVertically(p, 20.0f, 255, 255, 255); }, {121, 134}},
        {"PerspectiveHorizontal", [](TImageProcessor& p) { return PerspectiveHorizontal(p, 20, 255, 255, 255); },
            {121, 90}},
        {"PerspectiveVertical", [](TImageProcessor& p) { return PerspectiveVertical(p, 20, 255, 255, 255); },
            {121, 90}},
    };
    const QImage picture = solidImage(121, 90, {10, 20, 30});
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        bool ok = false;
        const QImage out = run(picture, r.member, &ok);
        EXPECT_TRUE(ok);
        EXPECT_EQ(out.size(), r.size);
        // Some of the picture and some background in every case.
        int background = 0, kept = 0;
        for (int y = 0; y < out.height(); ++y)
            for (int x = 0; x < out.width(); ++x) {
                const Rgb c = at(out, x, y);
                // Each comparison adds 0 or 1, counting fill and kept pixels separately. Any other
                // colour counts toward neither.
                background += c == Rgb {255, 255, 255};
                kept += c == Rgb {10, 20, 30};
            }
        EXPECT_GT(background, 0);
        // More than half the pixels must still carry the picture colour, so an effect that blanks
        // most of the picture fails even when its size is right.
        EXPECT_GT(kept, out.width() * out.height() / 2);
    }
    // The skew's bottom row stays at the left edge, its top row starts at column 33.
    const QImage skewed = run(picture, rows[1].member);
    EXPECT_EQ(at(skewed, 0, 89), (Rgb {10, 20, 30}));
    EXPECT_EQ(at(skewed, 32, 0), (Rgb {255, 255, 255}));
    EXPECT_EQ(at(skewed, 33, 0), (Rgb {10, 20, 30}));
}

TEST(GeometryRefused, NonFiniteAnglesAndOversizedResults)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    struct Row {
        const char* name;
        QSize size;
        Member member;
    };
    // Every row must make the member return false. NaN and infinite angles are refused for both
    // rotations and both skews. -89 on the vertical skew gives the same 17487 height as 89 and is
    // refused too.
    const Row rows[] = {
        {"RotatePictureNaN", {5, 4}, [&](TImageProcessor& p) { return RotatePicture(p, 2, 2, nan, 0, 0, 0); }},
        {"RotatePictureInf", {5, 4}, [&](TImageProcessor& p) { return RotatePicture(p, 2, 2, -inf, 0, 0, 0); }},
        {"RotatePictureExNaN", {5, 4}, [&](TImageProcessor& p) { return RotatePictureEx(p, nan, 0, 0, 0); }},
        {"SkewHorizontallyInf", {5, 4}, [&](TImageProcessor& p) { return SkewHorizontally(p, inf, 0, 0, 0); }},
        {"SkewVerticallyNaN", {5, 4}, [&](TImageProcessor& p) { return SkewVertically(p, nan, 0, 0, 0); }},
        // 300 + round(57.29 x 300) = 17487 > 16384.
        {"SkewHorizontallyTooWide", {300, 300}, [](TImageProcessor& p) { return SkewHorizontally(p, 89.0f, 0, 0, 0); }},
        {"SkewVerticallyTooHigh", {300, 300}, [](TImageProcessor& p) { return SkewVertically(p, -89.0f, 0, 0, 0); }},
        // A column 23200 high turned by 45 degrees is 16406 wide.
        {"RotatePictureExTooWide", {1, 23200}, [](TImageProcessor& p) { return RotatePictureEx(p, 45.0f, 0, 0, 0); }},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        // A solid picture of the row's size. Only the oversized rows reach the size limit; the
        // rest are refused for their angle.
        const QImage picture = solidImage(r.size.width(), r.size.height(), {7, 8, 9});
        TImageProcessor p;
        p.setPicture(picture);
        // A refused call must also leave the engine's picture exactly as loaded.
        EXPECT_FALSE(r.member(p));
        EXPECT_EQ(p.Picture(), picture);
    }
    // Inside the limit: 280 + round(57.29 x 280) = 16321.
    TImageProcessor p;
    p.setPicture(solidImage(280, 280, {7, 8, 9}));
    EXPECT_TRUE(SkewHorizontally(p, 89.0f, 0, 0, 0));
    EXPECT_EQ(p.Picture().size(), QSize(16321, 280));
}

TEST(GeometryRotate, ExtremeCentresAndColours)
{
    const QImage picture = indexImage(4, 3);
    // Centres at both ends of the int32 range, far outside the 4 x 3 picture.
    const int32_t extremes[] = {std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()};
    for (int32_t c : extremes) {
        SCOPED_TRACE(c);
        bool ok = false;
        const QImage out = run(
            picture, [&](TImageProcessor& p) { return RotatePicture(p, c, c, 30.0f, -5, 300, 128); }, &ok);
        EXPECT_TRUE(ok);
        EXPECT_EQ(out.size(), picture.size());
        // Far from the picture every pixel maps off it: the clamped background.
        EXPECT_EQ(at(out, 0, 0), (Rgb {0, 255, 128}));
    }
}

TEST(GeometryProgress, WalksReportTheirOwnLines)
{
    struct Row {
        const char* name;
        Member member;
        std::vector<int> progress;
    };
    // Each walk reports 0 and then one value per line it walks, as a whole percentage of the line
    // count rounded down. Three lines give 0, 33, 66, 100; four give steps of 25.
    const Row rows[] = {
        // Output rows.
        {"Rotate90", [](TImageProcessor& p) { return Rotate90(p); }, {0, 25, 50, 75, 100}},
        {"ResizePicture", [](TImageProcessor& p) { return ResizePicture(p, 2, 5, TxResamplingFilter::rfBell); },
            {0, 20, 40, 60, 80, 100}},
        // Source rows, though the result has 7.
        {"SkewVertically", [](TImageProcessor& p) { return SkewVertically(p, 45.0f, 0, 0, 0); }, {0, 33, 66, 100}},
        {"PerspectiveVertical", [](TImageProcessor& p) { return PerspectiveVertical(p, 50, 0, 0, 0); },
            {0, 33, 66, 100}},
        // Source columns.
        {"PerspectiveHorizontal", [](TImageProcessor& p) { return PerspectiveHorizontal(p, 50, 0, 0, 0); },
            {0, 25, 50, 75, 100}},
        // The upper half only: rows 0 and 1 of 2.
        {"ReflectBottom", [](TImageProcessor& p) { return Reflect(p, TxReflectionMode::rmBottom); }, {0, 50, 100}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        TImageProcessor p;
        // ReflectBottom gets four rows so that its upper half is two rows. Every other member
        // walks a 4 x 3 picture.
        p.setPicture(indexImage(4, r.name == std::string("ReflectBottom") ? 4 : 3));
        std::vector<int> seen;
        // The vector reaches the callback through the context pointer, so the lambda captures
        // nothing. seen outlives the call that reports into it.
        p.setOnProgress(
            [](void* context, int32_t value) { static_cast<std::vector<int>*>(context)->push_back(value); }, &seen);
        ASSERT_TRUE(r.member(p));
        // Exact equality also fails on duplicate or missing reports.
        EXPECT_EQ(seen, r.progress);
    }
}
