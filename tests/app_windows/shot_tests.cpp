// The capture window over a scripted capture component: the status and progress events, the
// fixed switches it gives the component, an empty address, a component that never reports,
// closing the window while a capture runs, the size boxes' room and the zoom read-out after Resize.
#include "dialogs/dialog_provider.h"
#include "module/general.h"
#include "settings/settings.h"
#include "toolwindows/frm_shot.h"

#include "fake_capture_loader.h"
#include "window_support.h"

#include "lumivane_typelib.h"
#include "pagegrab_typelib.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFontMetrics>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionFrame>
#include <QTimer>
#include <functional>
#include <gtest/gtest.h>

using automation::Variant;
namespace pg = typelib::pagegrab;
namespace lv = typelib::lumivane;

namespace {

class ShotWindow : public testing::Test {
protected:
    void SetUp() override
    {
        // The fake capture library's accessor must be present before a window asks it for a
        // capture object.
        ASSERT_NE(fakeCaptureLibrary().latest, nullptr);
        ASSERT_TRUE(windowstest::registerLibraries({"lumivane.so"}));
        QDir().mkpath(app::AppFolder());
        // This 40-second timeout is far longer than any test here waits.
        // AComponentThatNeverReportsEndsAsATimeOut is the only test that lowers it so that a
        // capture times out.
        app::settings().SnapTimeout = 40000;
        // A new window puts this stored address into its address box, as
        // WidthAndHeightStartFromTheStoredResizeTarget checks.
        app::settings().TavrineAddress = "http://127.0.0.1:9/page";
    }
    // AComponentThatNeverReportsEndsAsATimeOut lowers the guard margin to 300, so it is reset to
    // 20000 after every test.
    void TearDown() override { app::frmShot::setCaptureGuardMargin(20000); }

    // latest() is the capture object the fake library made most recently. live() counts how many
    // of its objects still exist.
    static FakeCaptureControl* fake() { return fakeCaptureLibrary().latest(); }
    static int live() { return fakeCaptureLibrary().liveCount(); }

    // Runs a capture; `script` acts on the capture object once the window waits for it.
    void capture(app::frmShot& shot, std::function<void(FakeCaptureControl&)> script)
    {
        // A zero-delay timer runs once the event loop turns, and that happens inside
        // cmdSnapshot_Click's wait, so the script acts while the capture is running. A failed
        // ASSERT inside the lambda returns only from the lambda. The script is captured by value
        // because the timer's lambda outlives this call.
        QTimer::singleShot(0, &shot, [&shot, script] {
            ASSERT_TRUE(shot.capturing());
            ASSERT_NE(fake(), nullptr);
            script(*fake());
        });
        // This call returns only after a final status arrives, the window closes, or the timeout
        // passes.
        shot.cmdSnapshot_Click();
    }
};

TEST_F(ShotWindow, FinalCodesEndTheWaitWithTheirText)
{
    const struct {
        int code;
        const char* panel;
    } cases[] = {
        {-4, "Time is out before taking a snapshot"},
        {-3, "Fail to open the URL"},
        {-2, "Fail to save to file"},
        {-1, "Fail to take the snapshot of the page"},
        {1, "The snapshot is successfully taken"},
    };
    // One window is reused for all five codes, so each capture starts after the previous one has
    // ended.
    app::frmShot shot;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.code);
        // For a final code, the component's own text is replaced by the window's text for that
        // code.
        capture(shot, [&](FakeCaptureControl& f) { f.fireStatus("component text", c.code); });
        EXPECT_FALSE(shot.capturing());
        EXPECT_EQ(shot.panel1(), c.panel);
        EXPECT_EQ(shot.panel2(), QString()); // emptied at the end
    }
}

TEST_F(ShotWindow, InformationalCodesShowTheTextAndTheWaitGoesOn)
{
    app::frmShot shot;
    // None of these four codes is final: each one puts the component's text into panel 1, and the
    // window keeps waiting.
    for (int code : {0, 2, 7, -5}) {
        SCOPED_TRACE(code);
        bool stillWaiting = false;
        QString shown;
        capture(shot, [&](FakeCaptureControl& f) {
            f.fireStatus("Loading page 3 of 5", code);
            stillWaiting = shot.capturing();
            shown = shot.panel1();
            // A final success ends the wait from inside the script; without it, the capture would
            // run on until the 40-second timeout.
            f.fireStatus(QString(), 1);
        });
        EXPECT_TRUE(stillWaiting);
        EXPECT_EQ(shown, "Loading page 3 of 5");
        EXPECT_EQ(shot.panel1(), "The snapshot is successfully taken");
    }
}

TEST_F(ShotWindow, ProgressShowsPercentagesAboveZero)
{
    app::frmShot shot;
    const struct {
        int position;
        const char* panel; // panel 2 after the event
    } steps[] = {{57, "57%"}, {0, "57%"}, {-3, "57%"}, {100, "100%"}, {1, "1%"}};
    std::vector<QString> seen;
    capture(shot, [&](FakeCaptureControl& f) {
        for (const auto& s : steps) {
            f.fireProgress(s.position);
            seen.push_back(shot.panel2());
        }
        f.fireStatus(QString(), 1);
    });
    ASSERT_EQ(seen.size(), std::size(steps));
    for (size_t i = 0; i < seen.size(); ++i)
        EXPECT_EQ(seen[i], steps[i].panel) << "step " << i;
}

TEST_F(ShotWindow, GivesTheComponentItsFixedSwitchesThenTheAddress)
{
    // This value comes back unchanged as the argument of the first call, SetTimeOut.
    app::settings().SnapTimeout = 12345;
    app::frmShot shot;
    // Spaces are trimmed from both ends of the address, but the space inside it is kept in the
    // address given to SnapUrl.
    shot.txtAddress->setText("   http://127.0.0.1:9/a b   ");
    std::vector<FakeCall> calls;
    capture(shot, [&](FakeCaptureControl& f) {
        calls = f.calls();
        f.fireStatus(QString(), 1);
    });
    const struct {
        automation::DispId id;
        Variant arg0;
    } expected[] = {
        {pg::id("SetTimeOut"), Variant(int32_t(12345))},
        {pg::id("SetAsync"), Variant(int32_t(1))},
        {pg::id("SetJPEGQuality"), Variant(int32_t(100))},
        {pg::id("EnableActiveX"), Variant(int32_t(1))},
        {pg::id("EnableJava"), Variant(int32_t(1))},
        {pg::id("EnableScript"), Variant(int32_t(1))},
        {pg::id("SetForceSnap"), Variant(int32_t(0))},
        {pg::id("SnapUrl"), Variant("http://127.0.0.1:9/a b")},
    };
    // The calls must match in number and in order, with SnapUrl last.
    ASSERT_EQ(calls.size(), std::size(expected));
    for (size_t i = 0; i < calls.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(calls[i].id, expected[i].id);
        ASSERT_FALSE(calls[i].args.empty());
        EXPECT_EQ(calls[i].args[0].toString(), expected[i].arg0.toString());
    }
    // SnapUrl also carries a second argument: the output file snapshot.jpg in the program folder,
    // which is the same path ShotFile() reports.
    ASSERT_EQ(calls.back().args.size(), 2u);
    EXPECT_EQ(calls.back().args[1].toQString(), app::AppFolder() + "snapshot.jpg");
    EXPECT_EQ(shot.ShotFile(), app::AppFolder() + "snapshot.jpg");
}

TEST_F(ShotWindow, AnEmptyAddressKeepsThePreviousCapture)
{
    app::frmShot shot;
    windowstest::writeJpeg(shot.ShotFile(), 40, 30);
    shot.cmdOriginal_Click(); // the previous capture on show
    ASSERT_EQ(shot.lblWidth->text(), "40");
    const int before = live();
    // Both addresses are empty once trimmed, so no capture object is made and the earlier 40 x 30
    // picture stays.
    for (const char* address : {"", "    "}) {
        SCOPED_TRACE(address);
        shot.txtAddress->setText(address);
        shot.cmdSnapshot_Click();
        EXPECT_FALSE(shot.capturing());
        EXPECT_TRUE(QFile::exists(shot.ShotFile()));
        EXPECT_EQ(live(), before); // no capture object was made
        EXPECT_EQ(shot.lblWidth->text(), "40");
        EXPECT_EQ(shot.Viewer.call(lv::id("GetWidth")).toInt32(), 40);
    }
}

TEST_F(ShotWindow, AComponentThatNeverReportsEndsAsATimeOut)
{
    // The timeout of 200 plus the guard margin of 300 gives a wait of at least 500 ms, and 10
    // seconds is the upper bound checked.
    app::settings().SnapTimeout = 200;
    app::frmShot::setCaptureGuardMargin(300);
    app::frmShot shot;
    QElapsedTimer t;
    t.start();
    // The script reports only an informational code, so the window never receives a final status.
    capture(shot, [](FakeCaptureControl& f) { f.fireStatus("Loading", 0); });
    const qint64 waited = t.elapsed();
    EXPECT_GE(waited, 500);
    EXPECT_LT(waited, 10000);
    EXPECT_FALSE(shot.capturing());
    EXPECT_EQ(shot.panel1(), "Time is out before taking a snapshot");
    EXPECT_EQ(live(), 0); // the silent object was let go
}

TEST_F(ShotWindow, ClosingDuringACaptureReleasesTheCaptureObject)
{
    app::frmShot shot;
    shot.show();
    bool closedWhileWaiting = false;
    capture(shot, [&](FakeCaptureControl&) {
        EXPECT_EQ(live(), 1);
        closedWhileWaiting = shot.capturing();
        // The window is closed from inside the wait, while the capture object still exists.
        shot.reject();
    });
    EXPECT_TRUE(closedWhileWaiting);
    EXPECT_FALSE(shot.capturing());
    EXPECT_FALSE(shot.isVisible());
    EXPECT_EQ(live(), 0);
}

TEST_F(ShotWindow, WidthAndHeightStartFromTheStoredResizeTarget)
{
    const struct {
        int32_t width, height;
        const char *shownWidth, *shownHeight;
    } cases[] = {{300, 200, "300", "200"}, {0, 0, "120", "90"}, {-5, 44, "120", "44"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.shownWidth);
        app::settings().TavrineWidth = c.width;
        app::settings().TavrineHeight = c.height;
        // A new window is made for each case because the boxes are filled when the window is
        // built.
        app::frmShot shot;
        EXPECT_EQ(shot.txtWidth->text(), c.shownWidth);
        EXPECT_EQ(shot.txtHeight->text(), c.shownHeight);
        EXPECT_EQ(shot.txtAddress->text(), app::settings().TavrineAddress);
    }
}

// The width a line edit gives its text: the style's text rectangle of the box, less the box's
// text margins and the two pixels it keeps on each side of the text.
int textRoom(const QLineEdit& box)
{
    QStyleOptionFrame option;
    option.initFrom(&box);
    option.rect = box.contentsRect();
    option.lineWidth = box.hasFrame() ? box.style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &option, &box) : 0;
    option.midLineWidth = 0;
    option.state |= QStyle::State_Sunken;
    const QRect text = box.style()->subElementRect(QStyle::SE_LineEditContents, &option, &box);
    const QMargins margins = box.textMargins();
    // For example, a 60-pixel text rectangle with no text margins leaves 60 - 4 = 56 pixels.
    return text.width() - margins.left() - margins.right() - 2 * 2;
}

TEST_F(ShotWindow, SizeBoxesShowFiveDigitsWholeAtTheOpeningSize)
{
    app::frmShot shot;
    ASSERT_NE(shot.layout(), nullptr);
    // The size the window asks for, before the layout first holds it to its minimum.
    const QSize needed = shot.layout()->totalMinimumSize();
    EXPECT_GE(shot.width(), needed.width());
    EXPECT_GE(shot.height(), needed.height());
    shot.show();
    // Processing events lets the layout changes made at show time take effect before the sizes are
    // read.
    QCoreApplication::processEvents();
    EXPECT_GE(shot.width(), needed.width());
    EXPECT_GE(shot.height(), needed.height());
    for (QLineEdit* box : {shot.txtWidth, shot.txtHeight}) {
        SCOPED_TRACE(box->objectName().toStdString());
        for (const char* text : {"1024", "1665", "16384", "88888"}) {
            SCOPED_TRACE(text);
            box->setText(QString::fromLatin1(text));
            // The box draws its text unscrolled when the text and the cursor fit its room.
            const int wanted = QFontMetrics(box->font()).horizontalAdvance(box->text()) + 2;
            EXPECT_LE(wanted, textRoom(*box));
        }
    }
}

TEST_F(ShotWindow, AfterResizeTheZoomReadOutSaysTheZoomShown)
{
    const struct {
        const char* name;
        int zoom; // set before Resize
        const char *width, *height; // typed into the boxes
        int shownZoom; // the read-out after Resize
        int shownWidth; // the width the picture is shown at
    } cases[] = {
        {"HalfThenResized", 50, "320", "240", 100, 320},
        {"QuarterThenResized", 25, "100", "80", 100, 100},
        {"DoubleThenResized", 200, "150", "90", 100, 150},
        {"NotANumberKeepsTheZoom", 50, "abc", "240", 50, 200},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        app::frmShot shot;
        windowstest::writeJpeg(shot.ShotFile(), 400, 300);
        shot.cmdOriginal_Click();
        ASSERT_EQ(shot.lblWidth->text(), "400");
        // After Resize, the read-out goes back to 100 because the resized image is shown at full
        // size. In the "abc" row the resize is ignored, so the zoom stays at 50 and the 400-pixel
        // image is shown 200 wide.
        shot.scrollZoom->setValue(c.zoom);
        ASSERT_EQ(shot.lblZoom->text(), QStringLiteral("%1%").arg(c.zoom));
        shot.txtWidth->setText(QString::fromLatin1(c.width));
        shot.txtHeight->setText(QString::fromLatin1(c.height));
        shot.cmdReSize_Click();
        EXPECT_EQ(shot.lblZoom->text(), QStringLiteral("%1%").arg(c.shownZoom));
        EXPECT_EQ(shot.scrollZoom->value(), c.shownZoom);
        // GetCurrentImageWidth is the width the picture is shown at, while GetWidth is the width
        // of the image itself.
        EXPECT_EQ(shot.Viewer.call(lv::id("GetCurrentImageWidth")).toInt32(), c.shownWidth);
        // The boxes show the image's size, not the size it is shown at.
        EXPECT_EQ(shot.txtWidth->text(), QString::number(shot.Viewer.call(lv::id("GetWidth")).toInt32()));
    }
}

} // namespace
