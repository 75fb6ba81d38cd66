// Metafiles written by other programs load through LoadImage as pictures close to their
// producers' own renders; a metafile that cannot be drawn leaves the current image and its undo
// history as they were.
#include "image_compare.h"
#include "viewer_fixture.h"

#include "gdiplus/emf.h"

#include <QFile>
#include <QPainter>
#include <QRect>
#include <cmath>
#include <gtest/gtest.h>
#include <utility>
#include <vector>

using lumivane::ViewerModel;
using namespace viewertest;

namespace {

const QString kFixtures = QStringLiteral(LUMIVANE_METAFILE_FIXTURES);

// The reference laid on a white picture of our size at the top left (producers disagree by a
// pixel or two on where the frame ends), as straight RGB.
QImage onWhite(const QImage& reference, QSize size)
{
    QImage out(size, QImage::Format_RGB32);
    out.fill(Qt::white);
    QPainter p(&out);
    p.drawImage(0, 0, reference.convertToFormat(QImage::Format_ARGB32));
    return out;
}

} // namespace

// Sizes are the frame (hundredths of a millimetre) or the placeable header's box over its units per
// inch, at 96 dpi, rounded: Inkscape's EMF frames 4299 x 3199 give 162.48 x 120.91, its WMF boxes
// 1999 x 1499 and 2999 x 1874 at 1200 a inch 159.92 x 119.92 and 239.92 x 149.92; LibreOffice's
// EMF frames 3955 x 2896 and 5013 x 1838 give 149.48 x 109.46 and 189.47 x 69.47, its WMF boxes
// 3956 x 2897 and 5954 x 3573 at 2540 a inch 149.52 x 109.49 and 225.0 x 135.02; without the
// placeable header the picture is the drawing's extent (4233 x 3174 units) at 1440 units an inch,
// as libwmf sized it (ImageMagick, reading through libwmf, rounds the same extent up to 283 x 212).
// Tolerances: anti-aliasing, Bezier flattening and glyph rasterising differ between renderers, so
// the test bounds the mean difference per channel (of 255) over the whole picture and the largest
// difference of an 8 x 8 block's average in any channel; a blank picture is 57 to 90 and 225 away
// from these references, and a shape missing, misplaced by a few pixels or painted in a wrong
// colour breaks the block bound. Below 6 and 40; below 14 and 96 for LibreOffice's WMF of text,
// whose reference is LibreOffice's render with its own glyph rasterising (every glyph edge
// differs), and for the file without a placeable header, whose reference is libwmf's drawing
// without anti-aliasing.
TEST(Metafiles, OtherProgramsFilesLoadCloseToTheirReferences)
{
    struct Row {
        const char* file;
        const char* reference;
        int width, height;
        double maxMean;
        int maxCoarse;
    };
    const Row rows[] = {
        {"ink_shapes.emf", "ink_shapes.png", 162, 121, 6, 40},
        {"ink_arcs.emf", "ink_arcs.png", 162, 121, 6, 40},
        {"lo_shapes.emf", "lo_shapes.png", 149, 109, 6, 40},
        {"lo_text.emf", "lo_text.png", 189, 69, 6, 40},
        {"ink_dash.emf", "ink_dash.png", 162, 121, 6, 40},
        {"ink_shapes.wmf", "ink_shapes.png", 160, 120, 6, 40},
        {"ink_arcs.wmf", "ink_arcs.png", 160, 120, 6, 40},
        {"ink_accents.wmf", "ink_accents.png", 240, 150, 6, 40},
        {"lo_shapes.wmf", "lo_shapes.png", 150, 109, 6, 40},
        {"lo_accents.wmf", "lo_accents_wmf.png", 225, 135, 14, 96},
        {"lo_bare.wmf", "lo_bare_wmf.png", 282, 211, 14, 96},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.file);
        ViewerModel m;
        prepare(m);
        m.loadImage(kFixtures + "/" + row.file);
        ASSERT_TRUE(m.hasPixels());
        EXPECT_EQ(m.getWidth(), row.width);
        EXPECT_EQ(m.getHeight(), row.height);
        EXPECT_EQ(m.getUndo(), 0);
        const QImage reference(kFixtures + "/" + row.reference);
        ASSERT_FALSE(reference.isNull());
        const QImage ours = m.image()->toArgb32().convertToFormat(QImage::Format_RGB32);
        const QImage expected = onWhite(reference, ours.size());
        const double mean = imagecompare::meanDifference(ours, expected);
        const int coarse = imagecompare::coarseDifference(ours, expected);
        EXPECT_LT(mean, row.maxMean);
        EXPECT_LE(coarse, row.maxCoarse);
    }
}

namespace {

// A picture loaded through LoadImage as straight RGB; null when it did not load.
QImage loaded(const char* name)
{
    ViewerModel m;
    prepare(m);
    m.loadImage(kFixtures + "/" + name);
    return m.hasPixels() ? m.image()->toArgb32().convertToFormat(QImage::Format_RGB32) : QImage();
}

// Dashes met along a row: runs of pixels with a channel below 160.
int dashesAlong(const QImage& image, int y)
{
    int runs = 0;
    bool inside = false;
    for (int x = 0; x < image.width(); ++x) {
        const QRgb p = image.pixel(x, y);
        const bool dark = std::min({qRed(p), qGreen(p), qBlue(p)}) < 160;
        if (dark && !inside) ++runs;
        inside = dark;
    }
    return runs;
}

} // namespace

// gnuplot writes its plot's text as 8-bit text records and its grid as dots: short segments whose
// pens have flat ends. Its own PNG of the same plot lays the plot out by other font metrics, so the
// texts are looked for in boxes around where that PNG has them (each box holds only that text in
// both pictures), with about as much ink as there; and the grid line at x = 5 (pixel columns 156
// and 157) is broken into dots below the key: some rows light, some grey.
TEST(Metafiles, GnuplotPlotKeepsItsTextAndDottedGrid)
{
    const QImage ours = loaded("gp_plot.emf");
    ASSERT_FALSE(ours.isNull());
    ASSERT_EQ(ours.size(), QSize(279, 199)); // frame 7383 x 5274 hundredths of a millimetre at 96 dpi
    const QImage reference(kFixtures + "/gp_plot.png");
    ASSERT_EQ(reference.size(), QSize(280, 200));
    struct Text {
        const char* name;
        QRect box;
    };
    const Text texts[] = {
        {"title", QRect(QPoint(95, 15), QPoint(220, 45))},
        {"y label", QRect(QPoint(5, 55), QPoint(32, 140))},
        {"y tick labels", QRect(QPoint(34, 45), QPoint(58, 150))},
        {"x tick labels", QRect(QPoint(55, 143), QPoint(268, 172))},
        {"x label", QRect(QPoint(115, 174), QPoint(195, 198))},
        {"key", QRect(QPoint(120, 62), QPoint(185, 86))},
    };
    for (const Text& t : texts) {
        SCOPED_TRACE(t.name);
        const int expected = imagecompare::inkIn(reference, t.box);
        ASSERT_GT(expected, 80);
        const int ink = imagecompare::inkIn(ours, t.box);
        EXPECT_GE(ink, expected / 2);
        EXPECT_LE(ink, expected * 2);
    }
    int light = 0, grey = 0, rows = 0;
    for (int y = 86; y < 128; ++y, ++rows) {
        int darkest = 255;
        for (int x = 150; x < 166; ++x)
            darkest = std::min(
                darkest, std::max({qRed(ours.pixel(x, y)), qGreen(ours.pixel(x, y)), qBlue(ours.pixel(x, y))}));
        if (darkest >= 220) ++light;
        if (darkest < 200) ++grey;
    }
    EXPECT_GE(light, rows / 6);
    EXPECT_GE(grey, rows / 6);
}

// Inkscape's dashed strokes (user-style pens) keep their gaps: as many dashes along each line as in
// Inkscape's own PNG, 7 of 12 + 8 pixels and 12 round dots of 2 + 10.
TEST(Metafiles, InkscapeDashedStrokesKeepTheirGaps)
{
    const QImage ours = loaded("ink_dash.emf");
    ASSERT_FALSE(ours.isNull());
    const QImage reference(kFixtures + "/ink_dash.png");
    ASSERT_FALSE(reference.isNull());
    for (const int y : {20, 50}) {
        SCOPED_TRACE(y);
        EXPECT_EQ(dashesAlong(ours, y), dashesAlong(reference, y));
        EXPECT_GT(dashesAlong(reference, y), 5);
    }
}

// WMF text drawn with the fonts of the system: LibreOffice writes text as TextOut in the font's
// character set (ANSI: "\xC4\xD6\xFC \xE9" is "ÄÖü é") with bold and italic fonts of one face,
// Inkscape writes each glyph as filled polygons. The boxes are where the producer's render puts each
// glyph (a pixel of margin), and where it puts the marks above the letters; the fills' centres are
// the centres of the two filled polygons.
TEST(Metafiles, WmfTextKeepsItsCharactersFacesAndFills)
{
    struct Glyph {
        const char* name;
        QRect box;
        QRect marks;
    };
    struct Row {
        const char* file;
        const char* reference;
        std::vector<Glyph> accented;
        QRect regular, bold, italic; // "Hill" in each face
        QPoint blue, green;
    };
    const Row rows[] = {
        {"lo_accents.wmf", "lo_accents_wmf.png",
            {{"A diaeresis", QRect(2, 6, 20, 27), QRect(2, 6, 20, 5)},
                {"O diaeresis", QRect(23, 6, 20, 27), QRect(23, 6, 20, 5)},
                {"u diaeresis", QRect(45, 11, 15, 22), QRect(45, 11, 15, 5)},
                {"e acute", QRect(71, 9, 15, 24), QRect(71, 9, 15, 7)}},
            QRect(5, 55, 41, 22), QRect(4, 99, 50, 22), QRect(72, 99, 45, 22), QPoint(182, 27), QPoint(187, 110)},
        {"ink_accents.wmf", "ink_accents.png",
            {{"A diaeresis", QRect(9, 13, 21, 28), QRect(9, 13, 21, 5)},
                {"O diaeresis", QRect(29, 13, 21, 28), QRect(29, 13, 21, 5)},
                {"u diaeresis", QRect(52, 18, 15, 23), QRect(52, 18, 15, 5)},
                {"e acute", QRect(78, 17, 16, 24), QRect(78, 17, 16, 6)}},
            QRect(12, 63, 41, 23), QRect(12, 108, 49, 23), QRect(80, 108, 45, 23), QPoint(190, 35), QPoint(195, 118)},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.file);
        const QImage ours = loaded(row.file);
        ASSERT_FALSE(ours.isNull());
        const QImage reference = onWhite(QImage(kFixtures + "/" + row.reference), ours.size());
        // Every accented letter is drawn, its mark too, with about the producer's ink.
        for (const Glyph& g : row.accented) {
            SCOPED_TRACE(g.name);
            EXPECT_GT(imagecompare::inkIn(ours, g.box), 0.6 * imagecompare::inkIn(reference, g.box));
            EXPECT_GT(imagecompare::inkIn(ours, g.marks), 0.5 * imagecompare::inkIn(reference, g.marks));
        }
        // Bold is the same word with thicker strokes; italic has the regular weight and leans right
        // further than the upright word.
        const double regular = imagecompare::inkIn(ours, row.regular);
        EXPECT_GT(imagecompare::inkIn(ours, row.bold), 1.5 * regular);
        EXPECT_LT(imagecompare::inkIn(ours, row.italic), 1.3 * regular);
        EXPECT_GT(imagecompare::inkSlant(ours, row.italic) - imagecompare::inkSlant(ours, row.regular), 1.5);
        // The filled polygons keep their colours.
        const auto near = [](QRgb got, QRgb want) {
            return std::abs(qRed(got) - qRed(want)) <= 6 && std::abs(qGreen(got) - qGreen(want)) <= 6
                && std::abs(qBlue(got) - qBlue(want)) <= 6;
        };
        EXPECT_TRUE(near(ours.pixel(row.blue), qRgb(0x20, 0x50, 0xD0))) << std::hex << ours.pixel(row.blue);
        EXPECT_TRUE(near(ours.pixel(row.green), qRgb(0x20, 0xA0, 0x40))) << std::hex << ours.pixel(row.green);
    }
}

namespace {

QByteArray fixture(const char* name)
{
    QFile f(kFixtures + "/" + name);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

uint32_t u32(const QByteArray& b, qsizetype at)
{
    const auto* p = reinterpret_cast<const uchar*>(b.constData() + at);
    return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}

QByteArray put32(QByteArray b, qsizetype at, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        b[at + i] = char((v >> (8 * i)) & 0xFF);
    return b;
}

QByteArray put16(QByteArray b, qsizetype at, uint16_t v)
{
    b[at] = char(v & 0xFF);
    b[at + 1] = char(v >> 8);
    return b;
}

// Offset of the first EMF record of a type, -1 when there is none.
qsizetype emfRecord(const QByteArray& emf, uint32_t type)
{
    for (qsizetype at = 0; at + 8 <= emf.size() && u32(emf, at + 4) >= 8; at += u32(emf, at + 4))
        if (u32(emf, at) == type) return at;
    return -1;
}

// Offset of the first WMF record with a function number (after the placeable and standard
// headers), -1 when there is none.
qsizetype wmfRecord(const QByteArray& wmf, uint16_t function)
{
    for (qsizetype at = 22 + 18; at + 6 <= wmf.size() && u32(wmf, at) >= 3; at += qsizetype(u32(wmf, at)) * 2)
        if ((uchar(wmf[at + 4]) | (uchar(wmf[at + 5]) << 8)) == function) return at;
    return -1;
}

// A placeable WMF of 100 x 100 pixels (96 units an inch) with two object entries, holding the
// given records (function, parameter words) and the end record.
using WmfRecords = std::vector<std::pair<uint16_t, std::vector<uint16_t>>>;

QByteArray smallWmf(const WmfRecords& records)
{
    QByteArray body;
    uint32_t largest = 3;
    for (const auto& [function, params] : records) {
        const uint32_t words = uint32_t(3 + params.size());
        largest = std::max(largest, words);
        body = put32(body + QByteArray(4, '\0'), body.size(), words);
        body = put16(body + QByteArray(2, '\0'), body.size(), function);
        for (uint16_t v : params)
            body = put16(body + QByteArray(2, '\0'), body.size(), v);
    }
    body += QByteArray("\x03\0\0\0\0\0", 6); // end record
    QByteArray placeable(22, '\0');
    placeable = put32(placeable, 0, 0x9AC6CDD7);
    placeable = put16(put16(placeable, 10, 100), 12, 100);
    placeable = put16(placeable, 14, 96);
    uint16_t sum = 0;
    for (int i = 0; i < 10; ++i)
        sum ^= uint16_t(uchar(placeable[2 * i]) | (uchar(placeable[2 * i + 1]) << 8));
    placeable = put16(placeable, 20, sum);
    QByteArray header(18, '\0');
    header = put16(put16(put16(header, 0, 1), 2, 9), 4, 0x0300);
    header = put32(header, 6, uint32_t((18 + body.size()) / 2));
    header = put16(header, 10, 2);
    header = put32(header, 12, largest);
    return placeable + header + body;
}

} // namespace

TEST(Metafiles, UndrawableMetafileKeepsTheImageAndItsUndo)
{
    const QByteArray emf = fixture("lo_shapes.emf");
    const QByteArray wmf = fixture("ink_shapes.wmf");
    const QByteArray wmfBitmap = fixture("ink_arcs.wmf");
    ASSERT_FALSE(emf.isEmpty() || wmf.isEmpty() || wmfBitmap.isEmpty());
    const qsizetype polygon = emfRecord(emf, 3);
    const qsizetype eof = emfRecord(emf, 14);
    const qsizetype stretchDib = wmfRecord(wmfBitmap, 0x0F43);
    const qsizetype selectObject = wmfRecord(wmf, 0x012D);
    const qsizetype createBrush = wmfRecord(wmf, 0x02FC);
    ASSERT_GT(selectObject, 0);
    ASSERT_GT(createBrush, 0);
    ASSERT_GT(polygon, 0);
    ASSERT_GT(eof, 0);
    ASSERT_GT(stretchDib, 0);
    // A red brush selected and deleted, its entry then taken by a pen: a rectangle drawn then has
    // a selection naming a pen as its brush, and the file is refused. With a new brush selected
    // first it draws.
    const auto brushReused = [](bool selectNewBrush) {
        WmfRecords records
            = {{0x02FC, {0, 0x00FF, 0x0000, 0}}, {0x012D, {0}}, {0x01F0, {0}}, {0x02FA, {0, 1, 0, 0, 0}}};
        if (selectNewBrush) {
            records.push_back({0x02FC, {0, 0x00FF, 0x0000, 0}});
            records.push_back({0x012D, {1}});
        }
        records.push_back({0x041B, {90, 90, 10, 10}});
        return smallWmf(records);
    };
    {
        const QString good = testenv::makeTempDir(QStringLiteral("wmfgood")) + "/newbrush.wmf";
        samples::writeFile(good, brushReused(true));
        ViewerModel m;
        prepare(m);
        m.loadImage(good);
        ASSERT_TRUE(m.hasPixels());
        EXPECT_EQ(m.getWidth(), 100);
        gdiplus::Argb centre = 0;
        ASSERT_EQ(m.image()->getPixel(50, 50, &centre), gdiplus::Status::Ok);
        EXPECT_EQ(centre & 0xFFFFFFu, 0xFF0000u); // red: the rectangle drawn with the new brush
    }
    struct Row {
        const char* name;
        const char* extension;
        QByteArray bytes;
    };
    const Row rows[] = {
        {"EmfTruncated", ".emf", emf.left(emf.size() / 2)},
        {"EmfRecordPastTheEnd", ".emf", put32(emf, polygon + 4, 0x7FFFFFF0)},
        {"EmfWithoutEndRecord", ".emf", emf.left(eof)},
        {"EmfPolygonCountPastItsRecord", ".emf", put32(emf, polygon + 24, 0x10000000)},
        {"EmfFrameBeyondTheLimits", ".emf", put32(emf, 24 + 8, 0x7FFFFF00)},
        // The EMF+ header's dual flag cleared: EMF+ drawing only, which neither player draws.
        {"EmfPlusOnly", ".emf", put16(emf, 108 + 18, 0)},
        {"WmfTruncated", ".wmf", wmf.left(wmf.size() / 2)},
        {"WmfRecordPastTheEnd", ".wmf", put32(wmf, 22 + 18, 0x7FFFFFF0)},
        // Placeable box 32767 units wide at one unit an inch: 3 million pixels at 96 dpi.
        {"WmfBoxBeyondTheLimits", ".wmf", put16(put16(wmf, 10, 32767), 14, 1)},
        // The stretched bitmap's header declares 40000 columns.
        {"WmfBitmapBeyondTheLimits", ".wmf", put32(wmfBitmap, stretchDib + 28 + 4, 40000)},
        // Records that name what is not there: an object index past the object table, a pattern
        // brush without its bitmap, an object of the wrong kind.
        {"WmfObjectIndexPastTheTable", ".wmf", put16(wmf, selectObject + 6, 0xFFF0)},
        {"WmfPatternBrushWithoutBitmap", ".wmf", put16(wmf, createBrush + 6, 3)},
        // A palette selected from an entry that holds a pen.
        {"WmfPaletteFromAPen", ".wmf", put16(wmf, selectObject + 4, 0x0234)},
        {"WmfSelectedBrushDeletedAndItsEntryReused", ".wmf", brushReused(false)},
        {"TextNamedEmf", ".emf", QByteArray("not a picture of any kind\n")},
        {"TextNamedWmf", ".wmf", QByteArray("not a picture of any kind\n")},
    };
    const QString dir = testenv::makeTempDir(QStringLiteral("metafiles"));
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        ViewerModel m;
        prepare(m);
        m.loadImage(pngFile(6, 4, QStringLiteral("before.png")));
        markEdit(m, 200);
        ASSERT_EQ(m.getUndo(), 1);
        const QString path = dir + "/" + row.name + row.extension;
        samples::writeFile(path, row.bytes);
        m.loadImage(path);
        EXPECT_EQ(m.getWidth(), 6);
        EXPECT_EQ(m.getHeight(), 4);
        EXPECT_EQ(m.getUndo(), 1);
        EXPECT_EQ(marker(m), 200);
        m.undo();
        EXPECT_EQ(marker(m), 0); // the history is the one the image had
    }
}

// The records real producers write, each drawn where and how it says, in a 100 x 100 pixel
// placeable file of one unit a pixel: mapping (the window onto the box, whatever the mapping mode),
// window moves kept by SaveDC and RestoreDC, shapes, pens, clipping, text backgrounds and bitmaps.
TEST(Metafiles, WmfRecordsDrawWhatTheySay)
{
    const QRgb white = qRgb(255, 255, 255), red = qRgb(255, 0, 0), green = qRgb(0, 255, 0), blue = qRgb(0, 0, 255);
    const std::pair<uint16_t, std::vector<uint16_t>> redBrush {0x02FC, {0, 0x00FF, 0x0000, 0}}, select0 {0x012D, {0}};
    // A 2 x 1 bitmap, blue then red, 24 bits a pixel.
    const std::vector<uint16_t> dib
        = {40, 0, 2, 0, 1, 0, 1, 24, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x00FF, 0x0000, 0xFF00, 0x0000};
    const auto with = [](std::vector<uint16_t> head, const std::vector<uint16_t>& tail) {
        head.insert(head.end(), tail.begin(), tail.end());
        return head;
    };
    struct Row {
        const char* name;
        WmfRecords records;
        std::vector<std::pair<QPoint, QRgb>> probes;
    };
    const Row rows[] = {
        {"Ellipse", {redBrush, select0, {0x0418, {90, 90, 10, 10}}}, {{{50, 50}, red}, {{13, 13}, white}}},
        // The window 50 units wide on the 100-pixel box, the mapping mode left as text mode (as
        // LibreOffice writes it), then moved by 10 units.
        {"WindowExtent", {{0x0103, {1}}, {0x020C, {50, 50}}, redBrush, select0, {0x041B, {40, 40, 20, 20}}},
            {{{60, 60}, red}, {{30, 30}, white}, {{90, 90}, white}}},
        {"MovedWindowOrigin",
            {{0x0103, {8}}, {0x020C, {50, 50}}, {0x020B, {5, 5}}, {0x020F, {5, 5}}, redBrush, select0,
                {0x041B, {40, 40, 20, 20}}},
            {{{25, 25}, red}, {{65, 65}, white}}},
        // RestoreDC brings the window back; a later move starts from the restored origin.
        {"SaveAndRestore",
            {{0x020C, {50, 50}}, {0x001E, {}}, {0x020C, {100, 100}}, {0x020B, {40, 40}}, {0x0127, {0xFFFF}},
                {0x020F, {10, 10}}, redBrush, select0, {0x041B, {40, 40, 20, 20}}},
            {{{25, 25}, red}, {{65, 65}, white}}},
        {"IntersectClipRect", {{0x0416, {50, 50, 0, 0}}, redBrush, select0, {0x041B, {100, 100, 0, 0}}},
            {{{25, 25}, red}, {{75, 75}, white}, {{75, 25}, white}}},
        {"ExcludeClipRect", {{0x0415, {50, 50, 0, 0}}, redBrush, select0, {0x041B, {100, 100, 0, 0}}},
            {{{25, 25}, white}, {{75, 75}, red}}},
        // Counterclockwise from the right (0 degrees) to the top: the top right quarter.
        {"Pie", {redBrush, select0, {0x081A, {10, 50, 50, 90, 90, 90, 10, 10}}},
            {{{65, 35}, red}, {{35, 65}, white}, {{35, 35}, white}}},
        {"RoundRect", {redBrush, select0, {0x061C, {40, 40, 90, 90, 10, 10}}}, {{{50, 50}, red}, {{11, 11}, white}}},
        {"PolylineWithAWidePen", {{0x02FA, {0, 10, 0, 0x0000, 0x00FF}}, select0, {0x0325, {2, 0, 50, 100, 50}}},
            {{{50, 50}, blue}, {{50, 53}, blue}, {{50, 40}, white}}},
        {"PolyPolygonWithAHole",
            {redBrush, select0,
                {0x0538, {2, 5, 5, 10, 10, 90, 10, 90, 90, 10, 90, 10, 10, 30, 30, 70, 30, 70, 70, 30, 70, 30, 30}}},
            {{{20, 20}, red}, {{50, 50}, white}}},
        // An opaque ExtTextOut without characters fills its rectangle with the background colour.
        {"ExtTextOutOpaque", {{0x0201, {0xFF00, 0}}, {0x0A32, {50, 20, 0, 2, 20, 20, 80, 80}}},
            {{{50, 50}, green}, {{10, 10}, white}}},
        {"PatBlt", {redBrush, select0, {0x061D, {0x0021, 0x00F0, 50, 100, 0, 0}}},
            {{{50, 25}, red}, {{50, 75}, white}}},
        {"StretchDIB", {{0x0F43, with({0x0020, 0x00CC, 0, 1, 2, 0, 0, 100, 100, 0, 0}, dib)}},
            {{{25, 50}, blue}, {{75, 50}, red}}},
        {"SetDIBitsToDevice", {{0x0D33, with({0, 1, 0, 0, 0, 1, 2, 10, 10}, dib)}},
            {{{10, 10}, blue}, {{11, 10}, red}, {{13, 10}, white}}},
        {"DIBCreatePatternBrush", {{0x0142, with({5, 0}, dib)}, select0, {0x041B, {100, 100, 0, 0}}},
            {{{50, 50}, blue}, {{51, 50}, red}}},
        // Escapes and raster operations of lines carry nothing drawn.
        {"EscapeAndRop2",
            {{0x0626, {15, 4, 0x4D57, 0x4346}}, {0x0104, {13}}, redBrush, select0, {0x041B, {60, 60, 40, 40}}},
            {{{50, 50}, red}, {{20, 20}, white}}},
    };
    const QString dir = testenv::makeTempDir(QStringLiteral("wmfrecords"));
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const QString path = dir + "/" + row.name + ".wmf";
        samples::writeFile(path, smallWmf(row.records));
        ViewerModel m;
        prepare(m);
        m.loadImage(path);
        ASSERT_TRUE(m.hasPixels());
        ASSERT_EQ(m.getWidth(), 100);
        ASSERT_EQ(m.getHeight(), 100);
        const QImage picture = m.image()->toArgb32();
        for (const auto& [at, want] : row.probes) {
            const QRgb got = picture.pixel(at);
            EXPECT_LE(std::abs(qRed(got) - qRed(want)) + std::abs(qGreen(got) - qGreen(want))
                    + std::abs(qBlue(got) - qBlue(want)),
                24)
                << at.x() << "," << at.y() << " " << std::hex << got;
        }
    }
}

TEST(Metafiles, TheViewersOwnRecordingsStillLoad)
{
    const QString dir = testenv::makeTempDir(QStringLiteral("own"));
    ViewerModel m;
    prepare(m);
    m.loadImage(pngFile(13, 7, QStringLiteral("own.png")));
    const QImage before = m.image()->toArgb32();
    for (const char* name : {"own.emf", "own.wmf"}) {
        SCOPED_TRACE(name);
        ASSERT_EQ(gdiplus::saveEmf(*m.image(), dir + "/" + name), gdiplus::Status::Ok);
        ViewerModel back;
        prepare(back);
        back.loadImage(dir + "/" + name);
        ASSERT_TRUE(back.hasPixels());
        EXPECT_EQ(back.image()->toArgb32(), before);
    }
}
