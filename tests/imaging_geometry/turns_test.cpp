// Quarter turns, flips, reflections and crops against index mappings written from the forward
// description (source (x, y) goes to ...), the edge cases of each, and refused rectangles.
#include "engine/image_processor.h"
#include "geometry_test_util.h"
#include "ops/geometry/geometry_ops.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

using namespace mirovex;
using namespace geomtest;

namespace {

/// Runs a member on a fresh engine holding the picture.
QImage run(const QImage& picture, const std::function<bool(TImageProcessor&)>& member, bool* ok = nullptr)
{
    TImageProcessor p;
    p.setPicture(picture);
    const bool done = member(p);
    // ok is written only when the caller passes a pointer. The image is read back whatever the
    // member returned.
    if (ok) *ok = done;
    return result(p);
}

// Installs a callback that appends each reported value to a local list, runs the member on the
// caller's engine expecting success, and returns the values. The engine stays with the caller so
// its picture can be read afterwards.
std::vector<int> progressOf(TImageProcessor& p, const std::function<bool(TImageProcessor&)>& member)
{
    std::vector<int> seen;
    p.setOnProgress(
        [](void* context, int32_t value) { static_cast<std::vector<int>*>(context)->push_back(value); }, &seen);
    EXPECT_TRUE(member(p));
    return seen;
}

} // namespace

TEST(GeometryTurns, QuarterTurnsAndFlipsMoveEveryPixel)
{
    struct Row {
        const char* name;
        std::function<bool(TImageProcessor&)> member;
        bool turned; // width and height exchanged
        /// Where the source pixel (x, y) of a w x h picture lands.
        std::function<void(int x, int y, int w, int h, int& ox, int& oy)> to;
    };
    // Mappings go forward, from source to output. Rotate90 sends the right column to the top row,
    // so in a 4 x 3 picture source (3, 0) lands on (0, 0) and source (0, 0) on (0, 3).
    const Row rows[] = {
        {"Rotate90", Rotate90, true,
            [](int x, int y, int w, int, int& ox, int& oy) {
                ox = y;
                oy = w - 1 - x;
            }},
        {"Rotate270", Rotate270, true,
            [](int x, int y, int, int h, int& ox, int& oy) {
                // Rotate270 sends the bottom row to the left column: in a 4 x 3 picture, source
                // (0, 2) lands on (0, 0).
                ox = h - 1 - y;
                oy = x;
            }},
        {"Rotate180", Rotate180, false,
            [](int x, int y, int w, int h, int& ox, int& oy) {
                ox = w - 1 - x;
                oy = h - 1 - y;
            }},
        {"Flip", Flip, false,
            [](int x, int y, int, int h, int& ox, int& oy) {
                // Flip reverses the order of rows only, and Reverse below reverses columns only.
                ox = x;
                oy = h - 1 - y;
            }},
        {"Reverse", Reverse, false,
            [](int x, int y, int w, int, int& ox, int& oy) {
                ox = w - 1 - x;
                oy = y;
            }},
    };
    // Sizes include a single pixel, a single row, a single column and a small square.
    const QSize sizes[] = {{4, 3}, {7, 5}, {1, 1}, {1, 6}, {6, 1}, {2, 2}};
    for (const Row& r : rows)
        for (const QSize& s : sizes) {
            SCOPED_TRACE(testing::Message() << r.name << " " << s.width() << "x" << s.height());
            const int w = s.width(), h = s.height();
            const QImage picture = indexImage(w, h);
            bool ok = false;
            const QImage out = run(picture, r.member, &ok);
            ASSERT_TRUE(ok);
            ASSERT_EQ(out.size(), r.turned ? QSize(h, w) : s);
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x) {
                    int ox = 0, oy = 0;
                    r.to(x, y, w, h, ox, oy);
                    // Each mapping is one-to-one onto an output with the same pixel count. So
                    // checking every source pixel also covers every output pixel.
                    ASSERT_EQ(at(out, ox, oy), at(picture, x, y)) << "source " << x << "," << y;
                }
        }
}

TEST(GeometryTurns, Rotate90OfFourByTwo)
{
    const QImage picture = indexImage(4, 2);
    const QImage out = run(picture, Rotate90);
    ASSERT_EQ(out.size(), QSize(2, 4));
    // The right edge becomes the top edge.
    EXPECT_EQ(at(out, 0, 0), at(picture, 3, 0));
    EXPECT_EQ(at(out, 1, 0), at(picture, 3, 1));
    // The top-left source pixel ends up at the bottom-left.
    EXPECT_EQ(at(out, 0, 3), at(picture, 0, 0));
}

TEST(GeometryTurns, TurnsCompose)
{
    const QImage picture = indexImage(5, 3);
    // Composes two members on one engine. && skips the second when the first reports failure, and
    // the combined result is then false.
    auto twice = [](auto first, auto second) { return [=](TImageProcessor& p) { return first(p) && second(p); }; };
    EXPECT_EQ(run(picture, twice(Rotate90, Rotate270)), picture);
    EXPECT_EQ(run(picture, twice(Rotate90, Rotate90)), run(picture, Rotate180));
    EXPECT_EQ(run(picture, twice(Flip, Reverse)), run(picture, Rotate180));
    EXPECT_EQ(run(picture, twice(Flip, Flip)), picture);
    // Flip must change this picture; otherwise the double flip above would prove nothing.
    EXPECT_NE(run(picture, Flip), picture);
}

TEST(GeometryTurns, QuarterTurnResizesTheSelection)
{
    TImageProcessor p;
    p.setPicture(indexImage(4, 2));
    // Every cell of the 4 x 2 picture is selected before the turn.
    p.SelectAll();
    ASSERT_TRUE(Rotate90(p));
    EXPECT_EQ(p.GetPictureWidth(), 2);
    EXPECT_EQ(p.GetPictureHeight(), 4);
    // The 2 x 2 cells that still fit stay selected; the new ones are clear.
    EXPECT_EQ(p.SelectionCount(), 4);
    EXPECT_TRUE(p.SelectionPresent(1, 1));
    EXPECT_FALSE(p.SelectionPresent(0, 2));
}

TEST(GeometryReflect, EveryModeGivesASymmetricPicture)
{
    // Each row: the source row (rmTop/rmBottom) or column (rmRight/rmLeft) that every output row
    // or column shows.
    struct Row {
        TxReflectionMode mode;
        int size;
        std::vector<int> lines;
    };
    using M = TxReflectionMode;
    // rmTop keeps the upper half and mirrors it downward; rmBottom keeps the lower half and
    // mirrors it upward. With 5 rows the middle row stays, with 4 the two middle rows repeat the
    // inner half, and 1 row changes nothing. rmRight and rmLeft do the same for columns.
    const Row rows[] = {
        {M::rmTop, 5, {0, 1, 2, 1, 0}},
        {M::rmTop, 4, {0, 1, 1, 0}},
        {M::rmBottom, 5, {4, 3, 2, 3, 4}},
        {M::rmBottom, 4, {3, 2, 2, 3}},
        {M::rmBottom, 1, {0}},
        {M::rmBottom, 2, {1, 1}},
        {M::rmTop, 2, {0, 0}},
        {M::rmRight, 5, {4, 3, 2, 3, 4}},
        {M::rmRight, 4, {3, 2, 2, 3}},
        {M::rmLeft, 5, {0, 1, 2, 1, 0}},
        {M::rmLeft, 4, {0, 1, 1, 0}},
        {M::rmRight, 1, {0}},
        {M::rmLeft, 2, {0, 0}},
    };
    for (const Row& r : rows) {
        // Row modes use a picture 3 wide with r.size rows, and column modes one r.size wide and 3
        // high, so the line table indexes the dimension that moves.
        const bool rowsMove = r.mode == M::rmTop || r.mode == M::rmBottom;
        const int w = rowsMove ? 3 : r.size, h = rowsMove ? r.size : 3;
        SCOPED_TRACE(testing::Message() << "mode " << int(r.mode) << " " << w << "x" << h);
        const QImage picture = indexImage(w, h);
        bool ok = false;
        const QImage out = run(
            picture, [&](TImageProcessor& p) { return Reflect(p, r.mode); }, &ok);
        ASSERT_TRUE(ok);
        ASSERT_EQ(out.size(), picture.size());
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                const int sx = rowsMove ? x : r.lines[size_t(x)];
                const int sy = rowsMove ? r.lines[size_t(y)] : y;
                ASSERT_EQ(at(out, x, y), at(picture, sx, sy)) << "at " << x << "," << y;
            }
    }
}

TEST(GeometryReflect, TopOfFiveRowsRewritesTheLowerThree)
{
    const QImage picture = indexImage(2, 5);
    TImageProcessor p;
    p.setPicture(picture);
    // Rows 4, 3, 2 are written in that order: progress (0, 1, 2) of 2.
    const std::vector<int> progress
        = progressOf(p, [](TImageProcessor& q) { return Reflect(q, TxReflectionMode::rmTop); });
    // Four reports: one for each row written, plus a final 100.
    EXPECT_EQ(progress, (std::vector<int> {0, 50, 100, 100}));
    const QImage out = result(p);
    EXPECT_EQ(at(out, 1, 4), at(picture, 1, 0));
    EXPECT_EQ(at(out, 1, 3), at(picture, 1, 1));
    // Row 2 is its own mirror and row 1 lies in the kept half, so both keep their source pixels.
    EXPECT_EQ(at(out, 1, 2), at(picture, 1, 2));
    EXPECT_EQ(at(out, 1, 1), at(picture, 1, 1));
}

TEST(GeometryReflect, UnknownModeChangesNothing)
{
    const QImage picture = indexImage(4, 3);
    bool ok = false;
    // Casts 4 to the mode type. The call still reports success, and the picture comes back
    // unchanged.
    EXPECT_EQ(run(
                  picture, [](TImageProcessor& p) { return Reflect(p, static_cast<TxReflectionMode>(4)); }, &ok),
        picture);
    EXPECT_TRUE(ok);
}

TEST(GeometryCrop, Rectangles)
{
    struct Row {
        const char* name;
        int l, t, r, b;
        bool ok;
        int x0, y0, w, h; // the part of the 6 x 5 source kept
    };
    // Corners are inclusive and may come in either order: 1..3 by 1..2 keeps 3 x 2. Parts outside
    // the 6 x 5 picture are clipped, so -3..10 by 2..99 keeps columns 0..5 and rows 2..4. A
    // rectangle wholly outside is refused, and the int32 extremes still clip to the picture.
    const Row rows[] = {
        {"Inside", 1, 1, 3, 2, true, 1, 1, 3, 2},
        {"CornersSwapped", 3, 2, 1, 1, true, 1, 1, 3, 2},
        {"OnePixel", 5, 4, 5, 4, true, 5, 4, 1, 1},
        {"Whole", 0, 0, 5, 4, true, 0, 0, 6, 5},
        {"PartlyOutside", -3, 2, 10, 99, true, 0, 2, 6, 3},
        {"Around", -100, -100, 100, 100, true, 0, 0, 6, 5},
        {"RightOfPicture", 6, 0, 9, 4, false, 0, 0, 0, 0},
        {"LeftOfPicture", -5, 0, -1, 4, false, 0, 0, 0, 0},
        {"BelowPicture", 0, 5, 5, 8, false, 0, 0, 0, 0},
        {"AbovePicture", 0, -8, 5, -1, false, 0, 0, 0, 0},
        {"ExtremeCorners", INT32_MIN, INT32_MIN, INT32_MIN, INT32_MAX, false, 0, 0, 0, 0},
        {"ExtremeAround", INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX, true, 0, 0, 6, 5},
    };
    const QImage picture = indexImage(6, 5);
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        TImageProcessor p;
        p.setPicture(picture);
        ASSERT_EQ(CropPicture(p, r.l, r.t, r.r, r.b), r.ok);
        const QImage out = result(p);
        // A refused crop leaves both the pixels and the reported size as they were.
        if (!r.ok) {
            EXPECT_EQ(p.Picture(), picture);
            EXPECT_EQ(p.GetPictureWidth(), 6);
            EXPECT_EQ(p.GetPictureHeight(), 5);
            continue;
        }
        ASSERT_EQ(out.size(), QSize(r.w, r.h));
        for (int y = 0; y < r.h; ++y)
            for (int x = 0; x < r.w; ++x)
                ASSERT_EQ(at(out, x, y), at(picture, x + r.x0, y + r.y0));
    }
}

TEST(GeometryAutoCrop, BoundingBoxOfTheOtherPixels)
{
    struct Row {
        const char* name;
        Rgb background; // the picture's colour, also the argument
        int tolerance;
        std::vector<std::pair<QPoint, Rgb>> marks;
        QRect kept;
    };
    const Rgb white {255, 255, 255};
    const Rgb grey {100, 100, 100};
    const Rgb black {0, 0, 0};
    // A pixel counts as background when each channel lies within tolerance percent of the
    // argument's channel; 100 at 10 percent allows 90..110. The kept rectangle is the bounding box
    // of all other pixels, and with none the picture is kept whole.
    const Row rows[] = {
        {"OneBlackPixel", white, 0, {{QPoint(4, 2), black}}, QRect(4, 2, 1, 1)},
        {"TwoPixels", white, 0, {{QPoint(1, 3), black}, {QPoint(5, 1), {255, 254, 255}}}, QRect(1, 1, 5, 3)},
        {"AllBackgroundKeptWhole", white, 0, {}, QRect(0, 0, 7, 5)},
        // 100 with 10 percent: 90..110 is background, 89 and 111 are not.
        {"InsideTolerance", grey, 10, {{QPoint(0, 0), {90, 110, 100}}, {QPoint(6, 4), {110, 90, 90}}},
            QRect(0, 0, 7, 5)},
        {"JustOutside", grey, 10, {{QPoint(2, 1), {89, 100, 100}}, {QPoint(3, 3), {100, 100, 111}}}, QRect(2, 1, 2, 3)},
        // A zero channel has no tolerance at all: 1 is not 0 at 99 percent.
        {"ZeroChannel", black, 99, {{QPoint(6, 0), {0, 1, 0}}}, QRect(6, 0, 1, 1)},
        {"CornerPixel", white, 0, {{QPoint(0, 0), black}}, QRect(0, 0, 1, 1)},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        // The marks override the background colour at their points.
        const QImage picture = makeImage(7, 5, [&](int x, int y) {
            for (const auto& m : r.marks)
                if (m.first == QPoint(x, y)) return m.second;
            return r.background;
        });
        TImageProcessor p;
        p.setPicture(picture);
        ASSERT_TRUE(AutoCrop(p, r.background.r, r.background.g, r.background.b, r.tolerance));
        const QImage out = result(p);
        // The expected result is the source's own sub-rectangle, so the kept pixels must be copied
        // unchanged.
        EXPECT_EQ(out, picture.copy(r.kept));
    }
}

TEST(GeometryAutoCrop, ReportsFifthsOfProgress)
{
    TImageProcessor p;
    // A 3 x 3 field of (9, 9, 9) with one black centre pixel, which the crop reduces to 1 x 1.
    p.setPicture(makeImage(3, 3, [](int x, int y) { return x == 1 && y == 1 ? Rgb {0, 0, 0} : Rgb {9, 9, 9}; }));
    const std::vector<int> progress = progressOf(p, [](TImageProcessor& q) { return AutoCrop(q, 9, 9, 9, 0); });
    // Five reports in steps of 20, with no 0 at the start, although the picture has only three
    // rows.
    EXPECT_EQ(progress, (std::vector<int> {20, 40, 60, 80, 100}));
    EXPECT_EQ(p.Picture().size(), QSize(1, 1));
}
