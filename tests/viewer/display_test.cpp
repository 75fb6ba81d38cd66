// Display logic: property notifications, placement by Align, zooms, scroll requests, wheel,
// panning, the rubber band and its read-outs, the scroll members.
#include "viewer_fixture.h"

#include <gtest/gtest.h>

using lumivane::MouseFlags;
using lumivane::ScrollBar;
using lumivane::ScrollCode;
using lumivane::ViewerModel;
using namespace viewertest;

namespace {

// Returns mouse flags with the left button held on top of the defaults. mouseMove pans or draws
// only with this flag set.
MouseFlags leftHeld()
{
    MouseFlags f;
    f.left = true;
    return f;
}

// Presses, drags and releases the left button in the model.
void drag(ViewerModel& m, QPoint from, QPoint to)
{
    // Sends a press, a move to the integer midpoint, a move to the end and a release. For example,
    // (10,10) to (50,40) passes through (30,25), and both moves carry the left-button flag.
    m.leftButtonDown(from);
    m.mouseMove((from + to) / 2, leftHeld());
    m.mouseMove(to, leftHeld());
    m.leftButtonUp(to);
}

} // namespace

// Turning either mode on switches the other off, while turning one off leaves the other as it was.
// For example, setting SelectionMode true from (false, true) gives (true, false).
TEST(Properties, ModeNotifications)
{
    struct Row {
        const char* name;
        bool selection, movement; // before
        bool setSelection; // which property is set
        bool value;
        bool selectionAfter, movementAfter;
    };
    const Row rows[] = {
        {"SelectionOnTurnsMovementOff", false, true, true, true, true, false},
        {"MovementOnTurnsSelectionOff", true, false, false, true, false, true},
        {"SelectionOffLeavesMovementOff", true, false, true, false, false, false},
        {"MovementOffLeavesSelectionOff", false, true, false, false, false, false},
        {"BothOffStayOff", false, false, true, false, false, false},
        {"MovementOnAgain", false, true, false, true, false, true},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        ViewerModel m;
        // The starting state is written straight into properties(), so the setters' coupling is
        // not applied here.
        m.properties().selectionMode = r.selection;
        m.properties().movementMode = r.movement;
        if (r.setSelection)
            m.setSelectionMode(r.value);
        else
            m.setMovementMode(r.value);
        EXPECT_EQ(m.properties().selectionMode, r.selectionAfter);
        EXPECT_EQ(m.properties().movementMode, r.movementAfter);
    }
}

// A visible band is dropped only by turning selection off or movement on; mode changes that turn a
// mode off or leave it on, zooms and loads keep it.
TEST(Properties, ModeChangesDropAVisibleSelection)
{
    struct Row {
        const char* name;
        std::function<void(ViewerModel&)> change;
        bool visibleAfter;
    };
    const Row rows[] = {
        {"SelectionOff", [](ViewerModel& m) { m.setSelectionMode(false); }, false},
        {"MovementOn", [](ViewerModel& m) { m.setMovementMode(true); }, false},
        {"MovementOffKeepsIt", [](ViewerModel& m) { m.setMovementMode(false); }, true},
        {"SelectionOnAgainKeepsIt", [](ViewerModel& m) { m.setSelectionMode(true); }, true},
        {"ZoomKeepsIt", [](ViewerModel& m) { m.zoomByOriginal(); }, true},
        {"LoadKeepsIt", [](ViewerModel& m) { m.loadImage(pngFile(20, 20, "s.png")); }, true},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        ViewerModel m;
        prepare(m);
        m.loadImage(pngFile(100, 80, "sel.png"));
        paint(m);
        m.setSelectionMode(true);
        // This drag draws a band, so each row starts with a visible selection.
        drag(m, {10, 10}, {50, 40});
        ASSERT_TRUE(m.selectionVisible());
        r.change(m);
        EXPECT_EQ(m.selectionVisible(), r.visibleAfter);
    }
}

TEST(Properties, VfpAlignCopiesIntoAlignAndPlacesAtOnce)
{
    ViewerModel m;
    prepare(m);
    m.loadImage(pngFile(80, 60, "v.png"));
    paint(m);
    // The value is copied into Align and placement happens at once. With align 4, an 80x60 image
    // in the 200x150 client is centred at ((200-80)/2, (150-60)/2) = (60, 45).
    m.setVfpAlign(4);
    EXPECT_EQ(m.properties().align, 4);
    EXPECT_EQ(m.origin(), QPoint(60, 45)); // placed without waiting for a paint
    m.moveTo(3, 4);
    // The value 9 is stored in Align, but neither this call nor the next paint moves the image
    // from the (3, 4) set by moveTo.
    m.setVfpAlign(9); // outside 0 to 7: the image stays where it is
    EXPECT_EQ(m.properties().align, 9);
    EXPECT_EQ(m.origin(), QPoint(3, 4));
    paint(m);
    EXPECT_EQ(m.origin(), QPoint(3, 4));
}

TEST(Properties, FileNameLoadsAtOnce)
{
    ViewerModel m;
    prepare(m);
    m.setFileName(pngFile(33, 22, "f.png"));
    EXPECT_EQ(m.getWidth(), 33);
    // Empty text keeps the loaded image while the FileName property itself becomes empty.
    m.setFileName(QString());
    EXPECT_EQ(m.getWidth(), 33); // empty text: the image stays
    EXPECT_EQ(m.properties().fileName, QString());
    m.loadImage(pngFile(5, 6, "g.png"));
    EXPECT_EQ(m.properties().fileName, QString()); // a load does not change FileName
}

// Holds the expected origins for a small and a large image under one Align value, plus the large
// image's bar positions afterwards.
struct AlignCase {
    int align;
    QPoint smallOrigin; // 80 x 60 image in a 200 x 150 client
    QPoint largeOrigin; // 500 x 400 image
    int largeH; // horizontal bar position afterwards
    int largeV;
};

class Placement : public testing::TestWithParam<AlignCase> { };

TEST_P(Placement, ByAlign)
{
    const AlignCase& c = GetParam();
    {
        ViewerModel m;
        prepare(m);
        m.properties().align = int16_t(c.align);
        m.loadImage(pngFile(80, 60, "small.png"));
        paint(m);
        EXPECT_EQ(m.origin(), c.smallOrigin);
        // The small image fits, so the bars have no range and both positions read 0.
        EXPECT_EQ(m.getHorzScrollBarPos(), 0); // no range: every position is 0
        EXPECT_EQ(m.getVertScrollBarPos(), 0);
        EXPECT_FALSE(m.horizontalBar().visible);
    }
    {
        ViewerModel m;
        prepare(m);
        m.properties().align = int16_t(c.align);
        m.loadImage(pngFile(500, 400, "large.png"));
        paint(m);
        EXPECT_EQ(m.origin(), c.largeOrigin);
        EXPECT_TRUE(m.horizontalBar().visible);
        EXPECT_TRUE(m.verticalBar().visible);
        // Bars: 0 to 500 with a page of 200 ends at 301; 0 to 400 with 150 at 251.
        EXPECT_EQ(m.horizontalBar().pos, c.largeH);
        EXPECT_EQ(m.verticalBar().pos, c.largeV);
    }
}

// The client is 200x150. Aligns 0 to 2 place at the top-left. Align 3 puts the small image at x
// 200-80=120 and the large at 200-500=-300. Align 4 centres: (200-500)/2=-150 and
// (150-400)/2=-125. Aligns 5 and 6 put it at the bottom: 150-60=90 and 150-400=-250. Align 7
// combines right and bottom. For the large image the expected bar positions are 301 and 251 where
// the table's comment puts the bar ends, and 150 and 125 when centred.
const AlignCase kAlignCases[] = {
    {0, {0, 0}, {0, 0}, 0, 0},
    {1, {0, 0}, {0, 0}, 0, 0},
    {2, {0, 0}, {0, 0}, 0, 0},
    {3, {120, 0}, {-300, 0}, 301, 0},
    {4, {60, 45}, {-150, -125}, 150, 125},
    {5, {0, 90}, {0, -250}, 0, 251},
    {6, {0, 90}, {0, -250}, 0, 251},
    {7, {120, 90}, {-300, -250}, 150, 251},
};

// Names each instance after its Align value, Align0 to Align7.
INSTANTIATE_TEST_SUITE_P(Aligns, Placement, testing::ValuesIn(kAlignCases),
    [](const auto& info) { return "Align" + std::to_string(info.param.align); });

// After shiftX, paint stops placing the image by Align. Calling setAlign turns placement back on,
// so the next paint centres it again at (60, 45).
TEST(Placement, LayoutWaitsForAMoveToStop)
{
    ViewerModel m;
    prepare(m);
    m.properties().align = 4;
    m.loadImage(pngFile(80, 60, "c.png"));
    paint(m);
    EXPECT_EQ(m.origin(), QPoint(60, 45));
    m.shiftX(5);
    paint(m);
    EXPECT_EQ(m.origin(), QPoint(65, 45)); // shifted: the next paint does not place again
    m.setAlign(4);
    paint(m);
    EXPECT_EQ(m.origin(), QPoint(60, 45));
}

// Holds one zoom member call, its starting image size and ZoomValue, and the displayed size,
// read-out factor and layout flag expected afterwards.
struct ZoomCase {
    const char* name;
    int w, h; // image
    double zoomValue;
    std::function<void(ViewerModel&)> member;
    int shownW, shownH; // displayed size afterwards
    double scale; // the factor the read-outs use
    bool changed; // false: the member did nothing at all
};

class Zooms : public testing::TestWithParam<ZoomCase> { };

TEST_P(Zooms, DisplayedSizeAndScale)
{
    const ZoomCase& c = GetParam();
    ViewerModel m;
    prepare(m);
    m.loadImage(pngFile(c.w, c.h, "z.png"));
    paint(m);
    // moveTo switches layout off, so layoutPending afterwards shows only whether the zoom member
    // turned it back on.
    m.moveTo(5, 5); // layout off, so "changed" shows in the flag
    m.properties().zoomValue = c.zoomValue;
    c.member(m);
    EXPECT_EQ(m.displayedWidth(), c.shownW);
    EXPECT_EQ(m.displayedHeight(), c.shownH);
    // Read-outs use secondScale when it is selected and firstScale otherwise; the expected value
    // is compared with whichever is in use.
    const double scale = m.secondScaleSelected() ? m.secondScale() : m.firstScale();
    EXPECT_DOUBLE_EQ(scale, c.scale);
    EXPECT_EQ(m.layoutPending(), c.changed);
    // None of the zoom members leaves fit-to-window on.
    EXPECT_FALSE(m.fitToWindowOn());
}

// A result below 11 pixels is refused: 100 x 0.05 = 5 keeps the 100x100 size but still records
// 0.05 and sets the layout flag, and 0.109 gives 10.9 (refused) while 0.11 gives 11 (kept).
// ZoomToFit on 400x300 gives 0.5; on 1000x20 a factor of 0.2 would make the height 4, so it is
// refused. ByHeight on 400x100 gives 150/100 = 1.5, or 600x150. A zero or negative ZoomValue
// changes nothing, and the factor stays 1.0.
const ZoomCase kZoomCases[] = {
    {"ZoomRefusedBelowEleven", 100, 100, 0.05, [](ViewerModel& m) { m.zoom(); }, 100, 100, 0.05, true},
    {"ZoomTwice", 40, 30, 1.5,
        [](ViewerModel& m) {
            // The second zoom scales the already zoomed 60x45 again by 1.5, giving 90x67.5 with
            // the half dropped. The factor is then the displayed width over the original, 90/40 =
            // 2.25.
            m.zoom();
            m.zoom();
        },
        90, 67, 90.0 / 40, true},
    {"ZoomByOriginalDoubles", 640, 480, 2.0, [](ViewerModel& m) { m.zoomByOriginal(); }, 1280, 960, 2.0, true},
    {"ZoomByOriginalRefused", 100, 100, 0.1, [](ViewerModel& m) { m.zoomByOriginal(); }, 100, 100, 0.1, true},
    {"ZoomByOriginalTenIsRefused", 100, 100, 0.109, [](ViewerModel& m) { m.zoomByOriginal(); }, 100, 100, 0.109, true},
    {"ZoomByOriginalElevenIsKept", 100, 100, 0.11, [](ViewerModel& m) { m.zoomByOriginal(); }, 11, 11, 0.11, true},
    {"ZoomToFit", 400, 300, 1.0, [](ViewerModel& m) { m.zoomToFit(); }, 200, 150, 0.5, true},
    {"ZoomToFitLimitedByHeight", 100, 300, 1.0, [](ViewerModel& m) { m.zoomToFit(); }, 50, 150, 0.5, true},
    {"ZoomToFitRefused", 1000, 20, 1.0, [](ViewerModel& m) { m.zoomToFit(); }, 1000, 20, 0.2, true},
    {"ZoomToFitByWidth", 400, 100, 1.0, [](ViewerModel& m) { m.zoomToFitByWidth(); }, 200, 50, 0.5, true},
    {"ZoomToFitByHeight", 400, 100, 1.0, [](ViewerModel& m) { m.zoomToFitByHeight(); }, 600, 150, 1.5, true},
    {"ZoomWithZeroDoesNothing", 40, 30, 0.0, [](ViewerModel& m) { m.zoom(); }, 40, 30, 1.0, false},
    {"ZoomByOriginalNegativeDoesNothing", 40, 30, -2.0, [](ViewerModel& m) { m.zoomByOriginal(); }, 40, 30, 1.0, false},
    {"ZoomHugeIsRefused", 40, 30, 1e300, [](ViewerModel& m) { m.zoom(); }, 40, 30, 1e300 * 40 / 40, true},
};

// Each instance is named after its case.
INSTANTIATE_TEST_SUITE_P(
    Members, Zooms, testing::ValuesIn(kZoomCases), [](const auto& info) { return std::string(info.param.name); });

// With no image, whether never loaded or just cleared, every zoom and fit member, moveTo and
// shiftX leave the displayed size, origin and selection width at zero and fit-to-window off.
TEST(Zooms, NothingWithoutPixels)
{
    for (bool cleared : {false, true}) {
        SCOPED_TRACE(cleared ? "cleared" : "never loaded");
        ViewerModel m;
        prepare(m);
        if (cleared) m.clearImage();
        // Each member is called through its member-function pointer, in turn, on the same model.
        for (auto member : {&ViewerModel::zoom, &ViewerModel::zoomByOriginal, &ViewerModel::zoomToFit,
                 &ViewerModel::zoomToFitByWidth, &ViewerModel::zoomToFitByHeight, &ViewerModel::fitToWindow})
            (m.*member)();
        m.moveTo(4, 4);
        m.shiftX(3);
        EXPECT_EQ(m.displayedWidth(), 0);
        EXPECT_EQ(m.origin(), QPoint(0, 0));
        EXPECT_FALSE(m.fitToWindowOn());
        EXPECT_EQ(m.getSelectionWidth(), 0);
    }
}

// fitToWindow stretches 500x400 to exactly the 200x150 client, so the two axes get different
// factors, and both bars disappear. A later zoomByOriginal gives the width 500 again.
TEST(Zooms, FitToWindowStretchesOverTheClient)
{
    ViewerModel m;
    prepare(m);
    m.loadImage(pngFile(500, 400, "fit.png"));
    paint(m);
    ASSERT_TRUE(m.verticalBar().visible);
    m.fitToWindow();
    EXPECT_EQ(m.getCurrentImageWidth(), 200);
    EXPECT_EQ(m.getCurrentImageHeight(), 150);
    EXPECT_FALSE(m.verticalBar().visible);
    EXPECT_FALSE(m.horizontalBar().visible);
    m.zoomByOriginal();
    EXPECT_EQ(m.getCurrentImageWidth(), 500);
}

// Holds a scroll request on one bar from a starting position, with the bar position and the origin
// on that axis expected afterwards.
struct ScrollCase {
    const char* name;
    ScrollBar bar;
    int startPos;
    ScrollCode code;
    int track;
    int pos; // bar position afterwards
    int origin; // origin on the bar's axis afterwards
};

class Scrolling : public testing::TestWithParam<ScrollCase> { };

// A 500 x 400 image in a 200 x 150 client: excess 300 across and 250 down.
TEST_P(Scrolling, Requests)
{
    const ScrollCase& c = GetParam();
    ViewerModel m;
    prepare(m);
    m.loadImage(pngFile(500, 400, "scroll.png"));
    paint(m);
    if (c.bar == ScrollBar::Horizontal)
        m.setScrollBarPos(c.startPos, 0);
    else
        m.setScrollBarPos(0, c.startPos);
    // After scrolling, the origin on the bar's axis is always the negated bar position, and layout
    // is off.
    m.scroll(c.bar, c.code, c.track);
    const bool h = c.bar == ScrollBar::Horizontal;
    EXPECT_EQ(h ? m.horizontalBar().pos : m.verticalBar().pos, c.pos);
    EXPECT_EQ(h ? m.origin().x() : m.origin().y(), c.origin);
    EXPECT_FALSE(m.layoutPending());
}

// The page steps, 62 down and 75 across, equal a quarter of the 250 and 300 excess with the
// fraction dropped. LineDown and paging stop at 250, and Bottom lands there too, but a ThumbTrack
// to 900 is clamped only by the bar, to 251. EndScroll leaves position 40 as it was.
const ScrollCase kScrollCases[] = {
    {"LineDown", ScrollBar::Vertical, 0, ScrollCode::LineDown, 0, 1, -1},
    {"LineDownAtEnd", ScrollBar::Vertical, 250, ScrollCode::LineDown, 0, 250, -250},
    {"LineUpAtTop", ScrollBar::Vertical, 0, ScrollCode::LineUp, 0, 0, 0},
    {"LineUp", ScrollBar::Vertical, 10, ScrollCode::LineUp, 0, 9, -9},
    {"PageDown", ScrollBar::Vertical, 0, ScrollCode::PageDown, 0, 62, -62},
    {"PageDownNearEnd", ScrollBar::Vertical, 200, ScrollCode::PageDown, 0, 250, -250},
    {"PageUp", ScrollBar::Vertical, 100, ScrollCode::PageUp, 0, 38, -38},
    {"PageUpNearTop", ScrollBar::Vertical, 30, ScrollCode::PageUp, 0, 0, 0},
    {"Top", ScrollBar::Vertical, 100, ScrollCode::Top, 0, 0, 0},
    {"Bottom", ScrollBar::Vertical, 0, ScrollCode::Bottom, 0, 250, -250},
    {"ThumbTrack", ScrollBar::Vertical, 0, ScrollCode::ThumbTrack, 123, 123, -123},
    {"ThumbTrackClampedByTheBar", ScrollBar::Vertical, 0, ScrollCode::ThumbTrack, 900, 251, -251},
    {"ThumbPosition", ScrollBar::Vertical, 0, ScrollCode::ThumbPosition, 7, 7, -7},
    {"EndScrollChangesNothing", ScrollBar::Vertical, 40, ScrollCode::EndScroll, 0, 40, -40},
    {"LineRight", ScrollBar::Horizontal, 0, ScrollCode::LineDown, 0, 1, -1},
    {"PageRight", ScrollBar::Horizontal, 0, ScrollCode::PageDown, 0, 75, -75},
    {"RightEnd", ScrollBar::Horizontal, 0, ScrollCode::Bottom, 0, 300, -300},
    {"PageLeft", ScrollBar::Horizontal, 80, ScrollCode::PageUp, 0, 5, -5},
};

INSTANTIATE_TEST_SUITE_P(
    Codes, Scrolling, testing::ValuesIn(kScrollCases), [](const auto& info) { return std::string(info.param.name); });

// Starting from (100, 100): only a delta of exactly ±120 pages (62 down, 75 across), while 240 and
// 60 are ignored. Control moves the horizontal bar, and Control with Shift moves the vertical bar
// again.
TEST(Scrolling, Wheel)
{
    struct Row {
        const char* name;
        int delta;
        bool control, shift;
        QPoint bars; // horizontal, vertical position afterwards (from 100, 100)
    };
    const Row rows[] = {
        {"UpPagesUp", 120, false, false, {100, 38}},
        {"DownPagesDown", -120, false, false, {100, 162}},
        {"FastWheelIgnored", 240, false, false, {100, 100}},
        {"SmallDeltaIgnored", 60, false, false, {100, 100}},
        {"ControlMovesHorizontally", -120, true, false, {175, 100}},
        {"ControlUpMovesLeft", 120, true, false, {25, 100}},
        {"ControlShiftIsVertical", -120, true, true, {100, 162}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        ViewerModel m;
        prepare(m);
        m.loadImage(pngFile(500, 400, "wheel.png"));
        paint(m);
        m.setScrollBarPos(100, 100);
        MouseFlags f;
        f.control = r.control;
        f.shift = r.shift;
        m.wheel(r.delta, f);
        EXPECT_EQ(QPoint(m.horizontalBar().pos, m.verticalBar().pos), r.bars);
    }
}

// With ScrollBarMode off, both bars stay hidden and read 0, yet Align 4 still centres the image at
// (-150, -125). Turning the mode on shows a bar at once, without a paint.
TEST(Scrolling, ScrollBarModeOffShowsNoBarsAndReadsZero)
{
    ViewerModel m;
    m.properties().scrollBarMode = false;
    prepare(m);
    m.properties().align = 4;
    m.loadImage(pngFile(500, 400, "off.png"));
    paint(m);
    EXPECT_FALSE(m.horizontalBar().visible);
    EXPECT_FALSE(m.verticalBar().visible);
    EXPECT_EQ(m.getHorzScrollBarPos(), 0);
    EXPECT_EQ(m.getVertScrollBarPos(), 0);
    EXPECT_EQ(m.origin(), QPoint(-150, -125)); // still centred
    m.setScrollBarMode(true);
    EXPECT_TRUE(m.verticalBar().visible);
}

// A 500x100 image in the 200x150 client needs only the horizontal bar, so the 30 asked of the
// vertical bar reads back as 0.
TEST(Scrolling, SaveRestoreAndSet)
{
    ViewerModel m;
    prepare(m);
    m.loadImage(pngFile(500, 100, "wide.png")); // only the horizontal bar is needed
    paint(m);
    ASSERT_TRUE(m.horizontalBar().visible);
    ASSERT_FALSE(m.verticalBar().visible);
    m.setScrollBarPos(40, 30);
    EXPECT_EQ(m.getHorzScrollBarPos(), 40);
    EXPECT_EQ(m.getVertScrollBarPos(), 0);
    EXPECT_EQ(m.origin(), QPoint(-40, 0));
    m.saveScrollBarPos();
    m.setScrollBarPos(90, 0);
    EXPECT_EQ(m.origin().x(), -90);
    // Restoring sets both the bar and the origin, from -90 back to -40.
    m.restoreScrollBarPos();
    EXPECT_EQ(m.getHorzScrollBarPos(), 40);
    EXPECT_EQ(m.origin().x(), -40);
    // The request of 5000 ends at the bar's clamp of 301, and the origin follows to -301.
    m.setScrollBarPos(5000, 0); // the bar clamps: 0 to 500 with a page of 200
    EXPECT_EQ(m.getHorzScrollBarPos(), 301);
    EXPECT_EQ(m.origin().x(), -301);
}

// The origin follows the total offset from the press point, not the step since the previous move.
// From (100,100), a move to (90,80) gives (-10,-20), and then (85,85) gives (-15,-15).
TEST(Mouse, PanningMovesTheBarsByTheDrag)
{
    ViewerModel m;
    prepare(m);
    m.loadImage(pngFile(500, 400, "pan.png"));
    paint(m);
    m.properties().selectionMode = true; // a press in movement mode turns it off
    m.leftButtonDown({100, 100});
    EXPECT_FALSE(m.properties().selectionMode);
    EXPECT_TRUE(m.dragging());
    m.mouseMove({90, 80}, leftHeld());
    EXPECT_EQ(m.origin(), QPoint(-10, -20));
    m.mouseMove({85, 85}, leftHeld());
    EXPECT_EQ(m.origin(), QPoint(-15, -15));
    // Without the left-button flag the move does not pan, and GetMouseXpos still reads 0.0.
    m.mouseMove({0, 0}, MouseFlags {}); // no key flag: no pan
    EXPECT_EQ(m.origin(), QPoint(-15, -15));
    EXPECT_EQ(m.getMouseXpos(), 0.0);
    m.leftButtonUp({0, 0});
    EXPECT_FALSE(m.dragging());
}

// Holds a band's start and end points and the drag class number expected for that direction.
struct BandCase {
    const char* name;
    QPoint from, to;
    int dragClass;
};

class RubberBand : public testing::TestWithParam<BandCase> { };

// Every direction of the same band reports the same rectangle.
TEST_P(RubberBand, SameRectangleFromEveryCorner)
{
    const BandCase& c = GetParam();
    ViewerModel m;
    prepare(m);
    m.loadImage(pngFile(100, 80, "band.png"));
    paint(m);
    m.setSelectionMode(true);
    drag(m, c.from, c.to);
    EXPECT_TRUE(m.selectionVisible());
    EXPECT_EQ(m.dragClass(), c.dragClass);
    EXPECT_EQ(m.getSelectionLeft(), 10);
    EXPECT_EQ(m.getSelectionTop(), 20);
    EXPECT_EQ(m.getSelectionWidth(), 50);
    EXPECT_EQ(m.getSelectionHeight(), 30);
}

// Drag classes: 1 for down-right, 2 for up-left, 3 for down-left and 4 for up-right.
const BandCase kBands[] = {
    {"DownRight", {10, 20}, {60, 50}, 1},
    {"UpLeft", {60, 50}, {10, 20}, 2},
    {"DownLeft", {60, 20}, {10, 50}, 3},
    {"UpRight", {10, 50}, {60, 20}, 4},
};

INSTANTIATE_TEST_SUITE_P(
    Directions, RubberBand, testing::ValuesIn(kBands), [](const auto& info) { return std::string(info.param.name); });

// After moveTo(30,10), the 100x80 image covers x 30 to 129 and y 10 to 89. A press above and to
// the left starts at (31,11), one pixel inside. A move below and to the left ends at (30,90), on
// the left edge and at 10 + 80 on the bottom. A press beyond the bottom-right starts at (129,89).
TEST(RubberBand, ClampsToTheImage)
{
    ViewerModel m;
    prepare(m);
    m.loadImage(pngFile(100, 80, "clamp.png"));
    paint(m);
    m.moveTo(30, 10);
    m.setSelectionMode(true);
    m.leftButtonDown({5, 5}); // left of and above the image: one pixel inside
    EXPECT_EQ(m.selectionStart(), QPoint(31, 11));
    m.mouseMove({2, 200}, leftHeld()); // left of and below: on the edges themselves
    EXPECT_EQ(m.selectionEnd(), QPoint(30, 90));
    m.leftButtonUp({2, 200});
    m.leftButtonDown({500, 500}); // right of and below the image
    EXPECT_EQ(m.selectionStart(), QPoint(129, 89));
    EXPECT_FALSE(m.selectionVisible()); // a new press drops the earlier band
}

// A 40-pixel band reads back as 40 divided by the factor in use: 40/2 = 20, 40/0.5 = 80, and
// 40/0.05 = 800. The last holds even though that zoom was refused and the image stayed at 100
// pixels.
TEST(RubberBand, ReadOutsUseTheSelectedScale)
{
    struct Row {
        const char* name;
        double zoomValue;
        void (ViewerModel::*member)();
        int width; // of a 40-pixel band
    };
    const Row rows[] = {
        {"ZoomByOriginalTwo", 2.0, &ViewerModel::zoomByOriginal, 20},
        {"RefusedZoomStillSetsTheFactor", 0.05, &ViewerModel::zoom, 800},
        {"ZoomHalf", 0.5, &ViewerModel::zoom, 80},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        ViewerModel m;
        prepare(m);
        m.loadImage(pngFile(100, 100, "scale.png"));
        paint(m);
        m.properties().zoomValue = r.zoomValue;
        (m.*r.member)();
        paint(m);
        m.setSelectionMode(true);
        drag(m, {1, 1}, {41, 11});
        EXPECT_EQ(m.getSelectionWidth(), r.width);
    }
}

// With a factor of zero the selection read-outs return 0, while the band itself is still drawn.
TEST(RubberBand, ZeroScaleReadsZero)
{
    ViewerModel m;
    prepare(m);
    m.loadImage(pngFile(100, 100, "zero.png"));
    paint(m);
    // A zoom of 0.001 on a 100-pixel image computes a width of 0: the factor becomes 0.
    m.properties().zoomValue = 0.001;
    m.zoom();
    ASSERT_EQ(m.firstScale(), 0.0);
    m.setSelectionMode(true);
    drag(m, {1, 1}, {41, 11});
    ASSERT_TRUE(m.selectionVisible());
    EXPECT_EQ(m.getSelectionWidth(), 0);
    EXPECT_EQ(m.getSelectionLeft(), 0);
}

// A click without a move draws no band and leaves the read-outs at 0. A right press drops a
// visible band and zeroes its width.
TEST(RubberBand, ClickWithoutMoveAndRightPress)
{
    ViewerModel m;
    prepare(m);
    m.loadImage(pngFile(100, 80, "click.png"));
    paint(m);
    m.setSelectionMode(true);
    m.leftButtonDown({20, 20});
    m.leftButtonUp({20, 20});
    EXPECT_FALSE(m.selectionVisible()); // nothing was drawn
    EXPECT_EQ(m.getSelectionLeft(), 0);
    drag(m, {20, 20}, {40, 40});
    ASSERT_TRUE(m.selectionVisible());
    m.rightButtonDown({5, 5});
    EXPECT_FALSE(m.selectionVisible());
    EXPECT_EQ(m.getSelectionWidth(), 0);
}

// moveTo sets the origin and leaves backgroundFlag false. Shifts add to the origin: -5 + 3 = -2
// and 7 - 10 = -3, which getImageXpos and getImageYpos return as doubles.
TEST(Moves, MovesAndShifts)
{
    ViewerModel m;
    prepare(m);
    m.loadImage(pngFile(100, 80, "move.png"));
    paint(m);
    m.moveTo(10, 20);
    EXPECT_EQ(m.origin(), QPoint(10, 20));
    EXPECT_FALSE(m.backgroundFlag());
    m.moveXTo(-5);
    m.moveYTo(7);
    EXPECT_EQ(m.origin(), QPoint(-5, 7));
    m.shiftX(3);
    m.shiftY(-10);
    EXPECT_EQ(m.getImageXpos(), -2.0);
    EXPECT_EQ(m.getImageYpos(), -3.0);
    m.moveXTo(2147483647);
    // Adding 10 to 2147483647 stays at the int maximum instead of wrapping to a negative value.
    m.shiftX(10); // saturates instead of wrapping
    EXPECT_EQ(m.origin().x(), 2147483647);
}
