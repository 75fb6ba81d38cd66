// The capture engine without a browser: the DevTools pipe against a scripted peer, address rules,
// encoders and thumbnails, and the component's behaviour when no browser exists.
#include "browser_pool.h"
#include "capture_driver.h"

#include "capture_image.h"
#include "capture_request.h"
#include "devtools_pipe.h"
#include "page_capture.h"

#include "full_disk_check.h"
#include "test_env.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QPainter>
#include <QTest>
#include <QThread>

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <fcntl.h>
#include <thread>
#include <unistd.h>

using namespace pagecapture;

namespace {

// Our end of a DevToolsPipe plus the peer's ends, as a browser would hold them.
struct PipePair {
    // The DevToolsPipe gets the write end of one pipe and the read end of the other. The test
    // keeps the opposite ends and plays the browser with them.
    PipePair()
    {
        int toPeer[2], fromPeer[2];
        EXPECT_EQ(::pipe2(toPeer, O_CLOEXEC), 0);
        EXPECT_EQ(::pipe2(fromPeer, O_CLOEXEC), 0);
        peerRead = toPeer[0];
        peerWrite = fromPeer[1];
        pipe = std::make_unique<DevToolsPipe>(toPeer[1], fromPeer[0]);
    }
    // The pipe object goes first, while the peer ends are still open. Each peer end is then closed
    // only if a test has not already closed it and set it to -1.
    ~PipePair()
    {
        pipe.reset();
        closePeerWrite();
        if (peerRead >= 0) ::close(peerRead);
    }
    // Loops over partial writes. A failed write ends this helper through ASSERT_GT and fails the
    // test.
    void peerSend(const QByteArray& bytes)
    {
        qsizetype off = 0;
        while (off < bytes.size()) {
            const ssize_t n = ::write(peerWrite, bytes.constData() + off, size_t(bytes.size() - off));
            ASSERT_GT(n, 0);
            off += n;
        }
    }
    // Closing the peer's write end gives the pipe end-of-file. Calling this twice is harmless
    // because the descriptor is set to -1.
    void closePeerWrite()
    {
        if (peerWrite >= 0) ::close(peerWrite);
        peerWrite = -1;
    }
    // The next NUL-terminated command the pipe wrote.
    Json peerReceive()
    {
        // Reads one byte at a time, stopping at the NUL or at end-of-file. Parsing with exceptions
        // off turns bad text into a discarded value instead of throwing.
        std::string text;
        char c;
        while (::read(peerRead, &c, 1) == 1 && c != '\0')
            text.push_back(c);
        return Json::parse(text, nullptr, false);
    }

    std::unique_ptr<DevToolsPipe> pipe;
    int peerRead = -1;
    int peerWrite = -1;
};

// Messages as the browser frames them: each followed by one NUL byte.
QByteArray frames(std::initializer_list<const char*> messages)
{
    // frames({"a","b"}) gives the four bytes a, NUL, b, NUL.
    QByteArray out;
    for (const char* m : messages) {
        out += m;
        out += '\0';
    }
    return out;
}

// Quality 95 keeps colours near their originals, so the colour checks in the thumbnail test stay
// above their thresholds.
QByteArray jpegOf(const QImage& image)
{
    QByteArray out;
    QBuffer buffer(&out);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPEG", 95);
    return out;
}

// Writes the same JPEG bytes to a .jpg and a .png target on a full disk. The helper gets the write
// as a callback, and the error text must carry the system's no-space message.
TEST(CaptureImage, AFullDiskKeepsTheEarlierFile)
{
    QImage page(64, 48, QImage::Format_RGB32);
    page.fill(Qt::darkCyan);
    QByteArray jpeg;
    QBuffer buffer(&jpeg);
    buffer.open(QIODevice::WriteOnly);
    ASSERT_TRUE(page.save(&buffer, "JPEG"));
    const CapturedImage image {jpeg, page.size()};
    for (const char* name : {"/page.jpg", "/page.png"}) {
        SCOPED_TRACE(name);
        const QString target = testenv::makeTempDir("full") + name;
        QString why;
        testsupport::expectFullDiskKeepsOlderFile(target, [&] { return writeImageFile(image, target, 80, &why); });
        EXPECT_TRUE(why.contains("No space left on device")) << why.toStdString();
    }
}

} // namespace

// Ids come back from send() and must differ. Only the command sent with a session carries
// sessionId, and the peer reads commands in the order they were sent.
TEST(DevToolsPipe, CommandsAreNulTerminatedJsonWithIdsAndSessions)
{
    PipePair p;
    const int a = p.pipe->send("Page.enable", Json::object(), "S1");
    const int b = p.pipe->send("Target.getTargets", {{"x", 1}});
    EXPECT_NE(a, b);
    const Json first = p.peerReceive();
    EXPECT_EQ(first.value("id", 0), a);
    EXPECT_EQ(first.value("method", std::string()), "Page.enable");
    EXPECT_EQ(first.value("sessionId", std::string()), "S1");
    const Json second = p.peerReceive();
    EXPECT_EQ(second.value("id", 0), b);
    EXPECT_FALSE(second.contains("sessionId"));
    EXPECT_EQ(second["params"].value("x", 0), 1);
}

TEST(DevToolsPipe, RepliesEventsAndBrokenMessagesHowEverTheBytesArrive)
{
    const QByteArray reply = frames({R"({"id":1,"result":{"v":5}})"});
    const QByteArray event = frames({R"({"method":"E","sessionId":"S","params":{"n":2}})"});
    struct Row {
        const char* name;
        QByteArray stream;
        std::vector<int> cuts; // the stream is written in pieces ending at these offsets
    };
    // The same reply and event, cut apart in different places. The cut can fall inside a message,
    // or just before its NUL so that the NUL arrives alone, or after single bytes. In the last
    // row, one invalid frame and one JSON array with neither id nor method sit between the two
    // messages. They must be skipped without losing what follows.
    const Row rows[] = {
        {"oneWrite", reply + event, {}},
        {"splitInsideMessages", reply + event, {12, int(reply.size()) + 20}},
        {"splitAtTheTerminator", reply + event, {int(reply.size()) - 1, int(reply.size())}},
        {"byteByByteStart", reply + event, {1, 2, 3, 4, 5}},
        {"garbageBetween", reply + frames({"not json at all", "[1,2]"}) + event, {}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        PipePair p;
        int replies = 0, events = 0, value = 0, n = 0;
        bool onUiThread = true;
        // The reply handler records the value, or -1 on an error reply, and whether it ran on the
        // application's main thread.
        p.pipe->send("A", Json::object(), {}, [&](Reply& r) {
            ++replies;
            value = r.ok ? r.result.value("v", 0) : -1;
            onUiThread &= QThread::currentThread() == QCoreApplication::instance()->thread();
        });
        // Messages with a method and no id go to the event handler with their session and params.
        p.pipe->setEventHandler([&](const std::string& method, const std::string& session, Json& params) {
            EXPECT_EQ(method, "E");
            EXPECT_EQ(session, "S");
            n = params.value("n", 0);
            ++events;
        });
        int from = 0;
        std::vector<int> cuts = row.cuts;
        // The stream's end is always the last cut, so a row with no cuts is written in one piece.
        // With cuts {12, 40} the pieces are bytes 0–12, 12–40 and 40 to the end.
        cuts.push_back(int(row.stream.size()));
        for (int cut : cuts) {
            p.peerSend(row.stream.mid(from, cut - from));
            from = cut;
            // Running the event loop between pieces lets the reader take each piece before the
            // next one lands.
            QTest::qWait(10);
        }
        // Exactly one reply and one event, however the bytes were split.
        ASSERT_TRUE(QTest::qWaitFor([&] { return replies == 1 && events == 1; }, 3000));
        EXPECT_EQ(value, 5);
        EXPECT_EQ(n, 2);
        EXPECT_TRUE(onUiThread);
    }
}

// Id 77 matches no command and is passed over. The error reply for id 1 reaches the handler with
// ok false and the error's message text.
TEST(DevToolsPipe, ErrorRepliesAndUnknownIdsAreHandled)
{
    PipePair p;
    std::string error;
    bool ok = true;
    int calls = 0;
    p.pipe->send("A", Json::object(), {}, [&](Reply& r) {
        ok = r.ok;
        error = r.error;
        ++calls;
    });
    p.peerSend(frames({R"({"id":77,"result":{}})", R"({"id":1,"error":{"code":-32000,"message":"No target"}})"}));
    ASSERT_TRUE(QTest::qWaitFor([&] { return calls > 0; }, 3000));
    EXPECT_FALSE(ok);
    EXPECT_EQ(error, "No target");
    // A second reply with the same id finds no handler.
    p.peerSend(frames({R"({"id":1,"result":{}})"}));
    // Gives a stray second call time to arrive before the count is checked.
    QTest::qWait(50);
    EXPECT_EQ(calls, 1);
}

// Large messages take a shortcut around the JSON lexer for their "data" text; whatever shape a
// message has, what reaches the handler must equal what the full parser makes of the same text.
TEST(DevToolsPipe, LargeMessagesReadAsTheFullParserReadsThem)
{
    // 100000 bytes of one letter make the messages large enough to take the shortcut.
    const std::string big(100000, 'Q'); // past the size where the shortcut applies
    struct Row {
        const char* name;
        std::string text;
    };
    // Shapes that could mislead a scan for "data": it may come before the id, hold escaped
    // characters, or appear twice. It may also appear only nested, be empty next to a big field,
    // or not be a string. Other rows space out the colon or hide the key inside another string's
    // text.
    const Row rows[] = {
        {"resultData", R"({"id":1,"result":{"data":")" + big + R"(","w":3}})"},
        {"dataBeforeId", R"({"result":{"data":")" + big + R"("},"id":1,"sessionId":"S"})"},
        {"escapedSlash", R"({"id":1,"result":{"data":"ab\/cd)" + big + R"("}})"},
        {"escapedQuote", R"({"id":1,"result":{"data":"ab\"cd)" + big + R"("}})"},
        {"twoDataKeys", R"({"id":1,"result":{"data":")" + big + R"(","more":{"data":"x"}}})"},
        {"nestedOnly", R"({"id":1,"result":{"frame":{"data":")" + big + R"("}}})"},
        {"emptyDataAndBigOther", R"({"id":1,"result":{"data":"","note":")" + big + R"("}})"},
        {"dataNotAString", R"({"id":1,"result":{"data":5,"note":")" + big + R"("}})"},
        {"spacedResultDataAndOtherData", R"({"id":1,"result":{"data" : "","x":{"data":")" + big + R"("}}})"},
        {"keyInsideText", R"({"id":1,"result":{"note":"say \"data\":\")" + big + R"("}})"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        PipePair p;
        Json got;
        bool answered = false;
        p.pipe->send("X", Json::object(), {}, [&](Reply& r) {
            answered = true;
            got = r.result;
        });
        // One message can exceed the pipe's buffer, so writing on this thread would block while
        // the reader waits for this thread's event loop. A second thread writes instead.
        std::thread writer([&] { p.peerSend(QByteArray::fromStdString(row.text) + QByteArray(1, '\0')); });
        const bool arrived = QTest::qWaitFor([&] { return answered; }, 10000);
        // Joined before the assertion, because ASSERT_TRUE returns early and a still-joinable
        // std::thread would end the process when destroyed.
        writer.join();
        ASSERT_TRUE(arrived);
        // The reference is the whole text parsed normally, so any difference from the shortcut
        // fails the row.
        EXPECT_EQ(got, Json::parse(row.text)["result"]);
    }
}

TEST(DevToolsPipe, LargeReplyIsPreparedOffTheUiThread)
{
    PipePair p;
    // 12 << 20 is 12582912 bytes, and their base64 is 12582912 / 3 × 4 = 16777216 characters.
    const QByteArray raw(12 << 20, '\x5A'); // a 12 MB picture, 16 MB as base64
    // Written on the preparing thread and read here, hence atomic.
    std::atomic<bool> preparedOffUi {false};
    QThread* ui = QThread::currentThread();
    QByteArray got;
    // The second callback gets the raw result and fills the payload. It must run away from the
    // current thread, and its payload must reach the reply handler.
    p.pipe->send(
        "Page.captureScreenshot", Json::object(), {}, [&](Reply& r) { got = r.payload; },
        [&](Json& result, QByteArray& payload) {
            preparedOffUi = QThread::currentThread() != ui;
            const std::string& b64 = result["data"].get_ref<const std::string&>();
            // fromRawData wraps the 16 MB text without copying it; it stays valid only while
            // result holds the string.
            payload = QByteArray::fromBase64(QByteArray::fromRawData(b64.data(), qsizetype(b64.size())));
        });
    const QByteArray message = "{\"id\":1,\"result\":{\"data\":\"" + raw.toBase64() + "\"}}" + QByteArray(1, '\0');
    std::thread writer([&] { p.peerSend(message); });
    // A non-empty payload is the sign that the reply has been delivered.
    const bool arrived = QTest::qWaitFor([&] { return !got.isEmpty(); }, 10000);
    writer.join();
    ASSERT_TRUE(arrived);
    EXPECT_TRUE(preparedOffUi);
    EXPECT_EQ(got.size(), raw.size());
    EXPECT_EQ(got, raw);
}

TEST(DevToolsPipe, PeerGoneIsReportedOnceAndWritesDoNotKillTheProcess)
{
    PipePair p;
    int closed = 0;
    bool replied = false;
    p.pipe->setClosedHandler([&] { ++closed; });
    p.pipe->send("A", Json::object(), {}, [&](Reply&) { replied = true; });
    ::close(p.peerRead); // the peer stops reading: a write would raise SIGPIPE
    // Set to -1 so that the destructor does not close it a second time.
    p.peerRead = -1;
    // This write meets a pipe with no reader. The test goes on only if the process survives it.
    p.pipe->send("B", Json::object());
    // End-of-file on the pipe's read end is what should raise the closed handler.
    p.closePeerWrite();
    ASSERT_TRUE(QTest::qWaitFor([&] { return closed > 0; }, 3000));
    // A short extra wait gives a duplicate closed report the chance to show up.
    QTest::qWait(50);
    EXPECT_EQ(closed, 1);
    // The reply for A never came, and its handler is not called after the peer is gone.
    EXPECT_FALSE(replied);
    EXPECT_FALSE(p.pipe->isOpen());
    // Once the pipe is closed, send() returns 0 instead of an id.
    EXPECT_EQ(p.pipe->send("C", Json::object()), 0);
}

TEST(CaptureAddress, SchemesAndMissingSchemes)
{
    struct Row {
        const char* in;
        const char* out;
    };
    const Row rows[] = {
        {"example.com/page", "http://example.com/page"},
        {"127.0.0.1:8080/x", "http://127.0.0.1:8080/x"},
        {"localhost:80", "http://localhost:80"},
        {"  http://a.test/  ", "http://a.test/"},
        {"HTTPS://a.test", "HTTPS://a.test"},
        {"file:///tmp/page.html", "file:///tmp/page.html"},
        {"javascript:alert(1)", ""},
        {"data:text/html,x", ""},
        {"mailto:a@b.test", ""},
        {"ftp://a.test/", ""},
        {"chrome://settings", ""},
        {"view-source:http://a.test", ""},
        {"", ""},
        {"   ", ""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.in);
        EXPECT_EQ(normalizeCaptureUrl(QString::fromUtf8(row.in)), QString::fromUtf8(row.out));
    }
}

// A glob, a dotted or bare suffix, or a whole path all choose a format, whatever their case. jpg,
// jpe and jpeg all give "jpeg", empty text also gives "jpeg", and an unknown suffix gives nothing.
TEST(CaptureImage, FormatsByPatternOrSuffix)
{
    struct Row {
        const char* pattern;
        QByteArray format;
    };
    const Row rows[] = {{"*.jpg", "jpeg"}, {".JPEG", "jpeg"}, {"jpe", "jpeg"}, {"", "jpeg"}, {"*.png", "png"},
        {"bmp", "bmp"}, {"*.xyz", ""}, {"/a/b/c.PNG", "png"}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.pattern);
        EXPECT_EQ(formatFromPattern(QString::fromUtf8(row.pattern)), row.format);
    }
}

TEST(CaptureImage, Base64DecodesTheStandardAlphabetAndRejectsTheRest)
{
    struct Row {
        const char* text;
        bool ok;
        QByteArray bytes;
    };
    const Row rows[] = {
        {"", true, ""},
        {"TQ==", true, "M"},
        {"TWE=", true, "Ma"},
        {"TWFu", true, "Man"},
        {"TWFuTWE=", true, "ManMa"},
        {"+/+/", true, QByteArray::fromHex("fbffbf")},
        {"AAAA", true, QByteArray(3, '\0')},
        {"TWF", false, ""}, // not whole quads
        {"TW=u", false, ""}, // padding inside the quad
        {"TQ==TWFu", false, ""}, // padding before the end
        {"TW\nu", false, ""}, // a line break
        {"TWF-", false, ""}, // the URL alphabet
        {"====", false, ""},
        {"T===", false, ""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.text);
        // The output starts non-empty, so each row also checks that the output is replaced, and
        // left empty when decoding fails.
        QByteArray out("left over");
        EXPECT_EQ(decodeBase64(row.text, strlen(row.text), out), row.ok);
        EXPECT_EQ(out, row.bytes);
    }
    // Every length of tail, and a picture's worth of bytes, come back as they were encoded.
    uint32_t seed = 12345;
    // Sizes 1 to 7 cover every remainder modulo 3, with and without padding. Size 1 << 20 is a
    // megabyte. A fixed linear congruential sequence gives the same bytes on every run.
    for (int size : {1, 2, 3, 4, 5, 6, 7, 100, 101, 102, 1 << 20}) {
        QByteArray data(size, Qt::Uninitialized);
        for (char& c : data)
            c = char((seed = seed * 1103515245u + 12345u) >> 16);
        const QByteArray text = data.toBase64();
        QByteArray out;
        ASSERT_TRUE(decodeBase64(text.constData(), size_t(text.size()), out)) << size;
        EXPECT_EQ(out, data) << size;
    }
}

TEST(CaptureImage, ThumbnailsKeepTheTopOrStretchThePage)
{
    // A page 400 wide and 1200 tall: top third red, the rest blue.
    QImage page(400, 1200, QImage::Format_RGB32);
    page.fill(Qt::blue);
    QPainter(&page).fillRect(0, 0, 400, 400, Qt::red);
    const QByteArray jpeg = jpegOf(page);

    const QImage kept = thumbnailOf(jpeg, 100, 100, true); // scaled by 1/4: 100 x 300, top 100 rows kept
    ASSERT_EQ(kept.size(), QSize(100, 100));
    // Scaled by 1/4, the 400 red rows become the top 100, so every kept row is red.
    EXPECT_GT(qRed(kept.pixel(50, 10)), 200);
    EXPECT_GT(qRed(kept.pixel(50, 90)), 200);

    // Stretched to 90 rows, the page's red third fills roughly rows 0 to 29. Row 80 falls in the
    // blue.
    const QImage stretched = thumbnailOf(jpeg, 100, 90, false); // whole page squeezed in
    ASSERT_EQ(stretched.size(), QSize(100, 90));
    EXPECT_GT(qRed(stretched.pixel(50, 10)), 200); // top third
    EXPECT_GT(qBlue(stretched.pixel(50, 80)), 200); // bottom

    struct Row {
        const char* name;
        QByteArray bytes;
        int cx, cy;
    };
    // Zero, negative or too-large sizes, and bytes that are no image, all give a null image.
    const Row rows[]
        = {{"zeroWidth", jpeg, 0, 90}, {"negativeHeight", jpeg, 120, -1}, {"tooWide", jpeg, kMaxCaptureSide + 1, 10},
            {"notAnImage", QByteArray("hello"), 120, 90}, {"empty", QByteArray(), 120, 90}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_TRUE(thumbnailOf(row.bytes, row.cx, row.cy, true).isNull());
    }
}

TEST(CaptureComponent, MissingBrowserFailsWithAClearText)
{
    // Points the browser lookup at a path that does not exist. Capturing must return -1, report
    // once with a readable reason, and leave no child process.
    qputenv("CHROMIUM", "/nonexistent/chromium");
    testcapture::CaptureDriver d;
    d.setTimeout(20000);
    EXPECT_EQ(d.capture(QStringLiteral("http://127.0.0.1:1/"), QStringLiteral("*"), 5000), -1);
    EXPECT_EQ(d.finalCount(), 1);
    EXPECT_TRUE(d.finalText().contains(QLatin1String("Chromium not found"))) << d.finalText().toStdString();
    EXPECT_TRUE(testcapture::childProcesses().empty());
}

TEST(CaptureComponent, EventsComeOnlyWhileTheCallerPumpsAndNeverAfterRelease)
{
    {
        testcapture::CaptureDriver d;
        // The refusal is not reported during start(). It comes only once waitFinal runs the event
        // loop, as final code -3 with error code -3.
        d.start(QStringLiteral("javascript:void(0)")); // refused at once, but reported through the event loop
        EXPECT_EQ(d.eventCount(), 0);
        EXPECT_EQ(d.errorCode(), 0);
        ASSERT_TRUE(d.waitFinal(3000));
        EXPECT_EQ(d.finalCode(), -3);
        EXPECT_EQ(d.errorCode(), -3);
    }
    {
        testcapture::CaptureDriver d;
        d.start(QStringLiteral("mailto:a@b.test"));
        // Once the object is released before the loop runs, its queued report must never arrive.
        d.object().reset(); // released before anything was delivered
        QTest::qWait(100);
        EXPECT_EQ(d.eventCount(), 0);
    }
}

TEST(CaptureComponent, MembersWithoutMeaningHereAnswerNotImplemented)
{
    testcapture::CaptureDriver d;
    namespace tl = typelib::pagegrab;
    // Each member is called with an argument list of its own. Each must refuse with E_NOTIMPL and
    // fill in an error description.
    for (automation::DispId id : {tl::id("GetBitmapHandle"), tl::id("SetZoom"), tl::id("ReduceColor")}) {
        SCOPED_TRACE(id);
        std::vector<automation::Variant> args;
        if (id == tl::id("SetZoom")) args = {automation::Variant(1.5)};
        if (id == tl::id("ReduceColor"))
            args = {automation::Variant("a"), automation::Variant("b"), automation::Variant(int32_t(8))};
        automation::Variant result;
        automation::ErrorInfo error;
        EXPECT_EQ(d.object().tryInvoke(id, automation::kInvokeMethod, args, &result, &error), automation::E_NOTIMPL);
        EXPECT_FALSE(error.description.empty());
    }
    // The type table itself is sound.
    EXPECT_TRUE(automation::TypeInfo::of(tl::kInterface).problems().empty());
    EXPECT_TRUE(automation::TypeInfo::of(tl::kEventInterface).problems().empty());
}

TEST(CaptureImage, ScreenshotRepliesAreCheckedBeforeUse)
{
    QImage page(64, 40, QImage::Format_RGB32);
    page.fill(Qt::green);
    const QByteArray jpeg = jpegOf(page);
    struct Row {
        const char* name;
        Json result;
        bool usable;
    };
    const Row rows[] = {
        {"wholeJpeg", {{"data", jpeg.toBase64().toStdString()}}, true},
        {"truncated", {{"data", jpeg.left(jpeg.size() / 2).toBase64().toStdString()}}, false},
        {"png", {{"data", QByteArray("\x89PNG\r\n\x1a\n0000").toBase64().toStdString()}}, false},
        {"notBase64Jpeg", {{"data", "!!!!"}}, false},
        {"noData", Json::object(), false},
        {"dataNotText", {{"data", 5}}, false},
    };
    // The payload starts as "stale", so rejected rows show that the payload is cleared. An
    // accepted reply gives the JPEG bytes and its width and height in place of the data text.
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Json result = row.result;
        QByteArray payload("stale");
        decodeScreenshotReply(result, payload);
        if (row.usable) {
            EXPECT_EQ(payload, jpeg);
            EXPECT_EQ(result.value("width", 0), 64);
            EXPECT_EQ(result.value("height", 0), 40);
            EXPECT_FALSE(result.contains("data")); // the base64 text is not kept twice
        } else {
            EXPECT_TRUE(payload.isEmpty());
        }
    }
}

TEST(PageCaptureTable, EveryMemberHasExactlyOneRow)
{
    // memberProblems() lists table inconsistencies; an empty list is the pass.
    EXPECT_EQ(pagecapture::PageCapture::memberProblems(), std::vector<std::string> {});
}

// The pool's bound comes from the machine only: browsers up to the cores (at most 16), then tabs
// each, as many as half of the available memory holds at 200 MB a browser and 100 MB a tab (at
// most 16; four when the memory is unknown).
TEST(CapturePool, BoundFollowsCoresAndMemory)
{
    constexpr qint64 MB = qint64(1) << 20;
    struct Row {
        const char* name;
        int cores;
        qint64 available;
        int browsers, tabs;
    };
    // almostNothing: 100 MB available gives a 50 MB budget, too little for one browser, yet the
    // bound never drops below one browser and one tab.
    const Row rows[] = {
        {"memoryUnknown", 8, 0, 8, 4},
        // 10752 MB budget: 8 browsers, 1344 MB each: 11 tabs.
        {"plentyOfMemory", 8, 21 * 1024 * MB, 8, 11},
        // 9728 MB budget: 6 browsers, 1621 MB each: 14 tabs.
        {"sixCoresNineteenGigabytes", 6, 19 * 1024 * MB, 6, 14},
        // 32768 MB budget: 16 browsers, 2048 MB each: room for 18 tabs, capped at 16.
        {"manyCoresCapped", 32, 64 * 1024 * MB, 16, 16},
        // 4096 MB budget for one browser: 38 tabs' room, capped at 16.
        {"oneCore", 1, 8 * 1024 * MB, 1, 16},
        // 1024 MB budget: 3 browsers of 300 MB, 341 MB each leaves room for their first tab only.
        {"twoGigabytes", 8, 2048 * MB, 3, 1},
        // 3000 MB budget: 8 browsers, 375 MB each: one tab.
        {"sixGigabytesLess", 8, 6000 * MB, 8, 1},
        // 6000 MB budget: 8 browsers, 750 MB each: 5 tabs.
        {"twelveGigabytes", 8, 12000 * MB, 8, 5},
        // 4000 MB budget: 500 MB a browser: 3 tabs.
        {"eightGigabytes", 8, 8000 * MB, 8, 3},
        // 2000 MB budget for two browsers: 1000 MB each: 8 tabs.
        {"twoCoresFourGigabytes", 2, 4000 * MB, 2, 8},
        {"almostNothing", 8, 100 * MB, 1, 1},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // boundFor takes cores and bytes as arguments, so these rows need no real machine.
        const BrowserPool::Bound bound = BrowserPool::boundFor(row.cores, row.available);
        EXPECT_EQ(bound.browsers, row.browsers);
        EXPECT_EQ(bound.tabsPerBrowser, row.tabs);
    }
}

TEST(CapturePool, EnvironmentOverridesTheBound)
{
    struct Row {
        const char* name;
        const char* browsers;
        const char* tabs;
        int wantBrowsers; ///< 0: the machine's
        int wantTabs;
    };
    const Row rows[] = {
        {"browsersAloneMeanOneCaptureEach", "3", nullptr, 3, 1},
        {"both", "2", "5", 2, 5},
        {"tabsAlone", nullptr, "2", 0, 2},
        {"tooManyBrowsers", "500", "1", 64, 1},
        {"tooManyTabs", "1", "99", 1, 16},
        {"nonsenseIsIgnored", "abc", "-4", 0, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Both variables are cleared before the machine's own bound is measured. A wanted value of
        // 0 is compared with that measurement, which shows whether a setting was ignored.
        qunsetenv("TAVRINE_CAPTURE_BROWSERS");
        qunsetenv("TAVRINE_CAPTURE_TABS");
        const BrowserPool::Bound machine = BrowserPool::configuredBound();
        if (row.browsers) qputenv("TAVRINE_CAPTURE_BROWSERS", row.browsers);
        if (row.tabs) qputenv("TAVRINE_CAPTURE_TABS", row.tabs);
        const BrowserPool::Bound bound = BrowserPool::configuredBound();
        EXPECT_EQ(bound.browsers, row.wantBrowsers ? row.wantBrowsers : machine.browsers);
        EXPECT_EQ(bound.tabsPerBrowser, row.wantTabs ? row.wantTabs : machine.tabsPerBrowser);
    }
    // Cleared again so that later tests see the machine's bound.
    qunsetenv("TAVRINE_CAPTURE_BROWSERS");
    qunsetenv("TAVRINE_CAPTURE_TABS");
}
