// Layout and image-box arithmetic of the thumbnail pane, against hand-computed numbers.
#include "pane/clip_geometry.h"

#include <gtest/gtest.h>

using tessaro::imageBox;
using tessaro::imageTarget;
using tessaro::layoutPane;

// The column count is the client width divided by 104, rounded down: 208 gives 2 and 207 gives 1.
// The height is 4 + 104 per row, so five cells in two columns need three rows, 316. An empty pane
// still keeps one row.
TEST(PaneLayout, GridColumnsAndVirtualHeight)
{
    struct Row {
        const char* name;
        int clientWidth;
        int count;
        int columns;
        int virtualHeight; // 0: empty rectangle
    };
    // Cells of 100 x 100 with a gap of 4: a column needs 104 pixels.
    const Row rows[] = {
        {"FiveIn210", 210, 5, 2, 4 + 104 * 3},
        {"FiveIn208", 208, 5, 2, 4 + 104 * 3},
        {"FiveIn207", 207, 5, 1, 4 + 104 * 5},
        {"FourIn210", 210, 4, 2, 4 + 104 * 2},
        {"OneIn104", 104, 1, 1, 4 + 104},
        {"NarrowerThanCell", 103, 5, 0, 0},
        {"EmptyPaneKeepsOneRow", 210, 0, 2, 4 + 104},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        const auto layout = layoutPane(QSize(r.clientWidth, 400), QSize(100, 100), r.count, false);
        EXPECT_EQ(layout.columns, r.columns);
        if (r.virtualHeight == 0) {
            EXPECT_TRUE(layout.virtualRect.isEmpty());
        } else {
            EXPECT_EQ(layout.virtualRect, QRect(0, 0, r.clientWidth, r.virtualHeight));
        }
    }
}

// The origin is 4 + 104 × column across and 4 + 104 × row down; index 4 is column 0, row 2, which
// gives (4, 212).
TEST(PaneLayout, GridCellOrigins)
{
    const auto layout = layoutPane(QSize(210, 400), QSize(100, 100), 5, false);
    const QPoint expected[] = {{4, 4}, {108, 4}, {4, 108}, {108, 108}, {4, 212}};
    for (int i = 0; i < 5; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(layout.cellOrigin(i), expected[i]);
    }
}

// In row mode the cells touch side by side at x = 100 × i, 4 pixels down. The virtual width is the
// cells' total, 500, unless the client is wider, and a client narrower than one cell gives no
// columns.
TEST(PaneLayout, RowTouchingCellsFourPixelsDown)
{
    const auto layout = layoutPane(QSize(250, 150), QSize(100, 120), 5, true);
    ASSERT_GT(layout.columns, 0);
    EXPECT_EQ(layout.virtualRect.width(), 500);
    for (int i = 0; i < 5; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(layout.cellOrigin(i), QPoint(100 * i, 4));
    }
    // Fewer cells than the client holds: the virtual width is the client's.
    EXPECT_EQ(layoutPane(QSize(250, 150), QSize(100, 120), 1, true).virtualRect.width(), 250);
    EXPECT_EQ(layoutPane(QSize(103, 150), QSize(100, 120), 5, true).columns, 0);
}

// Each margin is taken off only if the box keeps at least one row. A top of 100 would leave
// nothing and is ignored, while 99 leaves row 106. With a top of 10 applied, a bottom of 90 would
// empty the box and is dropped.
TEST(ImageBox, MarginsOnlyWhenTheyStayInside)
{
    struct Row {
        const char* name;
        int top, bottom;
        QRect box;
    };
    // Cell 100 x 120: the box starts at (14, 7) sized 70 x 100 (rows 7..106).
    const Row rows[] = {
        {"NoMargins", 0, 0, QRect(14, 7, 70, 100)},
        {"Top10", 10, 0, QRect(14, 17, 70, 90)},
        {"Bottom20", 0, 20, QRect(14, 7, 70, 80)},
        {"Both", 10, 20, QRect(14, 17, 70, 70)},
        {"TopToTheEdge", 100, 0, QRect(14, 7, 70, 100)},
        {"TopJustInside", 99, 0, QRect(14, 106, 70, 1)},
        {"BottomPastTop", 10, 90, QRect(14, 17, 70, 90)},
        {"NegativeIgnored", -5, -5, QRect(14, 7, 70, 100)},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        EXPECT_EQ(imageBox(QSize(100, 120), r.top, r.bottom), r.box);
    }
}

// Only a source smaller than the box in both directions keeps its size; one exactly as wide as the
// box is fitted. Worked through: 500 × 300 scales by 70/500 to 70 × 42 and is centred at y = (80 −
// 42) / 2 = 19.
TEST(ImageTarget, SmallImagesKeepTheirSizeLargeOnesFit)
{
    struct Row {
        const char* name;
        QSize source;
        QRect target; // relative to a 70 x 80 box at the origin
    };
    const Row rows[] = {
        {"SmallCentred", {50, 30}, QRect(10, 25, 50, 30)},
        {"WideFitted", {500, 300}, QRect(0, 19, 70, 42)},
        {"TallFitted", {300, 600}, QRect(15, 0, 40, 80)},
        {"ExactlyBoxWidthIsFitted", {70, 35}, QRect(0, 22, 70, 35)},
        {"SquareFitted", {200, 200}, QRect(0, 5, 70, 70)},
        {"OnePixel", {1, 1}, QRect(35, 40, 1, 1)},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        EXPECT_EQ(imageTarget(QRect(0, 0, 70, 80), r.source), r.target);
    }
    EXPECT_TRUE(imageTarget(QRect(0, 0, 70, 80), QSize(0, 0)).isEmpty());
    // The box's position carries over.
    EXPECT_EQ(imageTarget(QRect(14, 7, 70, 80), QSize(500, 300)), QRect(14, 26, 70, 42));
}
