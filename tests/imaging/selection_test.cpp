// The selection: geometric fills, intensity ranges, both magic wands, reports and the paint members.
#include "engine/image_processor.h"
#include "imaging_test_util.h"

#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <random>

using namespace mirovex;
using imagingtest::at;
using imagingtest::Rgb;

namespace {

// Lists the coordinates of every nonzero cell, row by row, using the selection grid's own width
// and height, so it sees the grid the engine last loaded rather than the picture set on it.
std::vector<std::pair<int, int>> selectedCells(const TImageProcessor& p)
{
    std::vector<std::pair<int, int>> cells;
    for (int y = 0; y < p.selection().height(); ++y)
        for (int x = 0; x < p.selection().width(); ++x)
            if (p.selection().SelectionGetCell(x, y)) cells.emplace_back(x, y);
    return cells;
}

} // namespace

TEST(ImagingSelection, Rectangles)
{
    // Each row gives the corners passed to SelectRectangle, the expected cell count and the
    // expected bounding box. "reversed" shows swapped corners are reordered: 2..5 in both
    // directions is 4 x 4 = 16 cells. "overBottomRight" is clipped to the default 80 x 60 grid,
    // leaving 78..79 by 58..59, which is 4 cells.
    const struct {
        const char* name;
        int l, t, r, b;
        int count;
        int minX, minY, maxX, maxY;
    } rows[] = {
        {"reversed", 5, 5, 2, 2, 16, 2, 2, 5, 5},
        {"overTopLeft", -3, -3, 1, 1, 4, 0, 0, 1, 1},
        {"overBottomRight", 78, 58, 200, 200, 4, 78, 58, 79, 59},
        {"singleCell", 7, 9, 7, 9, 1, 7, 9, 7, 9},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        // A fresh engine for each row, so the count and bounding box see only this row's
        // rectangle.
        TImageProcessor p;
        EXPECT_EQ(p.SelectRectangle(r.l, r.t, r.r, r.b), r.count);
        EXPECT_EQ(p.SelectionCount(), r.count);
        for (const auto& [x, y] : selectedCells(p)) {
            EXPECT_GE(x, r.minX);
            EXPECT_LE(x, r.maxX);
            EXPECT_GE(y, r.minY);
            EXPECT_LE(y, r.maxY);
        }
        // The bounding box comes back as minX, minY, maxX, maxY joined by the given separator, and
        // must equal the limits checked cell by cell above.
        EXPECT_EQ(p.GetSelectionBoundingRectangle(","),
            std::to_string(r.minX) + "," + std::to_string(r.minY) + "," + std::to_string(r.maxX) + ","
                + std::to_string(r.maxY));
    }
    TImageProcessor p;
    EXPECT_EQ(p.SelectRectangle(100, 100, 120, 120), 0); // wholly outside
    // Cells already selected count again.
    EXPECT_EQ(p.SelectRectangle(0, 0, 1, 0), 2);
    EXPECT_EQ(p.SelectRectangle(0, 0, 1, 0), 2);
    EXPECT_EQ(p.SelectionCount(), 2);
}

TEST(ImagingSelection, Ellipses)
{
    TImageProcessor p;
    // Centre (2, 2), radii 2: the lattice points with (x-2)^2 + (y-2)^2 <= 4 are 13.
    EXPECT_EQ(p.SelectEllipse(4, 4, 0, 0), 13);
    EXPECT_TRUE(p.SelectionPresent(2, 0));
    EXPECT_FALSE(p.SelectionPresent(0, 0));
    // A flat rectangle selects no cell outside itself.
    const struct {
        int l, t, r, b;
        int count;
    } flat[] = {{5, 2, 5, 8, 7}, {3, 10, 9, 10, 7}, {6, 6, 6, 6, 1}};
    for (const auto& f : flat) {
        SCOPED_TRACE(testing::Message() << f.l << "," << f.t << "," << f.r << "," << f.b);
        TImageProcessor q;
        EXPECT_EQ(q.SelectEllipse(f.l, f.t, f.r, f.b), f.count);
        for (const auto& [x, y] : selectedCells(q)) {
            EXPECT_TRUE(x >= f.l && x <= f.r && y >= f.t && y <= f.b) << x << "," << y;
        }
    }
}

TEST(ImagingSelection, Polygons)
{
    TImageProcessor p;
    const struct {
        const char* csv;
        int count;
    } invalid[] = {
        {"0,0,40,0", -1}, {"1,2,3", -1}, {"0,0,40,0,x,40", -1}, {"0,0,40,0,0,", -1}, {"", -1},
        {"0,0,40,0,7", -1}, // five numbers: two points and an unpaired one
    };
    // Fewer than three points, an odd number of values, a non-numeric or empty field and the empty
    // string all return -1, and none of them leaves a cell selected.
    for (const auto& r : invalid)
        EXPECT_EQ(p.SelectPolygon(r.csv), r.count) << r.csv;
    EXPECT_EQ(p.SelectionCount(), 0);

    // Spaces after the commas are accepted; the triangle's corners are (0, 0), (40, 0) and (0,
    // 40).
    const int32_t count = p.SelectPolygon("0,0, 40,0, 0,40");
    ASSERT_GT(count, 0);
    EXPECT_EQ(p.SelectionCount(), count);
    // Every 0 was clamped to 1: nothing in column 0 or row 0.
    for (const auto& [x, y] : selectedCells(p)) {
        EXPECT_GE(x, 1);
        EXPECT_GE(y, 1);
        // The hypotenuse is x + y = 40; one cell of slack beyond it is allowed.
        EXPECT_LE(x + y, 41);
    }
    // (10, 10) has x + y = 20, inside the triangle; (30, 30) has 60, outside.
    EXPECT_TRUE(p.SelectionPresent(10, 10));
    EXPECT_FALSE(p.SelectionPresent(30, 30));

    // On grids one cell wide or high the clamps must still land inside the grid.
    const struct {
        int w, h;
    } tiny[] = {{1, 5}, {5, 1}, {1, 1}, {2, 2}};
    for (const auto& t : tiny) {
        SCOPED_TRACE(testing::Message() << t.w << "x" << t.h);
        TImageProcessor q;
        q.setPicture(imagingtest::solidImage32(t.w, t.h, {1, 1, 1}));
        // The square runs past every side of the tiny grid, so only the bounds of the count are
        // checked: between 0 and the cell total, and equal to SelectionCount.
        const int32_t n = q.SelectPolygon("0,0,9,0,9,9,0,9");
        EXPECT_GE(n, 0);
        EXPECT_LE(n, t.w * t.h);
        EXPECT_EQ(q.SelectionCount(), n);
    }
}

TEST(ImagingSelection, SelectAllCountsThePictureSize)
{
    // A fresh engine has the default 80 x 60 grid, hence 4800.
    TImageProcessor fresh;
    ASSERT_TRUE(fresh.SelectAll());
    EXPECT_EQ(fresh.SelectionCount(), 4800);
    TImageProcessor p;
    p.setPicture(imagingtest::solidImage32(100, 50, {0, 0, 0}));
    // SelectAll loads the 100 x 50 picture first, hence 5000; two inversions return to the full
    // count.
    ASSERT_TRUE(p.SelectAll());
    EXPECT_EQ(p.SelectionCount(), 5000);
    ASSERT_TRUE(p.SelectionInvert());
    EXPECT_EQ(p.SelectionCount(), 0);
    ASSERT_TRUE(p.SelectionInvert());
    EXPECT_EQ(p.SelectionCount(), 5000);
    ASSERT_TRUE(p.SelectNone());
    EXPECT_EQ(p.SelectionCount(), 0);
}

TEST(ImagingSelection, PixelsAndBoundingRectangle)
{
    TImageProcessor p;
    // With nothing selected the bounding box reads as all zeros.
    EXPECT_EQ(p.GetSelectionBoundingRectangle(","), "0,0,0,0");
    const struct {
        int x, y;
        bool ok;
    } pixels[] = {{-1, 0, false}, {80, 0, false}, {0, 60, false}, {79, 59, true}};
    for (const auto& c : pixels) {
        SCOPED_TRACE(testing::Message() << c.x << "," << c.y);
        EXPECT_EQ(p.SelectPixel(c.x, c.y, true), c.ok);
        EXPECT_EQ(p.SelectionPresent(c.x, c.y), c.ok);
    }
    EXPECT_EQ(p.GetSelectionBoundingRectangle(" "), "79 59 79 59");
    ASSERT_TRUE(p.SelectPixel(3, 4, true));
    EXPECT_EQ(p.GetSelectionBoundingRectangle(";"), "3;4;79;59");
    // Clearing the corner shrinks the box to the one remaining cell.
    ASSERT_TRUE(p.SelectPixel(79, 59, false));
    EXPECT_FALSE(p.SelectionPresent(79, 59));
    EXPECT_EQ(p.GetSelectionBoundingRectangle(","), "3,4,3,4");
}

TEST(ImagingSelection, IntensityRange)
{
    // In the greys every channel equals the luminance; pure red weighs 76.
    QImage image(4, 1, QImage::Format_RGB32);
    image.setPixel(0, 0, qRgb(0, 0, 0));
    image.setPixel(1, 0, qRgb(100, 100, 100));
    image.setPixel(2, 0, qRgb(255, 0, 0)); // luminance 76
    image.setPixel(3, 0, qRgb(255, 255, 255));
    // With a fresh engine per row: 76..100 takes red and grey 100; 77..100 only the grey; 200..100
    // clamps the lower end to 100, again only the grey; -5..999 clamps to 0..255 and takes all
    // four; 1..75 lies between black and red and takes none.
    const struct {
        int lower, upper, count;
    } rows[] = {
        {0, 255, 4},
        {76, 100, 2},
        {77, 100, 1},
        {200, 100, 1} /* lower clamped to 100 */,
        {-5, 999, 4},
        {1, 75, 0},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(testing::Message() << r.lower << ".." << r.upper);
        TImageProcessor p;
        p.setPicture(image);
        EXPECT_EQ(p.SelectIntensityRange(r.lower, r.upper), r.count);
        EXPECT_EQ(p.SelectionCount(), r.count);
    }
}

TEST(ImagingSelection, LocalWandEdgeCases)
{
    TImageProcessor p;
    p.setPicture(imagingtest::solidImage32(10, 10, {40, 80, 120}));
    // On a 10 x 10 picture of one colour, a start on the border selects only itself.
    EXPECT_EQ(p.SelectUsingLocalMagicWand(0, 5, 0, TxMagicWandMode::mwRGB), 1); // border: that pixel only
    EXPECT_EQ(p.SelectionCount(), 1);
    ASSERT_TRUE(p.SelectNone());
    // From inside, the fill reaches columns and rows 1..8 only (8 x 8 = 64) and never the border.
    // The return is one more than the cells selected, as in the randomised comparison below.
    EXPECT_EQ(p.SelectUsingLocalMagicWand(4, 4, 0, TxMagicWandMode::mwRGB), 65);
    EXPECT_EQ(p.SelectionCount(), 64);
    EXPECT_EQ(p.GetSelectionBoundingRectangle(","), "1,1,8,8");
    // A start outside the picture (x = 10 on a 10-wide grid, or y = -1) returns -1.
    EXPECT_EQ(p.SelectUsingLocalMagicWand(10, 4, 0, TxMagicWandMode::mwRGB), -1);
    EXPECT_EQ(p.SelectUsingGlobalMagicWand(4, -1, 0, TxMagicWandMode::mwRGB), -1);
    // An unknown mode lets every pixel match for the local wand and none for the global one.
    ASSERT_TRUE(p.SelectNone());
    EXPECT_EQ(p.SelectUsingLocalMagicWand(4, 4, 0, TxMagicWandMode(9)), 65);
    ASSERT_TRUE(p.SelectNone());
    // By the same plus-one rule, 1 from the global wand means no cell was selected.
    EXPECT_EQ(p.SelectUsingGlobalMagicWand(4, 4, 0, TxMagicWandMode(9)), 1);
}

TEST(ImagingSelection, WandsAgreeWithAPlainFloodFill)
{
    // A fixed seed, so every round is reproducible.
    std::mt19937 rng(1234);
    const TxMagicWandMode modes[] = {TxMagicWandMode::mwRGB, TxMagicWandMode::mwWeightedIntensity,
        TxMagicWandMode::mwIntensity, TxMagicWandMode::mwHue};
    for (int round = 0; round < 24; ++round) {
        // Widths 3..20 and heights 3..16 always leave at least one interior cell.
        const int w = 3 + int(rng() % 18), h = 3 + int(rng() % 14);
        // Two colours far apart in every measure the wands use.
        std::vector<uint8_t> mask(size_t(w) * h);
        QImage image(w, h, QImage::Format_RGB32);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                // About 55 % of the cells get the first colour, so both colours form ragged
                // regions.
                mask[size_t(y) * w + x] = rng() % 100 < 55;
                image.setPixel(x, y, mask[size_t(y) * w + x] ? qRgb(200, 60, 30) : qRgb(20, 90, 240));
            }
        // The start is drawn from the interior, 1..w-2 by 1..h-2, since a border start selects
        // only itself.
        const int sx = 1 + int(rng() % (w - 2)), sy = 1 + int(rng() % (h - 2));
        // round % 4 cycles through the four modes, six rounds each.
        const TxMagicWandMode mode = modes[round % 4];
        SCOPED_TRACE(testing::Message() << "round " << round << " " << w << "x" << h << " start " << sx << "," << sy);
        const uint8_t colour = mask[size_t(sy) * w + sx];

        // Oracle: breadth-first fill over 4-neighbours, never onto the border.
        std::vector<uint8_t> seen(mask.size(), 0);
        std::deque<std::pair<int, int>> queue {{sx, sy}};
        seen[size_t(sy) * w + sx] = 1;
        int region = 0;
        while (!queue.empty()) {
            const auto [x, y] = queue.front();
            queue.pop_front();
            // Cells are counted as they leave the queue, so region ends as the size of the filled
            // area, start included.
            ++region;
            const int nx[4] = {x + 1, x - 1, x, x}, ny[4] = {y, y, y - 1, y + 1};
            for (int k = 0; k < 4; ++k) {
                // Border cells are skipped, matching the local wand's behaviour in
                // LocalWandEdgeCases.
                if (nx[k] < 1 || ny[k] < 1 || nx[k] > w - 2 || ny[k] > h - 2) continue;
                const size_t i = size_t(ny[k]) * w + nx[k];
                if (seen[i] || mask[i] != colour) continue;
                seen[i] = 1;
                queue.emplace_back(nx[k], ny[k]);
            }
        }
        TImageProcessor local;
        local.setPicture(image);
        // With tolerance 5 and colours this far apart only exact matches join, so the wand must
        // return the region size plus one.
        EXPECT_EQ(local.SelectUsingLocalMagicWand(sx, sy, 5, mode), region + 1);
        // Compared cell by cell; ASSERT stops at the first mismatch, so one bad round does not
        // flood the output.
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                ASSERT_EQ(local.selection().SelectionGetCell(x, y) != 0, seen[size_t(y) * w + x] != 0) << x << "," << y;

        // The global wand takes every pixel of the start colour anywhere, border included, with no
        // need for a connected path.
        int sameColour = 0;
        for (uint8_t m : mask)
            sameColour += m == colour;
        TImageProcessor global;
        global.setPicture(image);
        EXPECT_EQ(global.SelectUsingGlobalMagicWand(sx, sy, 5, mode), sameColour + 1);
        EXPECT_EQ(global.SelectionCount(), sameColour);
    }
}

TEST(ImagingSelection, WandTolerance)
{
    // Greys 100, 104, 110 and 240 in a row, black around: 5 % tolerance on 100 accepts 95..105.
    QImage image(5, 3, QImage::Format_RGB32);
    image.fill(qRgb(0, 0, 0));
    image.setPixel(4, 1, qRgb(240, 240, 240));
    image.setPixel(1, 1, qRgb(100, 100, 100));
    image.setPixel(2, 1, qRgb(104, 104, 104));
    image.setPixel(3, 1, qRgb(110, 110, 110));
    const struct {
        TxMagicWandMode mode;
        int tolerance;
        int expected;
    } rows[] = {
        {TxMagicWandMode::mwRGB, 5, 3},
        {TxMagicWandMode::mwRGB, 0, 2},
        {TxMagicWandMode::mwRGB, 10, 4},
        {TxMagicWandMode::mwIntensity, 5,
            3}, // 150 % is clamped to 99 %: 0.01 x 100 in single precision truncates to 0 and 1.99 x 100 to
        // 198, so the blacks match and 240 does not.
        {TxMagicWandMode::mwWeightedIntensity, 150, 15},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(testing::Message() << int(r.mode) << " " << r.tolerance);
        TImageProcessor p;
        p.setPicture(image);
        // Expected values are cells selected plus one: RGB at 5 takes 100 and 104 (3), at 0 takes
        // 100 alone (2), at 10 takes 100, 104 and 110 (4). Weighted intensity at 150 takes those
        // three plus the 11 blacks (15).
        EXPECT_EQ(p.SelectUsingGlobalMagicWand(1, 1, r.tolerance, r.mode), r.expected);
    }
}

TEST(ImagingSelection, MasksAndShowHide)
{
    TImageProcessor p;
    const QImage in = imagingtest::patternImage(6, 4);
    p.setPicture(in);
    // Selects the 2 x 2 block from (1, 1) to (2, 2).
    ASSERT_EQ(p.SelectRectangle(1, 1, 2, 2), 4);
    // Channel values are clamped to 0..255, so the selected pixels become (255, 0, 128) while
    // unselected ones keep the input.
    ASSERT_TRUE(p.MaskSelected(300, -1, 128));
    EXPECT_EQ(at(p.Picture(), 1, 1), (Rgb {255, 0, 128}));
    EXPECT_EQ(at(p.Picture(), 0, 0), at(in, 0, 0));
    // The second mask paints only the unselected pixels; (2, 2) keeps the first mask's colour.
    ASSERT_TRUE(p.MaskNotSelected(1, 2, 3));
    EXPECT_EQ(at(p.Picture(), 0, 0), (Rgb {1, 2, 3}));
    EXPECT_EQ(at(p.Picture(), 2, 2), (Rgb {255, 0, 128}));

    // Fully selected: no outline, the picture stays as it was.
    TImageProcessor q;
    q.setPicture(in);
    ASSERT_TRUE(q.SelectAll());
    // Pixels on the picture's edge count as interior too, so the edge alone draws no outline.
    ASSERT_TRUE(q.SelectionShowHide(false));
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 6; ++x)
            ASSERT_EQ(at(q.Picture(), x, y), at(in, x, y));
    // Solid inverts every selected pixel; twice restores.
    ASSERT_TRUE(q.SelectionShowHide(true));
    // (3, 2) is one arbitrary pixel of the pattern.
    const Rgb first = at(in, 3, 2);
    EXPECT_EQ(at(q.Picture(), 3, 2), (Rgb {255 - first.r, 255 - first.g, 255 - first.b}));
    ASSERT_TRUE(q.SelectionShowHide(true));
    EXPECT_EQ(at(q.Picture(), 3, 2), first);

    // A 3 x 3 block: the eight outer cells are the outline, the centre is not.
    TImageProcessor r;
    r.setPicture(imagingtest::solidImage32(5, 5, {0, 0, 0}));
    ASSERT_EQ(r.SelectRectangle(1, 1, 3, 3), 9);
    ASSERT_TRUE(r.SelectionShowHide(false));
    // The outline pixel turns from black to white, while the centre and the unselected surround
    // stay black.
    EXPECT_EQ(at(r.Picture(), 1, 1), (Rgb {255, 255, 255}));
    EXPECT_EQ(at(r.Picture(), 2, 2), (Rgb {0, 0, 0}));
    EXPECT_EQ(at(r.Picture(), 0, 0), (Rgb {0, 0, 0}));
}

TEST(ImagingSelection, ProgressOnlyFromTheMembersThatReportIt)
{
    // A 4 x 3 picture: members with per-row progress report 0, 33, 66 and then 100.
    const std::vector<int32_t> perRow {0, 33, 66, 100};
    // On the 4 x 3 picture: intensity 0..255 selects all 12 cells. The global wand matches all 12
    // of the one colour and returns 13. The local wand from (1, 1) reaches only the interior cells
    // (1, 1) and (2, 1) and returns 3. The mask reports per row even with nothing selected.
    const struct {
        const char* name;
        std::function<void(TImageProcessor&)> run;
        std::vector<int32_t> expected;
    } rows[] = {
        {"intensityRange", [](TImageProcessor& p) { EXPECT_EQ(p.SelectIntensityRange(0, 255), 12); }, {}},
        {"globalWand",
            [](TImageProcessor& p) { EXPECT_EQ(p.SelectUsingGlobalMagicWand(1, 1, 0, TxMagicWandMode::mwRGB), 13); },
            perRow},
        {"localWand",
            [](TImageProcessor& p) { EXPECT_EQ(p.SelectUsingLocalMagicWand(1, 1, 0, TxMagicWandMode::mwRGB), 3); },
            perRow},
        {"maskSelected", [](TImageProcessor& p) { EXPECT_TRUE(p.MaskSelected(1, 2, 3)); }, perRow},
        {"showHide", [](TImageProcessor& p) { EXPECT_TRUE(p.SelectionShowHide(true)); }, {}},
        {"rectangle", [](TImageProcessor& p) { EXPECT_EQ(p.SelectRectangle(0, 0, 1, 1), 4); }, {}},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        TImageProcessor p;
        p.setPicture(imagingtest::solidImage32(4, 3, {10, 20, 30}));
        std::vector<int32_t> seen;
        // The captureless lambda converts to a plain function pointer; its void* context is the
        // address of seen, handed back on each report.
        p.setOnProgress(
            [](void* context, int32_t progress) { static_cast<std::vector<int32_t>*>(context)->push_back(progress); },
            &seen);
        r.run(p);
        EXPECT_EQ(seen, r.expected);
    }
}
