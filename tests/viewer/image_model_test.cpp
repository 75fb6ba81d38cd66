// The image model: file checks, loading, clearing and the ten-slot undo stack.
#include "decode_bombs.h"
#include "viewer_fixture.h"

#include <QDir>
#include <cstdio>
#include <functional>
#include <gtest/gtest.h>

using lumivane::ViewerModel;
using namespace viewertest;

// Each row gives a path and whether it should count as a supported image and as a TIFF. The rows
// show several things: extensions match in any letter case ("scan.Tif", "old.DIB"), and only the
// last suffix counts ("archive.png.zip" is refused). A trailing dot leaves no extension, and a
// ".png" directory earlier in the path does not count. A bare ".png" is still accepted.
TEST(ImageModel, ExtensionChecks)
{
    struct Row {
        const char* path;
        bool supported;
        bool tiff;
    };
    const Row rows[] = {
        {"photo.jpeg", true, false},
        {"scan.Tif", true, true},
        {"old.DIB", true, false},
        {"a.TIFF", true, true},
        {"a.jpe", true, false},
        {"a.wmf", true, false},
        {"a.EMF", true, false},
        {"a.bmp", true, false},
        {"a.gif", true, false},
        {"noextension", false, false},
        {"a.jpg2", false, false},
        {"/pics.png/readme", false, false},
        {"", false, false},
        {"archive.png.zip", false, false},
        {".png", true, false},
        {"a.tif.", false, false},
    };
    for (const Row& r : rows) {
        // Names the failing path in the failure output, so a broken row can be told apart from the
        // others.
        SCOPED_TRACE(r.path);
        EXPECT_EQ(ViewerModel::IsSupportedImageFile(QString::fromUtf8(r.path)), r.supported);
        EXPECT_EQ(ViewerModel::IsTiffFile(QString::fromUtf8(r.path)), r.tiff);
    }
}

// Only the regular file passes. "*.png" and "exist?.png" both match "exists.png" if read as
// wildcards, so FileExists must take the path literally.
TEST(ImageModel, FileExistsWantsARegularFile)
{
    const QString image = pngFile(4, 4, "exists.png");
    const QString dir = QFileInfo(image).absolutePath();
    // The folder's name ends in ".png", so only its file type, not its extension, can make
    // FileExists refuse it.
    const QString folder = testenv::makeTempDir(QStringLiteral("folder.png"));
    struct Row {
        const char* name;
        QString path;
        bool exists;
    };
    const Row rows[] = {
        {"RegularFile", image, true},
        {"Missing", dir + "/nothing.png", false},
        {"Folder", folder, false},
        {"Wildcard", dir + "/*.png", false},
        {"QuestionMark", dir + "/exist?.png", false},
        {"Empty", QString(), false},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        EXPECT_EQ(ViewerModel::FileExists(r.path), r.exists);
    }
}

// What the state must be after a scenario.
struct Expect {
    int width;
    int height;
    // Expected getUndo() count: the number of steps that undo can still take back.
    int undo;
    int marker; // red byte of pixel (0, 0), -1 for no pixels
    // Kept apart from width: after a failed decode the image can be 0 x 0 while the displayed size
    // keeps its old values.
    int displayedWidth;
    int displayedHeight;
};

// The name becomes the test's suffix in the instantiation below, so it must be unique and use only
// letters, digits or underscores.
struct Scenario {
    const char* name;
    std::function<void(ViewerModel&)> run;
    Expect expect;
};

class ImageModelScenarios : public testing::TestWithParam<Scenario> { };

TEST_P(ImageModelScenarios, EndState)
{
    ViewerModel m;
    // Called before the scenario runs, so every scenario starts from the same fresh model.
    prepare(m);
    GetParam().run(m);
    const Expect& e = GetParam().expect;
    EXPECT_EQ(m.getWidth(), e.width);
    EXPECT_EQ(m.getHeight(), e.height);
    EXPECT_EQ(m.getUndo(), e.undo);
    EXPECT_EQ(marker(m), e.marker);
    EXPECT_EQ(m.displayedWidth(), e.displayedWidth);
    EXPECT_EQ(m.displayedHeight(), e.displayedHeight);
}

// The loaded sample is 40 x 30; pixel (0, 0) has red 0.
const Scenario kScenarios[] = {
    {"NothingLoaded", [](ViewerModel&) {}, {0, 0, 0, -1, 0, 0}},
    {"Loaded", [](ViewerModel& m) { m.loadImage(pngFile(40, 30, "a.png")); }, {40, 30, 0, 0, 40, 30}},
    {"UndoAfterLoadDoesNothing",
        [](ViewerModel& m) {
            m.loadImage(pngFile(40, 30, "a.png"));
            // With no history the undo changes nothing, as the expected state equal to "Loaded"
            // shows.
            m.undo();
        },
        {40, 30, 0, 0, 40, 30}},
    {"MissingFileKeepsImageAndHistory",
        [](ViewerModel& m) {
            m.loadImage(pngFile(40, 30, "a.png"));
            // One recorded edit: the undo count becomes 1 and the marker 5, as the expected state
            // shows.
            markEdit(m, 5);
            // The directory exists but the file does not. The failed load keeps the 40 x 30 image,
            // its marker 5 and its one undo step.
            m.loadImage(QFileInfo(pngFile(2, 2, "b.png")).absolutePath() + "/missing.png");
        },
        {40, 30, 1, 5, 40, 30}},
    {"UnsupportedExtensionChangesNothing",
        [](ViewerModel& m) {
            m.loadImage(pngFile(40, 30, "a.png"));
            // PNG bytes under a ".txt" name: the extension alone refuses the file, whatever its
            // content.
            m.loadImage(pngFile(8, 8, "c.txt"));
        },
        {40, 30, 0, 0, 40, 30}},
    {"FolderChangesNothing",
        [](ViewerModel& m) {
            m.loadImage(pngFile(40, 30, "a.png"));
            // The name passes the extension check, but a directory is not a regular file, so
            // nothing changes.
            m.loadImage(testenv::makeTempDir(QStringLiteral("dir.jpg")));
        },
        {40, 30, 0, 0, 40, 30}},
    {"CorruptFileLeavesEmptyImage",
        [](ViewerModel& m) {
            m.loadImage(pngFile(40, 30, "a.png"));
            markEdit(m, 5);
            // Unlike a missing or refused file, a file that fails to decode empties the image and
            // clears the history. The expected state shows the displayed size staying at 40 x 30.
            m.loadImage(corruptFile("bad.png"));
        },
        {0, 0, 0, -1, 40, 30}}, // the display state keeps its old values
    {"JpegUnderPngNameLoads",
        [](ViewerModel& m) {
            QImage image(12, 7, QImage::Format_RGB32);
            image.fill(Qt::black);
            const QString path = testenv::makeTempDir(QStringLiteral("jpeg")) + "/really_a_jpeg.png";
            // JPEG bytes under a ".png" name. The expected 12 x 7 result shows the file is decoded
            // by its content, not its extension.
            samples::writeFile(path, samples::encodeWithQt(image, "JPEG"));
            m.loadImage(path);
        },
        {12, 7, 0, 0, 12, 7}},
    {"OneEditThenUndo",
        [](ViewerModel& m) {
            m.loadImage(pngFile(40, 30, "a.png"));
            // A quarter turn swaps the sides, 40 x 30 becoming 30 x 40, and records one undo step.
            m.rotate90();
            EXPECT_EQ(m.getUndo(), 1);
            EXPECT_EQ(m.getWidth(), 30);
            m.undo();
        },
        {40, 30, 0, 0, 40, 30}},
    {"TwelveEditsKeepNine",
        [](ViewerModel& m) {
            m.loadImage(pngFile(40, 30, "a.png"));
            for (int k = 1; k <= 12; ++k)
                markEdit(m, 10 * k);
            // Twelve recorded edits leave only nine steps. Nine undos therefore reach the state
            // after edit 12 - 9 = 3, whose marker is 10 x 3 = 30.
            EXPECT_EQ(m.getUndo(), 9);
            for (int i = 0; i < 9; ++i)
                m.undo();
        },
        {40, 30, 0, 30, 40, 30}}, // back at the state after the third edit
    {"TwelveEditsNineUndosAndOneMoreDoesNothing",
        [](ViewerModel& m) {
            m.loadImage(pngFile(40, 30, "a.png"));
            for (int k = 1; k <= 12; ++k)
                markEdit(m, 10 * k);
            // The tenth undo finds the history empty and leaves marker 30.
            for (int i = 0; i < 10; ++i)
                m.undo();
        },
        {40, 30, 0, 30, 40, 30}},
    {"SumbitUndoOffLosesUnrecordedEdits",
        [](ViewerModel& m) {
            m.loadImage(pngFile(40, 30, "a.png"));
            markEdit(m, 10);
            // From here edits change the image but push no undo copy. The one recorded step, taken
            // before the edit marked 10, is the state one undo returns to, so the edits marked 20
            // and 30 are lost with it.
            m.properties().sumbitUndo = false;
            markEdit(m, 20);
            markEdit(m, 30);
            EXPECT_EQ(m.getUndo(), 1);
            EXPECT_EQ(marker(m), 30);
            m.undo();
        },
        {40, 30, 0, 0, 40, 30}},
    {"UndoRestoresDisplayedSizeAfterZoom",
        [](ViewerModel& m) {
            m.loadImage(pngFile(40, 30, "a.png"));
            markEdit(m, 10);
            m.properties().zoomValue = 3.0;
            m.zoom();
            // 40 pixels at zoom 3.0 display as 120. The undo below must bring the displayed size
            // back to 40 x 30, not only the pixels.
            EXPECT_EQ(m.displayedWidth(), 120);
            m.undo();
        },
        {40, 30, 0, 0, 40, 30}},
    {"ClearImage",
        [](ViewerModel& m) {
            m.loadImage(pngFile(40, 30, "a.png"));
            markEdit(m, 10);
            // Clearing drops the image, its history and the displayed size, all to zero.
            m.clearImage();
        },
        {0, 0, 0, -1, 0, 0}},
    {"EditOnEmptyImageRecordsAnEmptyCopy",
        [](ViewerModel& m) {
            m.clearImage();
            // After clearImage an edit of the empty image still records a step (undo count 1).
            // With nothing ever loaded, the same rotate90 records nothing.
            m.rotate90();
        },
        {0, 0, 1, -1, 0, 0}},
    {"LoadAfterClear",
        [](ViewerModel& m) {
            m.clearImage();
            m.loadImage(pngFile(40, 30, "a.png"));
        },
        {40, 30, 0, 0, 40, 30}},
    {"EditBeforeAnyLoadDoesNothing", [](ViewerModel& m) { m.rotate90(); }, {0, 0, 0, -1, 0, 0}},
};

// Each instance is named after its scenario's name, which gtest requires to be unique.
INSTANTIATE_TEST_SUITE_P(Scenarios, ImageModelScenarios, testing::ValuesIn(kScenarios),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ImageModel, UndoCopiesAreIndependentOfTheImage)
{
    ViewerModel m;
    prepare(m);
    m.loadImage(pngFile(40, 30, "a.png"));
    markEdit(m, 10);
    // Changing the current image does not reach the copy at the top of the stack.
    m.mutableImage()->setPixel(0, 0, 0xFF630000);
    gdiplus::Argb c = 0;
    m.undoSlot(1).image->getPixel(0, 0, &c);
    EXPECT_EQ(gdiplus::redOf(c), 10);
    // And restoring hands out a copy: the slot keeps its own pixels.
    m.undo();
    // After the undo, writing into the current image must not reach slot 0, which keeps the loaded
    // red of 0.
    m.mutableImage()->setPixel(0, 0, 0xFF640000);
    m.undoSlot(0).image->getPixel(0, 0, &c);
    EXPECT_EQ(gdiplus::redOf(c), 0);
}

TEST(ImageModel, LoadResetsTheDisplayState)
{
    ViewerModel m;
    prepare(m);
    m.loadImage(pngFile(40, 30, "a.png"));
    // Zoom and position are changed first, so the checks after the second load can only pass if
    // the load resets them.
    m.properties().zoomValue = 2.0;
    m.zoom();
    m.moveTo(7, 9);
    m.loadImage(pngFile(50, 20, "b.png"));
    EXPECT_EQ(m.origin(), QPoint(0, 0));
    // The displayed size follows the new 50 x 20 image, not the zoomed 40 x 30 one.
    EXPECT_EQ(m.displayedWidth(), 50);
    EXPECT_EQ(m.displayedHeight(), 20);
    EXPECT_EQ(m.firstScale(), 1.0);
    EXPECT_EQ(m.secondScale(), 1.0);
    EXPECT_TRUE(m.secondScaleSelected());
    EXPECT_TRUE(m.layoutPending());
    EXPECT_FALSE(m.backgroundFlag());
    EXPECT_FALSE(m.fitToWindowOn());
}

TEST(ImageModel, ClearedControlPaintsOnlyItsBackground)
{
    ViewerModel m;
    prepare(m, 30, 20);
    // After loading and clearing, only the background colour should be painted, with no leftover
    // pixels of the cleared image.
    m.properties().backColor = 0x00123456; // blue 0x12, green 0x34, red 0x56
    m.loadImage(pngFile(10, 10, "a.png"));
    m.clearImage();
    QImage canvas;
    m.render(canvas);
    for (int y = 0; y < canvas.height(); ++y)
        for (int x = 0; x < canvas.width(); ++x)
            ASSERT_EQ(canvas.pixel(x, y), 0xFF563412u) << x << "," << y;
}

// A large PNG or GIF within the limits is loaded at about one copy of the picture the viewer keeps:
// its rows are decoded straight into that picture, and the first undo copy shares them.
TEST(ImageModelMemory, LargePngAndGifLoadAtAboutOneCopy)
{
    // One byte per pixel in MB: 256,000,000 / 1,048,576 ≈ 244.1, so the rows keep about 732.4,
    // 976.6 and 244.1 MB.
    constexpr double kPixelsMB = 16000.0 * 16000 / 1048576;
    struct Row {
        const char* name;
        QString file;
        double keptMB; // 24-bit colour, 32-bit colour with alpha, 8-bit palette indices
    };
    const Row rows[] = {
        {"RgbPng", testsupport::bombFile(QStringLiteral("large-rgb.png"), testsupport::zeroPng(16000, 16000, 2)),
            3 * kPixelsMB},
        {"RgbaPng", testsupport::bombFile(QStringLiteral("large-rgba.png"), testsupport::zeroPng(16000, 16000, 6)),
            4 * kPixelsMB},
        {"Gif",
            testsupport::bombFile(
                QStringLiteral("large.gif"), testsupport::flatGif(QSize(16000, 16000), QRect(0, 0, 16000, 16000))),
            kPixelsMB},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        ASSERT_FALSE(r.file.isEmpty());
        // The load runs through runInChild. Its pass or fail result, elapsed time and peak memory
        // growth come back in the ChildRun.
        const testsupport::ChildRun run = testsupport::runInChild([&] {
            ViewerModel m;
            m.loadImage(r.file);
            return m.getWidth() == 16000 && m.getHeight() == 16000 && m.getUndo() == 0;
        });
        ASSERT_TRUE(run.exited);
        EXPECT_TRUE(run.result);
        // The sanitizer's shadow of the allocation adds an eighth.
        EXPECT_LT(run.peakGrowthMB, 1.15 * r.keptMB + 32);
        // Prints timing and memory for the log only; nothing here is checked.
        std::printf("[ one copy ] viewer LoadImage %s 16000 x 16000: %.1f ms, peak +%.1f MB, kept %.1f MB\n", r.name,
            run.milliseconds, run.peakGrowthMB, r.keptMB);
    }
}

// Large files at the allowed size load at the memory their decoding needs: a progressive JPEG (with
// a comment, as editors write them) its reader's coefficient buffer beside the one picture kept.
TEST(ImageModel, AProgressiveJpegLoadsAtItsCoefficientsAndOnePicture)
{
    const testsupport::LargeJpeg& progressive = testsupport::largestAllowedProgressiveJpeg();
    ASSERT_FALSE(progressive.path.isEmpty());
    const testsupport::ChildRun run = testsupport::runInChild([&] {
        ViewerModel m;
        m.loadImage(progressive.path);
        return m.getWidth() == 16000 && m.getHeight() == 16000 && m.getUndo() == 0;
    });
    ASSERT_TRUE(run.exited);
    EXPECT_TRUE(run.result);
    // Allows 10% above the reader's coefficient buffer plus one RGB picture, so any further
    // full-size buffer goes over.
    EXPECT_LT(run.peakGrowthMB, 1.1 * (progressive.coefficientsMB + progressive.rgbMB));
    std::printf("[ large    ] viewer progressive JPEG 16000 x 16000: %.1f ms, peak +%.1f MB (coefficients %.1f MB, "
                "picture %.1f MB)\n",
        run.milliseconds, run.peakGrowthMB, progressive.coefficientsMB, progressive.rgbMB);
}

// Files that declare more than the limits, or (a JPEG) a size their data cannot hold, are files
// that cannot be decoded (the empty image, no history), told before anything of that size exists.
TEST(ImageModel, BombsLoadNothingWithoutTheirMemory)
{
    testsupport::expectBombsRefusedAndLargeImagesLoaded("viewer LoadImage", [](const QString& path, int w, int h) {
        ViewerModel m;
        m.loadImage(path);
        // Reports whether anything loaded. A negative w accepts any width above zero; otherwise
        // the size must be exactly w x h.
        return m.getWidth() > 0 && (w < 0 || (m.getWidth() == w && m.getHeight() == h));
    });
}
