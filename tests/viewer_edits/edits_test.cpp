// Edits, conversions and drawing of the viewer through its dispatch interface.
#include "viewer_edits_fixture.h"

#include "decode_bombs.h"
#include "gdiplus/encoders.h"

#include <QFontDatabase>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

using namespace editstest;
using gdiplus::PixelFormat;

// Every edit member called before any image is loaded must leave no image and no undo step.
TEST(ViewerEdits, NothingHappensBeforeALoad)
{
    Control c;
    c.call(lv::id("DrawText"), {Variant(int16_t(1)), Variant(int16_t(1)), Variant("text")});
    c.call(lv::id("ConvertImageToGrayScaled"));
    c.call(lv::id("Crop"), {Variant(0), Variant(0), Variant(5), Variant(5)});
    c.call(lv::id("Resize"), {Variant(10), Variant(10)});
    EXPECT_FALSE(c.object->model().hasImage());
    EXPECT_EQ(c.undo(), 0);
    // SaveAsPng gets a name without an extension. It must report failure, and no never.png may
    // appear.
    EXPECT_FALSE(c.ok(lv::id("SaveAsPng"), {Variant(folder() + "/never")}));
    EXPECT_FALSE(QFile::exists(folder() + "/never.png"));
}

TEST(ViewerEdits, BlackWhiteAndGreyEdgeColours)
{
    // Four edge colours for the black-and-white and grey conversions, one per pixel.
    QImage img(4, 1, QImage::Format_RGB32);
    img.setPixel(0, 0, qRgb(129, 129, 129));
    img.setPixel(1, 0, qRgb(128, 255, 255));
    img.setPixel(2, 0, qRgb(0, 204, 255));
    img.setPixel(3, 0, qRgb(0, 204, 254));
    const QString path = writeImage(img, "edges.png", "PNG");
    {
        Control c;
        c.call(lv::id("LoadImage"), {Variant(path)});
        // Grey 129 must turn white while (128, 255, 255) turns black, and the result is a 1-bit
        // indexed image.
        c.call(lv::id("ConvertImageToBlackWhite"));
        EXPECT_EQ(c.format(), PixelFormat::Indexed1);
        EXPECT_EQ(c.pixel(0, 0), 0xFFFFFFFFu);
        EXPECT_EQ(c.pixel(1, 0), 0xFF000000u);
        EXPECT_EQ(c.undo(), 1);
        // Grey on a 1-bit image does nothing and records nothing.
        c.call(lv::id("ConvertImageToGrayScaled"));
        EXPECT_EQ(c.undo(), 1);
        EXPECT_EQ(c.format(), PixelFormat::Indexed1);
    }
    {
        Control c;
        c.call(lv::id("LoadImage"), {Variant(path)});
        // GrayScaled2 keeps (0, 204, 255) unchanged, while (0, 204, 254), one blue level away,
        // turns grey. For that pixel, red is zero, so only 0.587 x 204 + 0.114 x 254 counts.
        c.call(lv::id("ConvertImageToGrayScaled2"));
        EXPECT_EQ(c.pixel(2, 0) & 0xFFFFFFu, 0x00CCFFu);
        EXPECT_EQ(c.pixel(3, 0) & 0xFFFFFFu, 0x949494u); // trunc(119.748 + 28.956) = 148
        EXPECT_EQ(c.undo(), 1);
    }
}

TEST(ViewerEdits, GreyOfAGifLeavesA24BitImage)
{
    QImage img(8, 8, QImage::Format_Indexed8);
    // Index 0 is red and index 1 is blue. fill(0) makes every pixel red.
    img.setColorTable({qRgb(255, 0, 0), qRgb(0, 0, 255)});
    img.fill(0);
    const QString path = folder() + "/eight.gif"; // Qt has no GIF writer: our encoder writes it
    ASSERT_EQ(gdiplus::saveImage(gdiplus::Bitmap::fromImage(img, PixelFormat::Indexed8), path, "image/gif"),
        gdiplus::Status::Ok);
    Control c;
    c.call(lv::id("LoadImage"), {Variant(path)});
    // The GIF loads as an 8-bit indexed image.
    ASSERT_EQ(c.format(), PixelFormat::Indexed8);
    c.call(lv::id("ConvertImageToGrayScaled"));
    // Grey conversion of an indexed image leaves a 24-bit image rather than an indexed one.
    EXPECT_EQ(c.format(), PixelFormat::Rgb24);
    // Red 255 weighted by 0.299 gives 76.2 in every channel.
    EXPECT_NEAR(gdiplus::redOf(c.pixel(3, 3)), 76, 1);
    EXPECT_EQ(c.undo(), 1);
}

TEST(ViewerEdits, CropAndResizeBounds)
{
    const QString path = writeImage(filled(100, 80, qRgb(1, 2, 3)), "crop.png", "PNG");
    struct Row {
        const char* name;
        int left, top, width, height;
        int w, h, undo;
    };
    // Crops of the 100 x 80 image, with the size afterwards and the steps recorded. A width of
    // 5000 from (10, 10) is cut to 100 - 10 by 80 - 10 = 90 x 70. The origin (-10, -20) with size
    // 30 x 40 reaches (20, 20), leaving 20 x 20. For lowestOrigin, INT32_MIN + INT32_MAX = -1 is
    // the right edge, so no pixel is covered. For largestSize, 10 + INT32_MAX passes the int
    // range, yet the crop is still expected to clip to 90 x 70.
    const Row rows[] = {
        {"cutToTheImage", 10, 10, 5000, 5000, 90, 70, 1},
        {"zeroWidth", 10, 10, 0, 50, 100, 80, 0},
        {"zeroHeight", 10, 10, 50, 0, 100, 80, 0},
        {"wholyOutside", 200, 200, 10, 10, 100, 80, 0},
        {"negativeOrigin", -10, -20, 30, 40, 20, 20, 1},
        {"negativeSize", 10, 10, -5, 5, 100, 80, 0},
        {"inside", 1, 2, 3, 4, 3, 4, 1},
        // A caller asking for "everything from here on" with the largest width and height.
        {"largestSize", 10, 10, INT32_MAX, INT32_MAX, 90, 70, 1},
        {"largestOrigin", INT32_MAX, INT32_MAX, 10, 10, 100, 80, 0},
        {"lowestOrigin", INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX, 100, 80, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Control c;
        c.call(lv::id("LoadImage"), {Variant(path)});
        c.call(lv::id("Crop"), {Variant(row.left), Variant(row.top), Variant(row.width), Variant(row.height)});
        EXPECT_EQ(c.call(lv::id("GetWidth")).toInt32(), row.w);
        EXPECT_EQ(c.call(lv::id("GetHeight")).toInt32(), row.h);
        EXPECT_EQ(c.undo(), row.undo);
    }
    struct Size {
        int w, h;
        int expectW, expectH;
    };
    // Widths or heights of 0, -1 or 20000 leave the image at 100 x 80, while 1 x 1 is accepted.
    const Size sizes[] = {{50, 40, 50, 40}, {0, 10, 100, 80}, {10, -1, 100, 80}, {20000, 10, 100, 80}, {1, 1, 1, 1}};
    for (const Size& s : sizes) {
        SCOPED_TRACE(s.w);
        Control c;
        c.call(lv::id("LoadImage"), {Variant(path)});
        c.call(lv::id("Resize"), {Variant(s.w), Variant(s.h)});
        EXPECT_EQ(c.call(lv::id("GetWidth")).toInt32(), s.expectW);
        EXPECT_EQ(c.call(lv::id("GetHeight")).toInt32(), s.expectH);
        // The displayed width follows the resize.
        EXPECT_EQ(c.object->model().displayedWidth(), s.expectW);
    }
}

// Each turn and mirror by DISPID on a 4 x 2 image with one red pixel at (0, 0): where the pixel
// lands (worked by hand), the image and displayed sizes, one recorded step.
TEST(ViewerEdits, RotationsAndFlipsMoveThePixels)
{
    QImage img = filled(4, 2, qRgb(90, 90, 90));
    img.setPixel(0, 0, qRgb(255, 0, 0));
    const QString path = writeImage(img, "turn.png", "PNG");
    struct Row {
        const char* name;
        automation::DispId id;
        std::vector<Variant> args;
        int w, h; // size afterwards, image and displayed
        int x, y; // where the red pixel is afterwards
    };
    // Red pixel (0, 0) of the 4 x 2 image. Rotate90 sends (x, y) to (h - 1 - y, x) = (1, 0), a
    // clockwise turn. Rotate270 sends it to (y, w - 1 - x) = (0, 3). Flip(true) mirrors rows,
    // giving (0, 1), and Flip(false) mirrors columns, giving (3, 0).
    const Row rows[] = {
        {"Rotate90", lv::id("Rotate90"), {}, 2, 4, 1, 0},
        {"Rotate180", lv::id("Rotate180"), {}, 4, 2, 3, 1},
        {"Rotate270", lv::id("Rotate270"), {}, 2, 4, 0, 3},
        {"FlipVertically", lv::id("Flip"), {Variant(true)}, 4, 2, 0, 1},
        {"FlipHorizontally", lv::id("Flip"), {Variant(false)}, 4, 2, 3, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Control c;
        c.call(lv::id("LoadImage"), {Variant(path)});
        std::vector<Variant> args = row.args;
        c.d.call(row.id, args);
        ASSERT_EQ(c.call(lv::id("GetWidth")).toInt32(), row.w);
        ASSERT_EQ(c.call(lv::id("GetHeight")).toInt32(), row.h);
        EXPECT_EQ(c.object->model().displayedWidth(), row.w);
        EXPECT_EQ(c.object->model().displayedHeight(), row.h);
        int reds = 0;
        for (int y = 0; y < row.h; ++y)
            for (int x = 0; x < row.w; ++x)
                if ((c.pixel(x, y) & 0xFFFFFFu) == 0xFF0000u) {
                    ++reds;
                    EXPECT_EQ(QPoint(x, y), QPoint(row.x, row.y));
                }
        // Exactly one red pixel: turns and mirrors move pixels without duplicating them.
        EXPECT_EQ(reds, 1);
        EXPECT_EQ(c.undo(), 1);
        // Undo brings back both the 4 x 2 size and the red pixel at (0, 0).
        c.call(lv::id("Undo"));
        EXPECT_EQ(c.pixel(0, 0) & 0xFFFFFFu, 0xFF0000u);
        EXPECT_EQ(c.call(lv::id("GetWidth")).toInt32(), 4);
    }
}

TEST(ViewerEdits, RotationSwapsTheDisplayedSize)
{
    const QString path = writeImage(filled(640, 480, qRgb(9, 9, 9)), "rot.png", "PNG");
    Control c;
    c.call(lv::id("LoadImage"), {Variant(path)});
    c.call(lv::id("Rotate90"));
    // A 640 x 480 image turned by 90 degrees displays as 480 x 640.
    EXPECT_EQ(c.object->model().displayedWidth(), 480);
    EXPECT_EQ(c.object->model().displayedHeight(), 640);
}

TEST(ViewerEdits, LogoAtFullTransparencyChangesNothingButRecords)
{
    const QString base = writeImage(filled(30, 20, qRgb(10, 200, 30)), "base.png", "PNG");
    const QString logo = writeImage(filled(10, 10, qRgb(250, 0, 0)), "logo.png", "PNG");
    Control c;
    c.call(lv::id("LoadImage"), {Variant(base)});
    // The arguments are the file, the rectangle over the whole image, transparent colour 0 (black,
    // absent from the logo) and 100, the full transparency named in the test. Nothing visible
    // changes, but a step is recorded.
    c.call(lv::id("DrawLogo"),
        {Variant(logo), Variant(0), Variant(0), Variant(30), Variant(20), Variant(0), Variant(100)});
    EXPECT_EQ(c.undo(), 1);
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 30; ++x)
            ASSERT_EQ(c.pixel(x, y) & 0xFFFFFFu, 0x0AC81Eu);
    // The image watermark at 30 per cent: 0.3 x 250 + 0.7 x 10 = 82.
    c.call(lv::id("DrawWaterMarkImage"), {Variant(logo), Variant(0), Variant(0), Variant(10), Variant(10)});
    EXPECT_NEAR(gdiplus::redOf(c.pixel(5, 5)), 82, 2);
    // The logo has no green, so 0.7 x 200 = 140 remains.
    EXPECT_NEAR(gdiplus::greenOf(c.pixel(5, 5)), 140, 2);
    // Point (20, 15) lies outside the 10 x 10 rectangle.
    EXPECT_EQ(c.pixel(20, 15) & 0xFFFFFFu, 0x0AC81Eu);
    // A logo colour made transparent is not drawn.
    c.call(lv::id("DrawLogo"),
        {Variant(logo), Variant(0), Variant(0), Variant(30), Variant(20), Variant(int32_t(0x0000FA)), Variant(0)});
    EXPECT_NEAR(gdiplus::redOf(c.pixel(5, 5)), 82, 2);
    // Three steps: the first logo, the watermark and the second logo.
    EXPECT_EQ(c.undo(), 3);
}

// A large image file drawn into a small rectangle is decoded at the size it is drawn, never whole,
// and the watermark's opacity and the logo's transparency colour apply to those pixels: the 16000 x
// 16000 PNG (black) costs what a small picture costs, whichever member draws it.
TEST(ViewerEdits, ALargeImageFileDrawnSmallTakesTheMemoryOfItsDrawnSize)
{
    const QString base = writeImage(filled(64, 48, qRgb(10, 200, 30)), "smallbase.png", "PNG");
    const QString large = testsupport::largestAllowedPng();
    struct Row {
        const char* name;
        automation::DispId member;
        std::vector<Variant> extra; // arguments after the rectangle
        QRgb drawn; // what the rectangle shows
    };
    // DrawImage shows the black file. The 30 per cent watermark leaves 0.7 of the base (10, 200,
    // 30), which is (7, 140, 21). The logo at 50 with white transparent (white is absent from the
    // file) halves the base to (5, 100, 15). With black transparent, nothing is drawn and the base
    // shows.
    const Row rows[] = {
        {"DrawImage", lv::id("DrawImage"), {}, qRgb(0, 0, 0)},
        {"DrawWaterMarkImage", lv::id("DrawWaterMarkImage"), {}, qRgb(7, 140, 21)},
        {"DrawLogo at half", lv::id("DrawLogo"), {Variant(int32_t(0xFFFFFF)), Variant(50)}, qRgb(5, 100, 15)},
        {"DrawLogo with black transparent", lv::id("DrawLogo"), {Variant(int32_t(0)), Variant(0)}, qRgb(10, 200, 30)},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Each draw runs in a child process, so its peak memory is measured apart from this one.
        // run.result carries the lambda's answer.
        const testsupport::ChildRun run = testsupport::runInChild([&] {
            Control c;
            c.call(lv::id("LoadImage"), {Variant(base)});
            std::vector<Variant> args {Variant(large), Variant(0), Variant(0), Variant(40), Variant(30)};
            args.insert(args.end(), row.extra.begin(), row.extra.end());
            c.d.call(row.member, args);
            const auto near = [](QRgb a, QRgb b) {
                return std::abs(qRed(a) - qRed(b)) <= 1 && std::abs(qGreen(a) - qGreen(b)) <= 1
                    && std::abs(qBlue(a) - qBlue(b)) <= 1;
            };
            return c.undo() == 1 && near(c.pixel(0, 0), row.drawn) && near(c.pixel(39, 29), row.drawn)
                && near(c.pixel(40, 30), qRgb(10, 200, 30));
        });
        ASSERT_TRUE(run.exited);
        EXPECT_TRUE(run.result);
        // Decoded whole at 4 bytes per pixel, the file would take 16000 x 16000 x 4 =
        // 1,024,000,000 bytes.
        EXPECT_LT(run.peakGrowthMB, 48.0);
        // Timing and growth are printed for reading and are not checked.
        std::printf("[ large    ] %s of a 16000 x 16000 PNG at 40 x 30: %.1f ms, peak +%.1f MB\n", row.name,
            run.milliseconds, run.peakGrowthMB);
    }
}

// Decoded at its drawn size, a large image file draws what it draws decoded whole (the same file
// as a BMP, which is), within a level or two of smoothing: the opacity and the transparency
// colour apply alike, away from the edge of the transparent part.
TEST(ViewerEdits, ALargeImageFileDrawnSmallDrawsWhatItsWholePictureDraws)
{
    constexpr int kSide = 2100; // beyond the size drawn whole
    QImage picture(kSide, kSide, QImage::Format_RGB32);
    for (int y = 0; y < kSide; ++y)
        for (int x = 0; x < kSide; ++x)
            picture.setPixel(x, y, x < kSide / 4 ? qRgb(255, 0, 255) : qRgb(x * 255 / kSide, y * 255 / kSide, 128));
    const QString png = writeImage(picture, "largegradient.png", "PNG");
    // The same picture as a BMP is the reference, compared pixel by pixel.
    const QString bmp = writeImage(picture, "largegradient.bmp", "BMP");
    const QString base = writeImage(filled(60, 60, qRgb(90, 90, 90)), "gradientbase.png", "PNG");
    struct Row {
        const char* name;
        automation::DispId member;
        std::vector<Variant> extra;
    };
    const Row rows[] = {
        {"DrawImage", lv::id("DrawImage"), {}},
        {"DrawWaterMarkImage", lv::id("DrawWaterMarkImage"), {}},
        {"DrawLogo", lv::id("DrawLogo"), {Variant(int32_t(0xFF00FF)), Variant(25)}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        QImage drawn[2];
        for (int i = 0; i < 2; ++i) {
            Control c;
            c.call(lv::id("LoadImage"), {Variant(base)});
            // i = 0 draws the PNG and i = 1 draws the BMP, each onto a fresh base.
            std::vector<Variant> args {Variant(i == 0 ? png : bmp), Variant(0), Variant(0), Variant(60), Variant(60)};
            args.insert(args.end(), row.extra.begin(), row.extra.end());
            c.d.call(row.member, args);
            drawn[i] = c.image().toArgb32();
        }
        // Drawn at 60, the 2100-pixel picture shrinks 35 times, so its magenta quarter ends at
        // drawn column 15.
        int worst = 0;
        for (int y = 0; y < 60; ++y)
            for (int x = 0; x < 60; ++x) {
                if (std::abs(x - 15) <= 1) continue; // the edge of the transparent quarter
                const QRgb a = drawn[0].pixel(x, y), b = drawn[1].pixel(x, y);
                worst = std::max({worst, std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)),
                    std::abs(qBlue(a) - qBlue(b))});
            }
        EXPECT_LE(worst, 2);
        // The logo's transparent quarter shows the picture under it.
        if (row.member == lv::id("DrawLogo")) {
            // Column 5 lies in the transparent quarter and shows the base grey 90, which is 0x5A.
            EXPECT_EQ(drawn[0].pixel(5, 30) & 0xFFFFFFu, 0x5A5A5Au);
        }
    }
}

// Another image file drawn into rectangles up to the ends of the long range: what lies on the
// image is drawn, what lies beyond it is not; a rectangle that covers no pixel of the image
// (empty, negative or wholly off the image) changes nothing and records no step.
TEST(ViewerEdits, ImageFileRectanglesAtTheEdgesOfTheRange)
{
    const QString base = writeImage(filled(30, 20, qRgb(10, 200, 30)), "farbase.png", "PNG");
    const QString logo = writeImage(filled(10, 10, qRgb(250, 0, 0)), "farlogo.png", "PNG");
    struct Row {
        const char* name;
        int left, top, width, height;
        bool drawnAtOrigin; // pixel (0, 0) became the logo's red
        bool drawnAt29x19; // pixel (29, 19) too
        int undo; // steps recorded
    };
    // partlyOff reaches only pixels 0 to 4 and still covers the origin. For farRight and farDown,
    // start + 100 passes INT32_MAX, and nothing may be drawn. justRightOfTheImage starts at 30,
    // the image width. negativeBoth is not read as the rectangle from (10, 5) to (20, 15).
    const Row rows[] = {
        {"corner", 0, 0, 10, 10, true, false, 1},
        {"wholeImage", 0, 0, 30, 20, true, true, 1},
        {"largestSizeFromTheOrigin", 0, 0, INT32_MAX, INT32_MAX, true, true, 1},
        {"partlyOff", -5, -5, 10, 10, true, false, 1},
        {"farRight", INT32_MAX - 5, 0, 100, 100, false, false, 0},
        {"farDown", 0, INT32_MAX - 5, 100, 100, false, false, 0},
        {"farLeftUp", INT32_MIN, INT32_MIN, 100, 100, false, false, 0},
        {"justRightOfTheImage", 30, 0, 10, 10, false, false, 0},
        {"zeroWidth", 0, 0, 0, 10, false, false, 0},
        {"negativeHeight", 0, 0, 10, -10, false, false, 0},
        {"negativeBoth", 20, 15, -10, -10, false, false, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Control c;
        c.call(lv::id("LoadImage"), {Variant(base)});
        c.call(lv::id("DrawImage"),
            {Variant(logo), Variant(row.left), Variant(row.top), Variant(row.width), Variant(row.height)});
        EXPECT_EQ(c.call(lv::id("GetWidth")).toInt32(), 30);
        // 0xFA0000 is the logo's red 250, and 0x0AC81E is the base.
        EXPECT_EQ(c.pixel(0, 0) & 0xFFFFFFu, row.drawnAtOrigin ? 0xFA0000u : 0x0AC81Eu);
        EXPECT_EQ(c.pixel(29, 19) & 0xFFFFFFu, row.drawnAt29x19 ? 0xFA0000u : 0x0AC81Eu);
        EXPECT_EQ(c.undo(), row.undo);
        // The same through the watermark and logo members, which share the drawing.
        c.call(lv::id("DrawWaterMarkImage"),
            {Variant(logo), Variant(row.left), Variant(row.top), Variant(row.width), Variant(row.height)});
        c.call(lv::id("DrawLogo"),
            {Variant(logo), Variant(row.left), Variant(row.top), Variant(row.width), Variant(row.height), Variant(0),
                Variant(50)});
        // Each of the three members records a step only where DrawImage did, so the count is three
        // times the row's.
        EXPECT_EQ(c.undo(), 3 * row.undo);
    }
}

// A text member with nothing to draw records no step; with a text it records one.
TEST(ViewerEdits, EmptyTextsRecordNoStep)
{
    const QString base = writeImage(filled(30, 20, qRgb(10, 200, 30)), "textbase.png", "PNG");
    const struct {
        const char* name;
        automation::DispId member;
        std::vector<Variant> extra; // arguments after the text
    } members[] = {
        {"DrawWaterMarkText", lv::id("DrawWaterMarkText"), {}},
        {"DrawOutlineText", lv::id("DrawOutlineText"), {}},
        {"DrawFillOutlineText", lv::id("DrawFillOutlineText"), {Variant(int32_t(0xFF))}},
        {"DrawShadowText", lv::id("DrawShadowText"), {Variant(int32_t(0xFF))}},
    };
    for (const auto& m : members) {
        SCOPED_TRACE(m.name);
        Control c;
        c.call(lv::id("LoadImage"), {Variant(base)});
        // The empty text comes first and then "A"; only "A" may record a step.
        for (const char* text : {"", "A"}) {
            std::vector<Variant> args {Variant(2), Variant(2), Variant(text)};
            args.insert(args.end(), m.extra.begin(), m.extra.end());
            Variant result;
            automation::ErrorInfo error;
            // Invoked directly so the result code can be checked: an empty text still succeeds.
            ASSERT_EQ(c.object->invoke(m.member, automation::kInvokeMethod, args, &result, &error), automation::S_OK);
        }
        EXPECT_EQ(c.undo(), 1);
    }
    Control plain;
    plain.call(lv::id("LoadImage"), {Variant(base)});
    // DrawText with an empty text records no step either.
    plain.call(lv::id("DrawText"), {Variant(int16_t(2)), Variant(int16_t(2)), Variant("")});
    EXPECT_EQ(plain.undo(), 0);
}

TEST(ViewerEdits, ShadowOfTheSameColourIsOnePixelBolder)
{
    // Registers a font so that "DejaVu Sans" can be named as TextFont below. The call's result is
    // not checked.
    QFontDatabase::addApplicationFont("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf");
    const QString path = writeImage(filled(200, 80, qRgb(255, 255, 255)), "shadow.png", "PNG");
    // The smallest rectangle holding every non-white pixel.
    const auto box = [](Control& c) {
        QRect r;
        for (int y = 0; y < c.image().height(); ++y)
            for (int x = 0; x < c.image().width(); ++x)
                if ((c.pixel(x, y) & 0xFFFFFFu) != 0xFFFFFFu) r = r.united(QRect(x, y, 1, 1));
        return r;
    };
    Control plain, shadow;
    for (Control* c : {&plain, &shadow}) {
        c->call(lv::id("LoadImage"), {Variant(path)});
        c->d.put(lv::id("TextFont"), Variant("DejaVu Sans"));
        c->d.put(lv::id("TextSize"), Variant(int16_t(30)));
        // In OLE order, 0x000080 is red 128. The shadow below uses the same colour, so only the
        // extent of the drawing tells it apart.
        c->d.put(lv::id("TextColor"), Variant(int32_t(0x000080)));
    }
    plain.call(lv::id("DrawText"), {Variant(int16_t(10)), Variant(int16_t(10)), Variant("HIH")});
    shadow.call(lv::id("DrawShadowText"), {Variant(10), Variant(10), Variant("HIH"), Variant(int32_t(0x000080))});
    // A shadow of the same colour, one pixel right and below, widens the box by one pixel at the
    // right and the bottom.
    EXPECT_EQ(box(shadow), box(plain).adjusted(0, 0, 1, 1));
    EXPECT_EQ(plain.undo(), 1);
}

TEST(ViewerEdits, From1bppIsDrawableAndRecordsTwoSteps)
{
    // A 16 x 4 one-bit image, all white except black at (3, 1).
    QImage img(16, 4, QImage::Format_Mono);
    img.setColorTable({qRgb(0, 0, 0), qRgb(255, 255, 255)});
    img.fill(1);
    img.setPixel(3, 1, 0);
    const QString path = writeImage(img, "mono.bmp", "BMP");
    Control c;
    c.call(lv::id("LoadImage"), {Variant(path)});
    ASSERT_EQ(c.format(), PixelFormat::Indexed1);
    c.call(lv::id("ConvertFrom1bpp"));
    EXPECT_EQ(c.format(), PixelFormat::Indexed8);
    // Two steps are recorded for the one call.
    EXPECT_EQ(c.undo(), 2);
    EXPECT_EQ(c.pixel(3, 1), 0xFF000000u);
    // Both colours survive the conversion to 8 bits.
    EXPECT_EQ(c.pixel(4, 1), 0xFFFFFFFFu);
}

TEST(ViewerEdits, FontListAnswersInAndOutOfRange)
{
    Control c;
    const int count = c.call(lv::id("GetTextFontCount")).toInt32();
    ASSERT_GT(count, 0);
    EXPECT_FALSE(c.call(lv::id("GetTextFont"), {Variant(int16_t(0))}).toQString().isEmpty());
    // Indexes below 0 or past the count answer with an empty name.
    EXPECT_TRUE(c.call(lv::id("GetTextFont"), {Variant(int16_t(-1))}).toQString().isEmpty());
    EXPECT_TRUE(c.call(lv::id("GetTextFont"), {Variant(int16_t(32000))}).toQString().isEmpty());
}

// Each adjustment member on one colour (100, 150, 200), against values worked by hand.
TEST(ViewerEdits, AdjustmentsByDispId)
{
    const QString path = writeImage(filled(6, 4, qRgb(100, 150, 200)), "adjust.png", "PNG");
    struct Row {
        const char* name;
        automation::DispId id;
        std::vector<Variant> args;
        // Expected channels afterwards, each checked within 1. Invert gives 255 - v, so (155, 105,
        // 55). Contrast 2 gives 2 x 200 - 127.5 = 272.5 for blue, clamped to 255. Lightness 0.1
        // adds 25.5 to each channel. SetBlue 100 gives 300, clamped to 255.
        int r, g, b;
    };
    // Threshold 0.5 works per channel: 100 turns to 0 while 150 and 200 turn to 255. In OLE order,
    // 0xC89664 is (100, 150, 200), the image's own colour, which becomes 0x0000FF, pure red.
    // 0xC89665 has red 101, matches no pixel and changes nothing.
    const Row rows[] = {
        {"Invert", lv::id("Invert"), {}, 155, 105, 55},
        // 255 x (v / 255) ^ 2.2
        {"SetGamma", lv::id("SetGamma"), {Variant(2.2)}, 33, 79, 149},
        // 2v - 127.5
        {"SetContrast", lv::id("SetContrast"), {Variant(2.0)}, 73, 173, 255},
        {"SetLightness", lv::id("SetLightness"), {Variant(0.1)}, 126, 176, 226},
        {"SetRed", lv::id("SetRed"), {Variant(int16_t(-50))}, 50, 150, 200},
        {"SetGreen", lv::id("SetGreen"), {Variant(int16_t(60))}, 100, 210, 200},
        {"SetBlue", lv::id("SetBlue"), {Variant(int16_t(100))}, 100, 150, 255},
        // 0.3086 x 100 + 0.6094 x 150 + 0.082 x 200 = 138.7
        {"SetSaturation", lv::id("SetSaturation"), {Variant(0.0)}, 139, 139, 139},
        {"SetThreshold", lv::id("SetThreshold"), {Variant(0.5)}, 0, 255, 255},
        {"Recolor", lv::id("Recolor"), {Variant(int32_t(0xC89664)), Variant(int32_t(0x0000FF))}, 255, 0, 0},
        {"RecolorOtherColour", lv::id("Recolor"), {Variant(int32_t(0xC89665)), Variant(int32_t(0x0000FF))}, 100, 150,
            200},
        // 0.299 x 100 + 0.587 x 150 + 0.114 x 200 = 140.75
        {"ConvertImageToGrayScaled", lv::id("ConvertImageToGrayScaled"), {}, 141, 141, 141},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Control c;
        c.call(lv::id("LoadImage"), {Variant(path)});
        std::vector<Variant> args = row.args;
        c.d.call(row.id, args);
        const QRgb p = c.pixel(3, 2);
        EXPECT_NEAR(qRed(p), row.r, 1);
        EXPECT_NEAR(qGreen(p), row.g, 1);
        EXPECT_NEAR(qBlue(p), row.b, 1);
        EXPECT_EQ(c.undo(), 1);
        c.call(lv::id("Undo"));
        // Undo restores 0x6496C8, the original (100, 150, 200).
        EXPECT_EQ(c.pixel(3, 2) & 0xFFFFFFu, 0x6496C8u);
    }
}

// With SumbitUndo off, edits change the image and record nothing.
TEST(ViewerEdits, EditsWithoutUndo)
{
    const QString path = writeImage(filled(6, 4, qRgb(100, 150, 200)), "noundo.png", "PNG");
    Control c;
    c.call(lv::id("LoadImage"), {Variant(path)});
    // Turns recording off for the edits that follow.
    c.d.put(lv::id("SumbitUndo"), Variant(false));
    c.call(lv::id("Invert"));
    c.call(lv::id("Crop"), {Variant(0), Variant(0), Variant(3), Variant(3)});
    EXPECT_EQ(c.undo(), 0);
    EXPECT_EQ(c.call(lv::id("GetWidth")).toInt32(), 3);
    // (100, 150, 200) inverted is (155, 105, 55), 0x9B6937. The crop kept the origin, and the
    // width of 3 shows it took effect.
    EXPECT_EQ(c.pixel(0, 0) & 0xFFFFFFu, 0x9B6937u);
}
