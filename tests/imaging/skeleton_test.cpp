// The engine's picture model, the processing skeleton and its drivers, and the data members.
#include "engine/bitmap_handles.h"
#include "engine/image_processor.h"
#include "engine/processing.h"
#include "full_disk_check.h"
#include "imaging_test_util.h"

#include <QFile>
#include <gtest/gtest.h>

#include <set>
#include <vector>

using namespace mirovex;
using imagingtest::at;
using imagingtest::Rgb;

namespace {

// record fits the (void*, int32_t) callback of setOnProgress; the context passed with it must be
// the ProgressLog that collects the values.
struct ProgressLog {
    std::vector<int32_t> values;
    static void record(void* context, int32_t progress)
    {
        static_cast<ProgressLog*>(context)->values.push_back(progress);
    }
};

bool is24Bit(const QImage& image)
{
    // The form every picture the engine commits is expected to have: non-null, 24 bits per pixel
    // and no alpha.
    return !image.isNull() && image.depth() == 24 && !image.hasAlphaChannel();
}

/// Inverts every channel: a point kernel for driving the skeleton from a test.
bool invert(TImageProcessor& p, bool selection)
{
    // pointOp hands the kernel a pointer to one pixel's three bytes and its coordinates. Inverting
    // all three makes byte order irrelevant, and running it twice restores the input, which later
    // tests rely on.
    return pointOp(p, selection, [](uint8_t* px, int32_t, int32_t) {
        px[0] = uint8_t(255 - px[0]);
        px[1] = uint8_t(255 - px[1]);
        px[2] = uint8_t(255 - px[2]);
    });
}

TEST(ImagingSkeleton, AFullDiskKeepsTheEarlierHistogramFile)
{
    TImageProcessor p;
    p.setPicture(imagingtest::solidImage32(2, 1, {0, 0, 0}));
    const std::string path = imagingtest::tempFile(QStringLiteral("full-hist.txt"));
    // The lambda captures p and path by reference, so each call from the helper writes the 2 x 1
    // black histogram to the same file.
    testsupport::expectFullDiskKeepsOlderFile(
        QString::fromStdString(path), [&] { return p.GetHistogramEx(false, ",", path); });
}

} // namespace

TEST(ImagingSkeleton, NewEngineWorksOnA80x60BlackGrid)
{
    // A fresh engine has an 80 x 60 grid but no Picture until a member commits one.
    TImageProcessor p;
    EXPECT_EQ(p.GetPictureWidth(), 80);
    EXPECT_EQ(p.GetPictureHeight(), 60);
    EXPECT_TRUE(p.Picture().isNull());
    EXPECT_EQ(p.GetVersion(), "6.03");
    // Even with nothing selected the member commits its grid, so an all-black 80 x 60 24-bit
    // picture appears.
    ASSERT_TRUE(p.MaskSelected(9, 9, 9)); // nothing selected: no pixel changes
    const QImage out = p.Picture();
    ASSERT_TRUE(is24Bit(out));
    EXPECT_EQ(out.size(), QSize(80, 60));
    for (int y = 0; y < 60; ++y)
        for (int x = 0; x < 80; ++x)
            ASSERT_EQ(at(out, x, y), (Rgb {0, 0, 0}));
}

TEST(ImagingSkeleton, ProgressPerRowThenHundred)
{
    // Per-row values are row x 100 / height, truncated, then a final 100. Height 7 gives 100/7 =
    // 14.28 -> 14 and 400/7 = 57.1 -> 57; height 1 gives only 0 and 100.
    const struct {
        int height;
        std::vector<int32_t> expected;
    } rows[] = {
        {3, {0, 33, 66, 100}},
        {2, {0, 50, 100}},
        {1, {0, 100}},
        {7, {0, 14, 28, 42, 57, 71, 85, 100}},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.height);
        TImageProcessor p;
        ProgressLog log;
        p.setOnProgress(&ProgressLog::record, &log);
        p.setPicture(imagingtest::solidImage32(4, r.height, {1, 2, 3}));
        ASSERT_TRUE(p.ClearPicture(10, 20, 30));
        EXPECT_EQ(log.values, r.expected);
    }
}

TEST(ImagingSkeleton, ThrowingProgressHandlerDoesNotStopTheOperation)
{
    TImageProcessor p;
    // The handler throws on every report and ignores its null context; the member must absorb the
    // throws and still finish.
    p.setOnProgress([](void*, int32_t) { throw std::runtime_error("handler failed"); }, nullptr);
    p.setPicture(imagingtest::solidImage32(3, 3, {0, 0, 0}));
    ASSERT_TRUE(p.ClearPicture(300, -5, 128)); // clamped to 255, 0, 128
    // The clamped colour reaching the last pixel shows the clear ran to the end.
    EXPECT_EQ(at(p.Picture(), 2, 2), (Rgb {255, 0, 128}));
}

TEST(ImagingSkeleton, SelectionTrueWithNothingSelectedStillCommits)
{
    // A two-entry palette picture, index 0 everywhere except index 1 at (2, 1).
    QImage palette(5, 4, QImage::Format_Indexed8);
    palette.setColorTable({qRgb(1, 127, 254), qRgb(255, 0, 128)});
    palette.fill(0);
    palette.setPixel(2, 1, 1);
    TImageProcessor p;
    p.setPicture(palette);
    // With the selection honoured and no cell selected, no pixel changes, but the result is still
    // committed as 24-bit with the palette colours spelled out.
    ASSERT_TRUE(invert(p, true));
    ASSERT_TRUE(is24Bit(p.Picture()));
    EXPECT_EQ(at(p.Picture(), 0, 0), (Rgb {1, 127, 254}));
    EXPECT_EQ(at(p.Picture(), 2, 1), (Rgb {255, 0, 128}));
    // The partner: with one cell selected exactly that pixel changes.
    p.selection().SelectionSetCell(2, 1, 1);
    ASSERT_TRUE(invert(p, true));
    EXPECT_EQ(at(p.Picture(), 2, 1), (Rgb {0, 255, 127}));
    EXPECT_EQ(at(p.Picture(), 0, 0), (Rgb {1, 127, 254}));
}

TEST(ImagingSkeleton, PicturesWithAlphaOrPaletteComeBack24Bit)
{
    QImage alpha(3, 2, QImage::Format_ARGB32);
    alpha.fill(qRgba(255, 0, 0, 0)); // fully transparent: drawn over black
    // Premultiplying by 128 / 255 turns 255 into 128, 128 into 64 and 2 into 1.
    alpha.setPixel(1, 0, qRgba(255, 128, 2, 128)); // half transparent: premultiplied over black
    alpha.setPixel(2, 1, qRgba(7, 8, 9, 255));
    QImage grey(2, 2, QImage::Format_Grayscale8);
    grey.fill(200);
    const struct {
        const char* name;
        QImage in;
        QPoint at;
        Rgb expected;
    } rows[] = {
        {"alphaTransparent", alpha, {0, 0}, {0, 0, 0}},
        {"alphaHalf", alpha, {1, 0}, {128, 64, 1}},
        {"alphaOpaque", alpha, {2, 1}, {7, 8, 9}},
        {"grey", grey, {1, 1}, {200, 200, 200}},
        {"rgb32", imagingtest::patternImage(3, 3), {2, 2}, imagingtest::at(imagingtest::patternImage(3, 3), 2, 2)},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        TImageProcessor p;
        p.setPicture(r.in);
        // Two inversions cancel, so each row checks only the conversion made when the picture is
        // loaded.
        ASSERT_TRUE(invert(p, false));
        ASSERT_TRUE(invert(p, false));
        ASSERT_TRUE(is24Bit(p.Picture()));
        EXPECT_EQ(p.Picture().size(), r.in.size());
        EXPECT_EQ(at(p.Picture(), r.at.x(), r.at.y()), r.expected);
    }
}

TEST(ImagingSkeleton, GridReloadsOnlyWhenAMemberReloads)
{
    TImageProcessor p;
    ASSERT_TRUE(p.SelectAll());
    p.setPicture(imagingtest::solidImage32(100, 50, {5, 5, 5}));
    // setPicture alone does not resize the grid; the width and the 4800 selected cells still
    // belong to the default grid.
    EXPECT_EQ(p.GetPictureWidth(), 80); // not reloaded yet
    EXPECT_EQ(p.SelectionCount(), 4800);
    // Reloading resizes both grids: the 80 x 50 overlap keeps its selected cells (4000), and
    // columns 80..99 start clear.
    ASSERT_TRUE(p.RefreshImageData());
    EXPECT_EQ(p.GetPictureWidth(), 100);
    EXPECT_EQ(p.GetPictureHeight(), 50);
    // Cells inside both sizes keep their value, new ones are clear.
    EXPECT_EQ(p.SelectionCount(), 80 * 50);
    EXPECT_FALSE(p.SelectionPresent(90, 10));
    EXPECT_TRUE(p.SelectionPresent(79, 49));
}

TEST(ImagingSkeleton, PictureTooLargeIsRefusedBeforeAllocation)
{
    TImageProcessor p;
    // One pixel wider than kMaxGridSide.
    p.setPicture(QImage(kMaxGridSide + 1, 1, QImage::Format_RGB32));
    EXPECT_FALSE(p.RefreshImageData()); // inside its frame: False
    EXPECT_THROW(p.SelectAll(), EngineError); // outside any frame: leaves the member
    // After the throw the grid keeps its default size.
    EXPECT_EQ(p.GetPictureWidth(), 80);
    EXPECT_EQ(p.GetPictureHeight(), 60);
}

TEST(ImagingSkeleton, NoGridSmallerThanOnePixel)
{
    TImageProcessor p;
    const struct {
        int w, h;
    } rows[] = {{0, 5}, {5, 0}, {-1, -1}, {kMaxGridSide + 1, 1}};
    for (const auto& r : rows) {
        SCOPED_TRACE(testing::Message() << r.w << "x" << r.h);
        // Zero, negative and oversized sides throw EngineError and leave both the picture grid and
        // the selection grid at the earlier width of 80.
        EXPECT_THROW(p.SetGridSize(r.w, r.h), EngineError);
        EXPECT_EQ(p.width(), 80);
        EXPECT_EQ(p.selection().width(), 80);
    }
    // GridFromBitmap refuses a null picture and one that is not 24-bit, returning false rather
    // than throwing.
    EXPECT_FALSE(p.GridFromBitmap(QImage()));
    EXPECT_FALSE(p.GridFromBitmap(QImage(4, 4, QImage::Format_RGB32))); // not 24-bit
}

TEST(ImagingSkeleton, SkeletonInternals)
{
    TImageProcessor p;
    // Each coordinate is clamped on its own to 0..79 or 0..59.
    EXPECT_EQ(p.ClipRectToGrid({-5, -2, 100, 70}), (Rect {0, 0, 79, 59}));
    EXPECT_EQ(p.ClipRectToGrid({9, 8, 3, 2}), (Rect {9, 8, 3, 2})); // no reordering
    EXPECT_TRUE(p.PixelInGrid(79, 59));
    EXPECT_FALSE(p.PixelInGrid(80, 0));
    EXPECT_FALSE(p.PixelInGrid(0, -1));
    // 100 = sqrt(80^2 + 60^2) and 50 = sqrt(40^2 + 30^2).
    EXPECT_EQ(p.FarthestCornerDistance(0, 0), 100);
    EXPECT_EQ(p.FarthestCornerDistance(40, 30), 50);
    // The source copy takes the grid's size; releasing it leaves 0 x 0.
    ASSERT_TRUE(p.MakeSourceCopy(true));
    EXPECT_EQ(p.sourceWidth(), 80);
    ASSERT_TRUE(p.ReleaseSourceCopy());
    EXPECT_EQ(p.sourceWidth(), 0);
    EXPECT_EQ(p.sourceHeight(), 0);
}

TEST(ImagingSkeleton, ColourParts)
{
    TImageProcessor p;
    // The colour is read as 0x00BBGGRR: red is the low byte, blue the third. -1 has every bit set,
    // so its red is 0xFF.
    EXPECT_EQ(p.GetRed(0x00123456), 0x56);
    EXPECT_EQ(p.GetGreen(0x00123456), 0x34);
    EXPECT_EQ(p.GetBlue(0x00123456), 0x12);
    EXPECT_EQ(p.GetRed(-1), 0xFF);
}

TEST(ImagingSkeleton, PixelAndColourQueries)
{
    TImageProcessor p;
    // The default grid is all black, so it has one colour.
    EXPECT_EQ(p.GetColorCount(), 1); // black
    p.setPicture(imagingtest::patternImage(7, 5));
    const Rgb at = imagingtest::at(imagingtest::patternImage(7, 5), 3, 2);
    // GetPixelRGB joins red, green and blue with the given separator; coordinates outside the
    // picture give an empty string.
    EXPECT_EQ(
        p.GetPixelRGB(3, 2, ", "), std::to_string(at.r) + ", " + std::to_string(at.g) + ", " + std::to_string(at.b));
    const struct {
        int x, y;
    } outside[] = {{-1, 0}, {0, -1}, {7, 0}, {0, 5}};
    for (const auto& o : outside)
        EXPECT_EQ(p.GetPixelRGB(o.x, o.y, ","), "") << o.x << "," << o.y;
    // Independent count of the pattern's distinct colours.
    const QImage pattern = imagingtest::patternImage(7, 5);
    // Counts the pattern's distinct colours with a std::set, independently of the engine.
    std::set<QRgb> distinct;
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 7; ++x)
            distinct.insert(pattern.pixel(x, y));
    EXPECT_EQ(p.GetColorCount(), static_cast<int32_t>(distinct.size()));
}

TEST(ImagingSkeleton, HistogramOfWhite2x2)
{
    TImageProcessor p;
    p.setPicture(imagingtest::solidImage32(2, 2, {255, 255, 255}));
    // 256 lines joined by CRLF with none after the last. Each line is the level followed by four
    // counts, all 4 at level 255 for a 2 x 2 white picture.
    const std::string text = p.GetHistogram(false, ",");
    const QStringList lines = QString::fromStdString(text).split(QStringLiteral("\r\n"));
    ASSERT_EQ(lines.size(), 256);
    for (int i = 0; i < 256; ++i)
        EXPECT_EQ(lines[i], i == 255 ? QStringLiteral("255,4,4,4,4") : QStringLiteral("%1,0,0,0,0").arg(i));
    EXPECT_FALSE(QString::fromStdString(text).endsWith(QStringLiteral("\r\n")));
    // With the selection only selected pixels count.
    p.SelectPixel(1, 1, true);
    const QStringList selected = QString::fromStdString(p.GetHistogram(true, ";")).split(QStringLiteral("\r\n"));
    EXPECT_EQ(selected[255], QStringLiteral("255;1;1;1;1"));
}

TEST(ImagingSkeleton, HistogramFile)
{
    TImageProcessor p;
    p.setPicture(imagingtest::solidImage32(2, 1, {0, 0, 0}));
    const std::string path = imagingtest::tempFile(QStringLiteral("hist.txt"));
    ASSERT_TRUE(p.GetHistogramEx(false, ",", path));
    const QByteArray bytes = imagingtest::readFile(path);
    // In the file form every line, the last included, ends with CRLF, giving 256 line ends; two
    // black pixels give 2 in each count at level 0.
    EXPECT_TRUE(bytes.startsWith("0,2,2,2,2\r\n1,0,0,0,0\r\n"));
    EXPECT_TRUE(bytes.endsWith("255,0,0,0,0\r\n"));
    EXPECT_EQ(bytes.count("\r\n"), 256);
    // A missing folder makes the write fail and return false.
    EXPECT_FALSE(p.GetHistogramEx(false, ",", "/nonexistent-folder/hist.txt"));
    // A file name as long as the system allows is written like any other.
    const std::string longest = imagingtest::tempFile(QString(251, QLatin1Char('h')) + QStringLiteral(".txt"));
    ASSERT_TRUE(p.GetHistogramEx(false, ",", longest));
    EXPECT_EQ(imagingtest::readFile(longest), bytes);
}

TEST(ImagingSkeleton, PixelsInColumnsAndRows)
{
    // 3 x 2: column 0 white, column 1 (10, 20, 30), column 2 white above black.
    QImage image(3, 2, QImage::Format_RGB32);
    image.fill(qRgb(255, 255, 255));
    image.setPixel(1, 0, qRgb(10, 20, 30));
    image.setPixel(1, 1, qRgb(10, 20, 30));
    image.setPixel(2, 1, qRgb(0, 0, 0));
    TImageProcessor p;
    p.setPicture(image);
    // Each row counts the pixels whose three channels all lie in lo..hi, per column or row from
    // start to stop by step. Columns 0..2 with 200..255 give 2 whites in column 0, none in column
    // 1 and one in column 2, hence "2|0|1". For the rows with 0..40, step 5 becomes 1: row 0 holds
    // only (10, 20, 30), row 1 that and black, hence "1|2".
    const struct {
        bool columns;
        int start, stop, step, lo, hi;
        const char* expected;
    } rows[] = {
        {true, 0, 2, 1, 200, 255, "2|0|1"}, {true, -5, 99, 1, 0, 255, "2|2|2"}, {true, 0, 2, 2, 200, 255, "2|1"},
        {true, 2, 0, 1, 200, 255, "1"}, // stop clamped up to start
        {true, 0, 2, 0, -9, 999, "2|2|2"}, // step clamped to 1, bounds to 0..255
        {false, 0, 1, 1, 200, 255, "2|1"}, {false, 0, 1, 5, 0, 40, "1|2"}, // step clamped to height-1
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.expected);
        const std::string got = r.columns
            ? p.PixelsInColumns(r.start, r.stop, r.step, r.lo, r.lo, r.lo, r.hi, r.hi, r.hi, "|")
            : p.PixelsInRows(r.start, r.stop, r.step, r.lo, r.lo, r.lo, r.hi, r.hi, r.hi, "|");
        EXPECT_EQ(got, r.expected);
    }
    // A one-column picture answers one count whatever the step.
    p.setPicture(imagingtest::solidImage32(1, 4, {9, 9, 9}));
    // Stop 10 is clamped to column 0, so the single column of four pixels is counted once whatever
    // the step.
    for (int step : {1, 2, 50})
        EXPECT_EQ(p.PixelsInColumns(0, 10, step, 0, 0, 0, 255, 255, 255, ","), "4");
}

TEST(ImagingSkeleton, PictureHandles)
{
    TImageProcessor p;
    p.setPicture(imagingtest::solidImage32(4, 3, {10, 20, 30}));
    ASSERT_TRUE(p.RefreshImageData());
    // bitmapHandleCount counts live handles across the whole process, so counts are compared with
    // the value taken before.
    const size_t before = bitmapHandleCount();
    const uint32_t handle = createBitmapHandle(imagingtest::solidImage32(2, 2, {200, 100, 50}));
    ASSERT_NE(handle, 0u);
    // The engine takes over the handle: the count drops back and the same handle is refused
    // afterwards.
    ASSERT_TRUE(p.SetPictureHandle(handle));
    EXPECT_EQ(bitmapHandleCount(), before); // taken over
    EXPECT_FALSE(p.SetPictureHandle(handle)); // no longer valid
    // The grid now holds the handle's 2 x 2 pixels while Picture still holds the 4 x 3 picture.
    EXPECT_EQ(p.GetPictureWidth(), 2);
    EXPECT_EQ(at(p.Picture(), 0, 0), (Rgb {10, 20, 30})); // Picture unchanged
    const uint32_t out = p.GetPictureHandle();
    // GetPictureHandle creates a handle of the grid's pixels; takeBitmapHandle removes it from the
    // count and returns its picture.
    const QImage got = takeBitmapHandle(out);
    ASSERT_EQ(got.size(), QSize(2, 2));
    EXPECT_EQ(at(got, 1, 1), (Rgb {200, 100, 50}));
    // An operation reloads Picture and discards the handle's pixels.
    ASSERT_TRUE(p.MaskSelected(0, 0, 0));
    EXPECT_EQ(p.GetPictureWidth(), 4);

    EXPECT_EQ(p.GetSecondaryPictureHandle(), 0u); // empty secondary picture
    const uint32_t second = createBitmapHandle(imagingtest::solidImage32(3, 1, {1, 2, 3}));
    // This handle is taken over too: after creating it, creating one more in
    // GetSecondaryPictureHandle and deleting that one, the count is back where it started.
    ASSERT_TRUE(p.SetSecondaryPictureHandle(second));
    EXPECT_EQ(p.SecondaryPicture().size(), QSize(3, 1));
    EXPECT_TRUE(deleteBitmapHandle(p.GetSecondaryPictureHandle()));
    ASSERT_TRUE(p.ClearSecondaryPicture());
    EXPECT_TRUE(p.SecondaryPicture().isNull());
    EXPECT_EQ(bitmapHandleCount(), before);
}

// --- the family drivers ------------------------------------------------------------------------

TEST(ImagingDrivers, NeighbourhoodEdgeRules)
{
    const struct {
        int size;
        int a;
        int mirror, clamp, wrap;
    } rows[] = {
        {5, -1, 1, 0, 4},
        {5, 5, 3, 4, 0},
        {5, -2, 2, 0, 3},
        {5, 6, 2, 4, 1},
        {5, 2, 2, 2, 2},
        {1, -1, 0, 0, 0},
        {1, 1, 0, 0, 0},
        {2, -1, 1, 0, 1},
        {2, 3, 0, 1, 1},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(testing::Message() << r.size << " " << r.a);
        // Mirror matches one reflection about the edge followed by a clamp, the model used in the
        // next test. With size 2, a = 3 reflects to 2 x 1 - 3 = -1 and clamps to 0; with size 5, a
        // = 6 reflects to 2. Clamp pins a to 0..size-1, and Wrap takes it modulo size, so -2 gives
        // 3.
        EXPECT_EQ(SourceView::fold<Edge::Mirror>(r.a, r.size), r.mirror);
        EXPECT_EQ(SourceView::fold<Edge::Clamp>(r.a, r.size), r.clamp);
        EXPECT_EQ(SourceView::fold<Edge::Wrap>(r.a, r.size), r.wrap);
    }
}

TEST(ImagingDrivers, NeighbourhoodReadsTheSourceAndHonoursSelection)
{
    // A horizontal 3-tap sum with mirrored edges against a scalar model of one channel.
    const QImage in = imagingtest::patternImage(7, 5);
    const struct {
        int w, h;
    } sizes[] = {{1, 1}, {1, 5}, {7, 1}, {7, 5}};
    for (const auto& s : sizes) {
        SCOPED_TRACE(testing::Message() << s.w << "x" << s.h);
        // The same pattern cut to a single pixel, a single column, a single row and the full 7 x
        // 5.
        const QImage picture = in.copy(0, 0, s.w, s.h);
        TImageProcessor p;
        p.setPicture(picture);
        // Loads the grids first, so SelectionFill and SelectionSetCell act on a grid of the
        // picture's size.
        ASSERT_TRUE(p.RefreshImageData());
        p.selection().SelectionFill(1);
        // Every cell but (0, 0) is selected, so that pixel must keep its input value.
        p.selection().SelectionSetCell(0, 0, 0);
        // The kernel writes only byte 2, which the model compares with the red channel. Its reads
        // go through SourceView, so they see the untouched copy rather than pixels already
        // written.
        ASSERT_TRUE(neighbourhoodOp(p, true, [](const SourceView& src, int32_t x, int32_t y, uint8_t* out) {
            const int sum = src.edge<Edge::Mirror>(x - 1, y)[2] + src.edge<Edge::Mirror>(x, y)[2]
                + src.edge<Edge::Mirror>(x + 1, y)[2];
            out[2] = uint8_t(sum / 3);
        }));
        // The source copy is released once the driver returns.
        EXPECT_EQ(p.sourceWidth(), 0); // released
        for (int y = 0; y < s.h; ++y)
            for (int x = 0; x < s.w; ++x) {
                // Reflects once about each edge, then clamps. On a width of 1, -1 reflects to 1,
                // then to -1, and clamps to 0.
                auto red = [&](int xx) {
                    if (xx < 0) xx = -xx;
                    if (xx > s.w - 1) xx = 2 * (s.w - 1) - xx;
                    xx = std::clamp(xx, 0, s.w - 1);
                    return qRed(picture.pixel(xx, y));
                };
                const int expected = (x == 0 && y == 0) ? red(0) : (red(x - 1) + red(x) + red(x + 1)) / 3;
                ASSERT_EQ(qRed(p.Picture().pixel(x, y)), expected) << x << "," << y;
                // Green is never written, so it must come through from the input: bytes the kernel
                // leaves alone keep the pixel's own value.
                ASSERT_EQ(qGreen(p.Picture().pixel(x, y)), qGreen(picture.pixel(x, y)));
            }
    }
}
