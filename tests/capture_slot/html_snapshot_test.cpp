// The capture slot against a scripted capture component registered under the capture ProgID.
#include "capture/html_snapshot.h"

#include "fake_capture_loader.h"

#include "pagegrab_typelib.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

using app::HtmlSnapshot;
using automation::Variant;
namespace tl = typelib::pagegrab;

namespace {

// The first call registers the fake capture library and looks up its two entry points; every later
// call returns that same stored pair.
const FakeCaptureLibrary& fakeLibrary()
{
    return fakeCaptureLibrary();
}

// Each test drives the slot through a fake millisecond clock, so elapsed-time results depend only
// on m_now. fake() always means the newest live capture object, which is the one the most recent
// slot, or its last Reset, created.
class CaptureSlot : public ::testing::Test {
protected:
    void SetUp() override
    {
        // If registration or the symbol lookup failed, the test stops here instead of calling a
        // null entry point later in fake() or liveFakes().
        ASSERT_NE(fakeLibrary().latest, nullptr);
        m_now = 100000;
        // The lambda reads m_now on every tick request, so a test moves time by assigning m_now
        // before it asks the slot for ElapsedTime.
        HtmlSnapshot::setTickSource([this] { return m_now; });
    }
    // An empty function restores the slot's own clock, so no later test calls back into this
    // destroyed fixture.
    void TearDown() override { HtmlSnapshot::setTickSource({}); }

    // Returns null when no capture object is alive, so tests call it only while a slot exists.
    FakeCaptureControl* fake() const { return fakeLibrary().latest(); }
    int liveFakes() const { return fakeLibrary().liveCount(); }
    // Copies the newest object's recorded calls that match one dispatch id, in the order they were
    // received.
    std::vector<FakeCall> callsOf(automation::DispId id) const
    {
        std::vector<FakeCall> out;
        for (const FakeCall& c : fake()->calls())
            if (c.id == id) out.push_back(c);
        return out;
    }

    // Unsigned 32-bit, so start plus elapsed wraps the way a 32-bit tick counter does, as the
    // acrossTickWrap row needs.
    uint32_t m_now = 0;
};

} // namespace

TEST_F(CaptureSlot, NewSlotIsFreeWithItsOwnCaptureObject)
{
    HtmlSnapshot slot;
    // A count of 1 also shows that the slots of earlier tests released their objects.
    EXPECT_EQ(liveFakes(), 1);
    EXPECT_TRUE(slot.Ready());
    EXPECT_FALSE(slot.Busy());
    EXPECT_FALSE(slot.Finished());
    EXPECT_FALSE(slot.Success());
    EXPECT_EQ(slot.Progress(), 0);
    EXPECT_EQ(slot.StatusCode(), 0);
    EXPECT_EQ(slot.ListItem(), nullptr);
}

TEST_F(CaptureSlot, StatusCodesDecideTheSlotState)
{
    struct Row {
        const char* name;
        int code;
        bool finished, busy, success;
    };
    // Only code 0 keeps the slot busy. Code 1 is the only success. Every other code, including
    // unknown ones such as 7 and -9, finishes the capture as a failure.
    const Row rows[] = {
        {"timeout", -4, true, false, false},
        {"openFailed", -3, true, false, false},
        {"saveFailed", -2, true, false, false},
        {"shotFailed", -1, true, false, false},
        {"success", 1, true, false, true},
        {"information", 0, false, true, false},
        {"unknownHigh", 7, true, false, false},
        {"unknownLow", -9, true, false, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // A fresh slot per row makes fake() this row's object, so the spy and callsOf see only
        // this row's events and calls.
        HtmlSnapshot slot;
        QSignalSpy status(&slot, &HtmlSnapshot::OnStatus);
        slot.SnapUrl(QStringLiteral("http://127.0.0.1/a"), QStringLiteral("*"));
        EXPECT_TRUE(slot.Busy());
        // The slot re-raises the object's status event as OnStatus with the same text and code,
        // which the spy checks below.
        fake()->fireStatus(QStringLiteral("text %1").arg(row.code), row.code);
        EXPECT_EQ(slot.Finished(), row.finished);
        EXPECT_EQ(slot.Busy(), row.busy);
        EXPECT_EQ(slot.Success(), row.success);
        EXPECT_EQ(slot.StatusCode(), row.code);
        ASSERT_EQ(status.count(), 1);
        EXPECT_EQ(status[0][0].toString(), QStringLiteral("text %1").arg(row.code));
        EXPECT_EQ(status[0][1].toInt(), row.code);
        // SnapUrl went through to the capture object with both arguments.
        const auto snaps = callsOf(tl::id("SnapUrl"));
        ASSERT_EQ(snaps.size(), 1u);
        EXPECT_EQ(snaps[0].args[0].toString(), "http://127.0.0.1/a");
        EXPECT_EQ(snaps[0].args[1].toString(), "*");
    }
}

// A failed page-taking capture carries its reason in its final text after the code's own text; the
// row shows it. Other codes, a text in another form, and a slot reused for the next capture give none.
TEST_F(CaptureSlot, FailureReasonIsTheFinalTextsParenthesisOfAFailedShot)
{
    struct Row {
        const char* name;
        const char* text;
        int code;
        const char* reason;
    };
    // The reason is the text inside the outer parentheses that follow the code -1 wording. Nested
    // parentheses stay inside it, as in "...(status 1)". A missing parenthesis, another wording or
    // any other code gives an empty reason.
    const Row rows[] = {
        {"browserDoesNotStart",
            "Fail to take the snapshot of the page (the browser does not start: browser exited (status 1))", -1,
            "the browser does not start: browser exited (status 1)"},
        {"pageCrashed", "Fail to take the snapshot of the page (page crashed)", -1, "page crashed"},
        {"noReason", "Fail to take the snapshot of the page", -1, ""},
        {"otherWording", "the page could not be taken (why)", -1, ""},
        {"openFailed", "Fail to open the URL (net::ERR_CONNECTION_REFUSED)", -3, ""},
        {"timeout", "Time is out before taking a snapshot (late)", -4, ""},
        {"success", "The snapshot is successfully taken", 1, ""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        HtmlSnapshot slot;
        slot.SnapUrl(QStringLiteral("http://127.0.0.1/a"), QStringLiteral("*"));
        // An information status (code 0) in the failure wording must not set a reason; only a
        // final -1 status does.
        fake()->fireStatus(QStringLiteral("Fail to take the snapshot of the page (an early note)"), 0);
        EXPECT_EQ(slot.FailureReason(), "");
        fake()->fireStatus(QString::fromUtf8(row.text), row.code);
        EXPECT_EQ(slot.FailureReason(), QString::fromUtf8(row.reason));
        // Recycle clears the reason, so the next capture in this slot does not start with it.
        slot.Recycle();
        EXPECT_EQ(slot.FailureReason(), "");
    }
}

// The first final status fixes the outcome. Later statuses, whether final or information, change
// neither the code nor the flags, and they emit no OnStatus, so the count stays 1 and the code
// stays -3.
TEST_F(CaptureSlot, SecondFinalStatusIsIgnoredAndRaisesNoEvent)
{
    HtmlSnapshot slot;
    QSignalSpy status(&slot, &HtmlSnapshot::OnStatus);
    slot.SnapUrl(QStringLiteral("http://x/"), QStringLiteral("*"));
    fake()->fireStatus(QStringLiteral("Fail to open the URL"), -3);
    fake()->fireStatus(QStringLiteral("The snapshot is successfully taken"), 1);
    fake()->fireStatus(QStringLiteral("late note"), 0);
    EXPECT_EQ(status.count(), 1);
    EXPECT_EQ(slot.StatusCode(), -3);
    EXPECT_FALSE(slot.Success());
    EXPECT_TRUE(slot.Finished());
}

TEST_F(CaptureSlot, InformationAfterProgressKeepsTheSlotBusy)
{
    HtmlSnapshot slot;
    QSignalSpy progress(&slot, &HtmlSnapshot::OnProgress);
    QSignalSpy status(&slot, &HtmlSnapshot::OnStatus);
    slot.SnapUrl(QStringLiteral("http://x/"), QStringLiteral("*"));
    // The progress event is re-raised as OnProgress, and its percentage is stored for Progress().
    fake()->fireProgress(45);
    fake()->fireStatus(QStringLiteral("Page loaded"), 0);
    EXPECT_TRUE(slot.Busy());
    EXPECT_FALSE(slot.Finished());
    EXPECT_EQ(slot.Progress(), 45);
    EXPECT_EQ(slot.StatusCode(), 0);
    ASSERT_EQ(progress.count(), 1);
    EXPECT_EQ(progress[0][0].toInt(), 45);
    EXPECT_EQ(status.count(), 1);
    // Reset and a new SnapUrl keep the last percentage.
    slot.Reset();
    EXPECT_EQ(slot.Progress(), 45);
    slot.SnapUrl(QStringLiteral("http://y/"), QStringLiteral("*"));
    EXPECT_EQ(slot.Progress(), 45);
}

TEST_F(CaptureSlot, ElapsedTimeRoundsHalvesToEven)
{
    struct Row {
        const char* name;
        uint32_t start;
        uint32_t elapsedMs;
        int32_t seconds;
    };
    // ElapsedTime is the elapsed milliseconds divided by 1000, with halves rounded to even: 500
    // gives 0, 1500 gives 2, 2500 gives 2, 3500 gives 4. In acrossTickWrap the start lies 1000 ms
    // before the counter wraps, so the end tick becomes 1500, and the unsigned difference is still
    // 2500, giving 2.
    const Row rows[] = {
        {"zero", 100000, 0, 0},
        {"justUnderHalf", 100000, 499, 0},
        {"halfToEvenZero", 100000, 500, 0},
        {"overHalf", 100000, 501, 1},
        {"oneAndHalf", 100000, 1500, 2},
        {"twoAndHalf", 100000, 2500, 2},
        {"threeAndHalf", 100000, 3500, 4},
        {"acrossTickWrap", 0xFFFFFC18u, 2500, 2},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        m_now = row.start;
        HtmlSnapshot slot;
        slot.SnapUrl(QStringLiteral("http://x/"), QStringLiteral("*"));
        // This addition wraps modulo 2^32 in the acrossTickWrap row, just as a real tick counter
        // does.
        m_now = row.start + row.elapsedMs;
        EXPECT_EQ(slot.ElapsedTime(), row.seconds);
    }
    // Counted from the last of Initialize, Reset and SnapUrl.
    m_now = 5000;
    HtmlSnapshot slot;
    m_now = 9000;
    EXPECT_EQ(slot.ElapsedTime(), 4);
    // Reset restarts the count at 9000. At 10500 that is 1500 ms, which rounds to even and gives
    // 2.
    slot.Reset();
    m_now = 10500;
    EXPECT_EQ(slot.ElapsedTime(), 2);
}

// setReady(true) clears Finished, Success and Busy and leaves StatusCode alone. setReady(false)
// changes Ready only, so the earlier outcome stays readable.
TEST_F(CaptureSlot, ReadyTrueClearsOutcomeAndReadyFalseSetsOnlyItself)
{
    HtmlSnapshot slot;
    slot.SnapUrl(QStringLiteral("http://x/"), QStringLiteral("*"));
    fake()->fireStatus(QStringLiteral("done"), 1);
    ASSERT_TRUE(slot.Success());
    ASSERT_TRUE(slot.Finished());
    slot.setReady(false);
    EXPECT_FALSE(slot.Ready());
    EXPECT_TRUE(slot.Finished());
    EXPECT_TRUE(slot.Success());
    slot.setReady(true);
    EXPECT_TRUE(slot.Ready());
    EXPECT_FALSE(slot.Finished());
    EXPECT_FALSE(slot.Success());
    EXPECT_FALSE(slot.Busy());
    EXPECT_EQ(slot.StatusCode(), 1); // the code is not part of it
    // Writing Finished sets only that field.
    slot.setFinished(true);
    EXPECT_TRUE(slot.Finished());
    EXPECT_FALSE(slot.Success());
}

// Whatever value the caller passes, here 0, 1, -1 or 5, each call reaches the capture object with
// 1.
TEST_F(CaptureSlot, SetAsyncAlwaysAsksForAsynchronousCapture)
{
    HtmlSnapshot slot;
    for (int v : {0, 1, -1, 5})
        slot.SetAsync(v);
    const auto calls = callsOf(tl::id("SetAsync"));
    ASSERT_EQ(calls.size(), 4u);
    for (const FakeCall& c : calls)
        EXPECT_EQ(c.args[0].toInt32(), 1);
}

// Each of the nine setters is forwarded exactly once with the same integers. SetSnapDimension
// passes its two arguments in order.
TEST_F(CaptureSlot, SettingsAreForwardedUnchanged)
{
    HtmlSnapshot slot;
    slot.SetTimeOut(40000);
    slot.SetJPEGQuality(100);
    slot.EnableActiveX(-1);
    slot.EnableJava(0);
    slot.EnableScript(-1);
    slot.SetForceSnap(0);
    slot.SetDelayTime(1500);
    slot.SetSnapDimension(800, 600);
    slot.EnableSnapDimensionAsImageSize(-1);
    struct Row {
        const char* name;
        automation::DispId id;
        std::vector<int> args;
    };
    const Row rows[] = {
        {"timeout", tl::id("SetTimeOut"), {40000}},
        {"quality", tl::id("SetJPEGQuality"), {100}},
        {"activeX", tl::id("EnableActiveX"), {-1}},
        {"java", tl::id("EnableJava"), {0}},
        {"script", tl::id("EnableScript"), {-1}},
        {"force", tl::id("SetForceSnap"), {0}},
        {"delay", tl::id("SetDelayTime"), {1500}},
        {"dimension", tl::id("SetSnapDimension"), {800, 600}},
        {"asImageSize", tl::id("EnableSnapDimensionAsImageSize"), {-1}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const auto calls = callsOf(row.id);
        ASSERT_EQ(calls.size(), 1u);
        ASSERT_EQ(calls[0].args.size(), row.args.size());
        for (size_t i = 0; i < row.args.size(); ++i)
            EXPECT_EQ(calls[0].args[i].toInt32(), row.args[i]);
    }
    // The slot hands the capture object's return values back to the caller without change.
    EXPECT_EQ(slot.GetImageWidth(), 321); // results come back
    EXPECT_EQ(slot.WaitUntilDone(10), 7);
}

// Bytes come back only when the object's error code is 1 and its getters succeed. Otherwise each
// output is emptied, as the prefilled vectors {1,2,3} and {9} show, rather than left as they were.
TEST_F(CaptureSlot, ImageBytesOnlyAfterSuccess)
{
    const QByteArray jpeg = QByteArrayLiteral("\xFF\xD8 fake picture \xFF\xD9");
    struct Row {
        const char* name;
        int code;
        bool bytesFail;
        bool expectBytes;
    };
    const Row rows[] = {
        {"success", 1, false, true},
        {"failure", -1, false, false},
        {"nothingYet", 0, false, false},
        {"getterFails", 1, true, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        HtmlSnapshot slot;
        // The image, the code and the failure switch are set on this row's object before any
        // getter is called.
        fake()->setImage(jpeg);
        fake()->setErrorCode(row.code);
        fake()->setBytesFail(row.bytesFail);
        std::vector<uint8_t> bytes = {1, 2, 3}; // whatever it held before
        slot.GetImageBytes(bytes, QStringLiteral("*.jpg"));
        std::vector<uint8_t> thumb = {9};
        slot.GetThumbImageBytes(thumb, QStringLiteral("*.png"), 120, 90, -1);
        const std::vector<uint8_t> thumbX = slot.GetThumbImageBytesX(QStringLiteral("*.jpg"), 64, 48, 0);
        if (row.expectBytes) {
            EXPECT_EQ(QByteArray(reinterpret_cast<const char*>(bytes.data()), qsizetype(bytes.size())), jpeg);
            // The expected thumbnail text repeats the file type, size and flag passed in, which
            // shows that each argument reached the object in order.
            EXPECT_EQ(QByteArray(reinterpret_cast<const char*>(thumb.data()), qsizetype(thumb.size())),
                QByteArray("thumb *.png 120x90 -1"));
            EXPECT_EQ(QByteArray(reinterpret_cast<const char*>(thumbX.data()), qsizetype(thumbX.size())),
                QByteArray("thumb *.jpg 64x48 0"));
        } else {
            EXPECT_TRUE(bytes.empty());
            EXPECT_TRUE(thumb.empty());
            EXPECT_TRUE(thumbX.empty());
        }
    }
}

// StatusText maps GetErrorCode's -4 through 1 to fixed texts, and any other code to an empty text.
// setErrorCode changes the answer without firing an event, so one slot serves every row.
TEST_F(CaptureSlot, StatusTextFollowsTheCaptureCode)
{
    struct Row {
        int code;
        const char* text;
    };
    const Row rows[] = {
        {-4, "Time is out before taking a snapshot"},
        {-3, "Fail to open the URL"},
        {-2, "Fail to save to file"},
        {-1, "Fail to take the snapshot of the page"},
        {0, "Normal"},
        {1, "The snapshot is successfully taken"},
        {2, ""},
        {-5, ""},
    };
    HtmlSnapshot slot;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.code);
        fake()->setErrorCode(row.code);
        EXPECT_EQ(slot.GetErrorCode(), row.code);
        EXPECT_EQ(slot.StatusText(), QString::fromUtf8(row.text));
    }
}

// Reset releases the old capture object and creates a new one. It clears the row pointer and the
// outcome but keeps fields such as LinkID.
TEST_F(CaptureSlot, ResetMakesAFreshCaptureObjectAndEmptiesTheRow)
{
    HtmlSnapshot slot;
    FakeCaptureControl* first = fake();
    auto* row = reinterpret_cast<QTreeWidgetItem*>(&slot); // any address: the slot only holds it
    slot.setListItem(row);
    slot.setLinkID(QStringLiteral("4f2a"));
    slot.SnapUrl(QStringLiteral("http://x/"), QStringLiteral("*"));
    fake()->fireStatus(QStringLiteral("done"), 1);
    slot.Reset();
    // One live object after Reset shows that the first was released, not kept beside the new one.
    EXPECT_EQ(liveFakes(), 1); // the old object was released
    EXPECT_NE(fake(), first);
    EXPECT_EQ(slot.ListItem(), nullptr);
    EXPECT_EQ(slot.LinkID(), QStringLiteral("4f2a")); // other fields stay
    EXPECT_TRUE(slot.Ready());
    EXPECT_FALSE(slot.Finished());
    EXPECT_FALSE(slot.Success());
    EXPECT_EQ(slot.StatusCode(), 0);
    // The new object's events reach the slot.
    QSignalSpy status(&slot, &HtmlSnapshot::OnStatus);
    slot.SnapUrl(QStringLiteral("http://y/"), QStringLiteral("*"));
    fake()->fireStatus(QStringLiteral("Fail"), -2);
    EXPECT_EQ(status.count(), 1);
    EXPECT_EQ(slot.StatusCode(), -2);
}

// With no component registered, construction still gives a free slot. SnapUrl and Reset, which
// needs a new object, throw AutomationError, while the byte getter only empties its output.
TEST(CaptureSlotWithoutComponent, LoadsFreeAndFailsForwardedCalls)
{
    // Nothing registered under the capture ProgID in this process's registry (each test runs in a
    // process of its own under CTest; run together with the others, the fake is registered).
    automation::Guid registered;
    // Registration through fakeCaptureLibrary lasts for the whole process, so any CaptureSlot test
    // run earlier in this process makes this check succeed.
    if (automation::succeeded(automation::clsidFromProgId(tl::kProgId, &registered)))
        GTEST_SKIP() << "the capture ProgID is registered in this process";
    HtmlSnapshot slot;
    EXPECT_TRUE(slot.Ready());
    EXPECT_FALSE(slot.Busy());
    EXPECT_THROW(slot.SnapUrl(QStringLiteral("http://x/"), QStringLiteral("*")), automation::AutomationError);
    EXPECT_THROW(slot.Reset(), automation::AutomationError);
    std::vector<uint8_t> bytes = {1};
    slot.GetImageBytes(bytes, QStringLiteral("*.jpg"));
    EXPECT_TRUE(bytes.empty());
}

// Recycle keeps the same capture object and its event connection, but it clears the row, the
// outcome, the code and the timer for the next capture.
TEST_F(CaptureSlot, RecycleKeepsTheCaptureObjectForTheNextRow)
{
    HtmlSnapshot slot;
    FakeCaptureControl* first = fake();
    QSignalSpy done(&slot, &HtmlSnapshot::Done);
    auto* row = reinterpret_cast<QTreeWidgetItem*>(&slot); // any address: the slot only holds it
    slot.setListItem(row);
    slot.SnapUrl(QStringLiteral("http://x/"), QStringLiteral("*"));
    fake()->fireStatus(QStringLiteral("Loading"), 0);
    // An information status (code 0) does not finish the capture, so Done is not raised.
    EXPECT_EQ(done.count(), 0);
    fake()->fireStatus(QStringLiteral("done"), 1);
    ASSERT_EQ(done.count(), 1); // raised once Finished is set
    EXPECT_TRUE(slot.Finished());
    // Five seconds pass before Recycle; an ElapsedTime of 0 afterwards shows that Recycle restarts
    // the count.
    m_now += 5000;
    slot.Recycle();
    EXPECT_EQ(fake(), first);
    EXPECT_EQ(liveFakes(), 1);
    EXPECT_EQ(slot.ListItem(), nullptr);
    EXPECT_TRUE(slot.Ready());
    EXPECT_FALSE(slot.Finished());
    EXPECT_FALSE(slot.Success());
    EXPECT_EQ(slot.StatusCode(), 0);
    EXPECT_EQ(slot.ElapsedTime(), 0);
    // The same object captures the next row, and its events still reach the slot.
    slot.SnapUrl(QStringLiteral("http://y/"), QStringLiteral("*"));
    fake()->fireStatus(QStringLiteral("Fail"), -3);
    EXPECT_EQ(slot.StatusCode(), -3);
    // The second capture's final status raises Done again, bringing the total to 2.
    EXPECT_EQ(done.count(), 2);
    // Both SnapUrl calls were recorded by the one object that Recycle kept.
    EXPECT_EQ(callsOf(tl::id("SnapUrl")).size(), 2u);
}
