// Resizing: the kernels at hand-computed points, sizes, constant pictures, known small pictures,
// a double-precision model of the weighing, and refused arguments.
#include "engine/image_processor.h"
#include "geometry_test_util.h"
#include "ops/geometry/geometry_ops.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace mirovex;
using namespace geomtest;
using F = TxResamplingFilter;

namespace {

// rfNone is left out because it uses no kernel: ResampleKernel gives 0 for it, and the model
// copies the rounded source pixel.
constexpr F kKernels[]
    = {F::rfBox, F::rfBilinearNarrow, F::rfBilinearWide, F::rfBSpline, F::rfBell, F::rfHermite, F::rfGaussian};
constexpr F kAllFilters[] = {
    F::rfNone, F::rfBox, F::rfBilinearNarrow, F::rfBilinearWide, F::rfBSpline, F::rfBell, F::rfHermite, F::rfGaussian};

/// The kernels as the table of formulas gives them, in double precision.
double modelKernel(F f, double x)
{
    // The box branch tests the signed x, so its interval is half-open: 0.5 counts as inside and
    // -0.5 as outside.
    const double a = std::fabs(x);
    switch (f) {
    case F::rfBox:
        return (x > -0.5 && x <= 0.5) ? 1 : 0;
    case F::rfBilinearNarrow:
        return a < 1 ? 1 - a : 0;
    case F::rfBilinearWide:
        return a < 2 ? 0.5 - 0.25 * a : 0;
    case F::rfBSpline:
        // At x = 1 the inner branch would give 1/2 - 1 + 2/3, which is 1/6. The outer branch gives
        // the same, so the two pieces meet.
        return a < 1 ? a * a * a / 2 - x * x + 2.0 / 3 : (a < 2 ? std::pow(2 - a, 3) / 6 : 0);
    case F::rfBell:
        return a < 0.5 ? 0.75 - x * x : (a < 1.5 ? 0.5 * (a - 1.5) * (a - 1.5) : 0);
    case F::rfHermite:
        return a < 1 ? x * x * (2 * a - 3) + 1 : 0;
    case F::rfGaussian: {
        // 0.398942280401433 is 1/sqrt(2π). At x = 0 the kernel is 0.398942 / 0.63662 = 0.626657,
        // which matches the row in the known-points test. The kernel is cut to 0 from |x| = 2 on.
        const double s = 0.63661975;
        return a < 2 ? std::exp(-x * x / (2 * s * s)) * 0.398942280401433 / s : 0;
    }
    default:
        return 0;
    }
}

// Images of different sizes never match. Otherwise every pixel must be exactly equal.
bool sameImage(const QImage& a, const QImage& b)
{
    if (a.size() != b.size()) return false;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x)
            if (!(at(a, x, y) == at(b, x, y))) return false;
    return true;
}

} // namespace

TEST(GeometryResize, KernelsAtKnownPoints)
{
    struct Row {
        F filter;
        float x;
        float expected;
    };
    // The rows sit on the branch edges of each kernel. The cast to 8 lies past the last filter and
    // must give 0, just as rfNone does.
    const Row rows[] = {
        {F::rfBox, 0.0f, 1.0f},
        {F::rfBox, 0.5f, 1.0f},
        {F::rfBox, -0.5f, 0.0f},
        {F::rfBox, 0.51f, 0.0f},
        {F::rfBilinearNarrow, 0.25f, 0.75f},
        {F::rfBilinearNarrow, -1.0f, 0.0f},
        {F::rfBilinearWide, 1.0f, 0.25f},
        {F::rfBilinearWide, -1.5f, 0.125f},
        {F::rfBilinearWide, 2.0f, 0.0f},
        {F::rfBSpline, 0.0f, 2.0f / 3.0f},
        {F::rfBSpline, 1.0f, 1.0f / 6.0f},
        {F::rfBSpline, 0.5f, 0.0625f - 0.25f + 2.0f / 3.0f},
        {F::rfBSpline, -1.5f, 0.125f / 6.0f},
        {F::rfBSpline, 2.0f, 0.0f},
        {F::rfBell, 0.0f, 0.75f},
        {F::rfBell, 0.5f, 0.5f},
        {F::rfBell, -1.0f, 0.125f},
        {F::rfBell, 1.5f, 0.0f},
        {F::rfHermite, 0.0f, 1.0f},
        {F::rfHermite, 0.5f, 0.5f},
        {F::rfHermite, -1.0f, 0.0f},
        {F::rfGaussian, 0.0f, 0.626657f},
        {F::rfGaussian, 1.0f, 0.182491f},
        {F::rfGaussian, -0.5f, 0.460344f},
        {F::rfGaussian, 2.0f, 0.0f},
        {F::rfNone, 0.0f, 0.0f},
        {static_cast<F>(8), 0.0f, 0.0f},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(testing::Message() << "filter " << int(r.filter) << " x " << r.x);
        // The tolerance allows for the engine computing in single precision.
        EXPECT_NEAR(ResampleKernel(r.filter, r.x), r.expected, 2e-6);
    }
    // And the whole support against the formulas.
    for (F f : kKernels)
        for (float x = -2.5f; x <= 2.5f; x += 0.0625f) {
            SCOPED_TRACE(testing::Message() << "filter " << int(f) << " x " << x);
            EXPECT_NEAR(ResampleKernel(f, x), modelKernel(f, x), 2e-6);
        }
}

TEST(GeometryResize, SizesOfEveryFilter)
{
    struct Row {
        int w, h, nw, nh;
    };
    // The rows cover shrinking, growing, 1x1, and a single row or column that stays single.
    const Row rows[] = {{7, 5, 3, 9}, {7, 5, 1, 1}, {7, 5, 14, 10}, {2, 2, 5, 5}, {1, 1, 1, 1}, {1, 6, 1, 3},
        {6, 1, 2, 1}, {2, 3, 1, 2}};
    for (F f : kAllFilters)
        for (const Row& r : rows) {
            SCOPED_TRACE(
                testing::Message() << "filter " << int(f) << " " << r.w << "x" << r.h << " -> " << r.nw << "x" << r.nh);
            TImageProcessor p;
            p.setPicture(indexImage(r.w, r.h));
            // Everything is selected first, so the count afterwards shows how the selection was
            // carried over.
            p.SelectAll();
            ASSERT_TRUE(ResizePicture(p, r.nw, r.nh, f));
            EXPECT_EQ(p.Picture().size(), QSize(r.nw, r.nh));
            EXPECT_EQ(p.GetPictureWidth(), r.nw);
            // The selection follows the grid: the cells that still fit stay, new ones are clear.
            EXPECT_EQ(p.SelectionCount(), std::min(r.w, r.nw) * std::min(r.h, r.nh));
        }
}

TEST(GeometryResize, SameSizeReproducesWithInterpolatingKernels)
{
    // At whole positions these kernels are 1 at the centre and 0 at every other tap.
    struct Row {
        F filter;
        bool identity;
    };
    // A kernel reproduces the picture only when it is 1 at 0 and 0 at ±1 and ±2. Wide bilinear is
    // 0.5 at 0 and 0.25 at ±1, so it blends neighbours even at whole positions.
    const Row rows[] = {{F::rfNone, true}, {F::rfBox, true}, {F::rfBilinearNarrow, true}, {F::rfHermite, true},
        {F::rfBilinearWide, false}, {F::rfBSpline, false}, {F::rfBell, false}, {F::rfGaussian, false}};
    const QImage picture = indexImage(9, 7);
    for (const Row& r : rows) {
        SCOPED_TRACE(testing::Message() << "filter " << int(r.filter));
        TImageProcessor p;
        p.setPicture(picture);
        ASSERT_TRUE(ResizePicture(p, 9, 7, r.filter));
        EXPECT_EQ(sameImage(result(p), picture), r.identity);
        // Resample is the same resize.
        TImageProcessor q;
        q.setPicture(picture);
        // Resample must give the same pixels as ResizePicture to the same size with the same
        // filter.
        ASSERT_TRUE(Resample(q, r.filter));
        EXPECT_TRUE(sameImage(result(q), result(p)));
    }
}

TEST(GeometryResize, ConstantPictureStaysConstant)
{
    struct Size {
        int w, h, nw, nh;
    };
    // The tiny ones reach past both ends with every tap (the mirror must then clamp).
    const Size sizes[]
        = {{7, 5, 11, 3}, {7, 5, 3, 2}, {2, 2, 9, 7}, {2, 3, 5, 1}, {3, 2, 8, 8}, {1, 1, 1, 1}, {2, 1, 7, 1}};
    // The colours put the extreme and middle channel values through each kernel.
    const Rgb colours[] = {{0, 1, 127}, {128, 254, 255}, {255, 255, 255}};
    for (F f : kKernels) {
        // A solid picture stays solid only if the taps' weights add up to 1.
        if (f == F::rfGaussian) continue; // its weights do not add up to 1: below
        for (const Size& s : sizes)
            for (const Rgb& c : colours) {
                SCOPED_TRACE(testing::Message() << "filter " << int(f) << " " << s.w << "x" << s.h << " -> " << s.nw
                                                << "x" << s.nh << " colour " << c);
                TImageProcessor p;
                p.setPicture(solidImage(s.w, s.h, c));
                ASSERT_TRUE(ResizePicture(p, s.nw, s.nh, f));
                const QImage out = result(p);
                for (int y = 0; y < s.nh; ++y)
                    for (int x = 0; x < s.nw; ++x)
                        ASSERT_EQ(at(out, x, y), c) << "at " << x << "," << y;
            }
    }
}

TEST(GeometryResize, GaussianOfWhiteIsNotRenormalised)
{
    // 255 x the sums of the weights: whole positions 0.62666 + 2 x 0.18249 per axis, half
    // positions 2 x (0.46034 + 0.03904); the weights are not divided by their sum.
    TImageProcessor same;
    same.setPicture(solidImage(4, 3, {255, 255, 255}));
    ASSERT_TRUE(Resample(same, F::rfGaussian));
    // 0.62666 + 2 x 0.18249 = 0.99164 per axis. Both axes give 0.98335, and 0.98335 x 255 =
    // 250.75, which rounds to 251.
    EXPECT_EQ(at(result(same), 0, 0), (Rgb {251, 251, 251}));
    EXPECT_EQ(at(result(same), 3, 2), (Rgb {251, 251, 251}));

    // 3 -> 5 puts every other column and row half-way: u = 0, 0.5, 1, 1.5, 2.
    TImageProcessor up;
    up.setPicture(solidImage(3, 3, {255, 255, 255}));
    ASSERT_TRUE(ResizePicture(up, 5, 5, F::rfGaussian));
    const QImage out = result(up);
    EXPECT_EQ(at(out, 0, 0).r, 251);
    // A half position on one axis and a whole one on the other: 0.99876 x 0.99164 x 255 = 252.55,
    // which rounds to 253.
    EXPECT_EQ(at(out, 1, 0).r, 253);
    EXPECT_EQ(at(out, 0, 3).r, 253);
    // Half positions on both axes: 0.99876² x 255 = 254.37, which rounds to 254.
    EXPECT_EQ(at(out, 1, 1).r, 254);
    EXPECT_EQ(at(out, 3, 3).r, 254);
}

TEST(GeometryResize, KnownRowByHand)
{
    // 0, 100, 200 grey stretched to 5 columns (u = 0, 0.5, 1, 1.5, 2; halves round to even) on a
    // picture 1 row high, so every vertical tap is mirrored and clamped onto row 0.
    const QImage picture = makeImage(3, 1, [](int x, int) { return Rgb {100 * x, 100 * x, 100 * x}; });
    struct Row {
        F filter;
        int expected[5];
    };
    // rfNone rounds u to even, so 0.5 reads column 0 and 1.5 reads column 2. That gives 0 and 200
    // at columns 1 and 3.
    const Row rows[] = {
        {F::rfNone, {0, 0, 100, 200, 200}},
        {F::rfBox, {0, 0, 100, 100, 200}}, // -0.5 < x <= 0.5: a half takes the left pixel
        {F::rfBilinearNarrow, {0, 50, 100, 150, 200}},
        // 0.25/0.5/0.25 with column -1 read as 1 and column 3 as 1; 0.125/0.375 at the halves.
        {F::rfBilinearWide, {50, 75, 100, 125, 150}},
        {F::rfHermite, {0, 50, 100, 150, 200}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(testing::Message() << "filter " << int(r.filter));
        TImageProcessor p;
        p.setPicture(picture);
        ASSERT_TRUE(ResizePicture(p, 5, 1, r.filter));
        const QImage out = result(p);
        for (int x = 0; x < 5; ++x)
            EXPECT_EQ(at(out, x, 0), (Rgb {r.expected[x], r.expected[x], r.expected[x]})) << "column " << x;
    }
}

TEST(GeometryResize, AgreesWithDoublePrecisionModel)
{
    struct Size {
        int w, h, nw, nh;
    };
    const Size sizes[] = {{9, 7, 13, 4}, {9, 7, 5, 11}, {2, 2, 6, 3}, {5, 3, 5, 3}, {3, 4, 1, 7}};
    for (F f : kAllFilters)
        for (const Size& s : sizes) {
            SCOPED_TRACE(
                testing::Message() << "filter " << int(f) << " " << s.w << "x" << s.h << " -> " << s.nw << "x" << s.nh);
            // The seed depends on the new width, so each size gets its own picture.
            const QImage picture = randomImage(s.w, s.h, 99u + uint32_t(s.nw));
            TImageProcessor p;
            p.setPicture(picture);
            ASSERT_TRUE(ResizePicture(p, s.nw, s.nh, f));
            const QImage out = result(p);
            // Mapping by (nw - 1) / (w - 1) puts the end pixels on the end pixels. For example, 9
            // to 13 gives fx = 1.5, so x = 3 reads u = 2. A single output column uses 1/w and
            // always reads u = 0.
            const double fx = s.nw == 1 ? 1.0 / s.w : double(s.nw - 1) / (s.w - 1);
            const double fy = s.nh == 1 ? 1.0 / s.h : double(s.nh - 1) / (s.h - 1);
            // The index is reflected about 0 and about the last pixel, then clamped for pictures
            // smaller than the tap reach. With size 2, -2 becomes 0, and 3 reflects to -1 and is
            // clamped to 0.
            auto mirror = [](int a, int size) {
                const int last = size - 1;
                if (a < 0) a = -a;
                if (a > last) a = 2 * last - a;
                return std::clamp(a, 0, last);
            };
            for (int y = 0; y < s.nh; ++y)
                for (int x = 0; x < s.nw; ++x) {
                    const double u = x / fx, v = y / fy;
                    // nearbyint rounds halves to even under the default rounding mode, as the
                    // engine does.
                    const int ru = int(std::nearbyint(u)), rv = int(std::nearbyint(v));
                    double sum[3] = {0, 0, 0};
                    if (f == F::rfNone) {
                        const Rgb c = at(picture, std::clamp(ru, 0, s.w - 1), std::clamp(rv, 0, s.h - 1));
                        sum[0] = c.r;
                        sum[1] = c.g;
                        sum[2] = c.b;
                    } else {
                        // There are 5 x 5 taps, k vertical and l horizontal. The two axes put
                        // their offsets in opposite order, which matters only for the box kernel's
                        // half-open interval at half positions.
                        for (int k = -2; k <= 2; ++k)
                            for (int l = -2; l <= 2; ++l) {
                                const double wgt = modelKernel(f, k - (v - rv)) * modelKernel(f, (u - ru) - l);
                                const Rgb c = at(picture, mirror(ru + l, s.w), mirror(rv + k, s.h));
                                sum[0] += wgt * c.r;
                                sum[1] += wgt * c.g;
                                sum[2] += wgt * c.b;
                            }
                    }
                    const Rgb got = at(out, x, y);
                    const int channels[3] = {got.r, got.g, got.b};
                    for (int c = 0; c < 3; ++c) {
                        // The sum is clamped to 0..255 before rounding, since kernels like the
                        // Gaussian can push it outside that range.
                        const double m = std::clamp(sum[c], 0.0, 255.0);
                        const double frac = m - std::floor(m);
                        // Single precision may round a near-half either way.
                        const int slack = std::fabs(frac - 0.5) < 0.01 ? 1 : 0;
                        EXPECT_NEAR(channels[c], std::nearbyint(m), slack) << "at " << x << "," << y << " ch " << c;
                    }
                }
        }
}

TEST(GeometryResize, RefusedArgumentsLeaveThePicture)
{
    struct Row {
        const char* name;
        int w, h, nw, nh;
        int filter;
    };
    // A 1-wide or 1-high source cannot be stretched on that axis, and 16385 is one past the side
    // limit. The cases in the sizes test show that a single column or row kept at 1 is accepted.
    const Row rows[] = {
        {"ZeroWidth", 5, 4, 0, 4, 1},
        {"NegativeHeight", 5, 4, 5, -3, 0},
        {"UnknownFilter", 5, 4, 6, 6, 8},
        {"UnknownFilterHigh", 5, 4, 6, 6, 255},
        {"OneColumnStretched", 1, 4, 3, 4, 2},
        {"OneRowStretched", 4, 1, 4, 2, 0},
        {"WiderThanAllowed", 3, 3, 16385, 2, 0},
        {"HigherThanAllowed", 3, 3, 2, 100000, 1},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        const QImage picture = indexImage(r.w, r.h);
        TImageProcessor p;
        p.setPicture(picture);
        EXPECT_FALSE(ResizePicture(p, r.nw, r.nh, static_cast<F>(r.filter)));
        // After a refusal, the picture and both stored dimensions must be untouched.
        EXPECT_EQ(p.Picture(), picture);
        EXPECT_EQ(p.GetPictureWidth(), r.w);
        EXPECT_EQ(p.GetPictureHeight(), r.h);
    }
    // Neither side grows past what it is, but the pixels would be too many (20000 x 16000).
    const QImage wide = solidImage(20000, 2, {1, 2, 3});
    TImageProcessor p;
    p.setPicture(wide);
    // The width of 20000 is over 16384 but does not change, and the height of 16000 is within the
    // limit. The refusal therefore comes from the 320,000,000 pixels in total.
    EXPECT_FALSE(ResizePicture(p, 20000, 16000, F::rfNone));
    EXPECT_EQ(p.Picture(), wide);
    // The largest side allowed is made.
    TImageProcessor q;
    q.setPicture(solidImage(2, 2, {9, 8, 7}));
    // 16384 is the limit itself, so it is accepted.
    EXPECT_TRUE(ResizePicture(q, 16384, 2, F::rfBox));
    EXPECT_EQ(q.Picture().size(), QSize(16384, 2));
    // The far corner of the stretched 2x2 keeps the solid colour.
    EXPECT_EQ(at(result(q), 16383, 1), (Rgb {9, 8, 7}));
}
