// A host creates the image processing control by its ProgID through the registry and calls it by
// DISPID, as the program does; events come back while the member runs.
#include "engine/member_rows.h"
#include "image_buffers.h"
#include "imaging_test_util.h"
#include "jpegdecode/jpeg_decode.h"
#include "mirovex_typelib.h"

#include "automation/client.h"
#include "automation/component.h"
#include "automation/events.h"
#include "automation/picture.h"
#include "automation/widget.h"
#include "registry/store.h"
#include "support/test_env.h"

#include <QCoreApplication>
#include <QFile>
#include <QPointer>
#include <QWidget>
#include <gtest/gtest.h>

#include <atomic>
#include <iostream>
#include <set>
#include <thread>

using namespace automation;
namespace tl = typelib::mirovex;
using imagingtest::at;
using imagingtest::Rgb;

namespace {

// DISPIDs are taken from the type library by member name as constants, so these tests call by
// number, as a late-bound host does.
constexpr DispId kClearPicture = tl::id("ClearPicture"), kGetVersion = tl::id("GetVersion"),
                 kGetPixelRGB = tl::id("GetPixelRGB"), kFileSave = tl::id("fi_FileSave");
constexpr DispId kSelectAll = tl::id("SelectAll"), kSelectionCount = tl::id("SelectionCount"),
                 kGetPictureWidth = tl::id("GetPictureWidth"), kRefresh = tl::id("RefreshImageData");

// The suite registers the library once. Each test then creates controls of its own by ProgID.
class ImagingHost : public testing::Test {
protected:
    static void SetUpTestSuite()
    {
        CreateError why;
        // CreateError carries the reason for a failure into the assertion message.
        const HRESULT h = registerLibrary((testenv::binDir() + QStringLiteral("/mirovexlib.so")).toStdString(), &why);
        ASSERT_EQ(h, S_OK) << why.message;
    }
    Dispatch create()
    {
        ComPtr<IDispatch> object;
        CreateError why;
        // EXPECT instead of ASSERT, because gtest's ASSERT cannot return a value. On failure the
        // returned Dispatch wraps a null object, which callers check with ASSERT_TRUE.
        EXPECT_EQ(createInstance("MirovexLib.Mirovex", &object, &why), S_OK) << why.message;
        return Dispatch(object);
    }
    // picture wraps a QImage as a picture object inside a Variant, for DISPID_PICTURE. imageOf
    // does the reverse and gives a null QImage when the Variant holds no picture.
    static Variant picture(const QImage& image) { return Variant(ComPtr<IDispatch>(Picture::fromImage(image))); }
    static QImage imageOf(const Variant& v)
    {
        ComPtr<Picture> p = Picture::from(v);
        return p ? p->image() : QImage();
    }
};

} // namespace

// Reads back what registration wrote under the classes root: the ProgID and the Apartment
// threading model. It also checks that the ProgID resolves to the library's CLSID.
TEST_F(ImagingHost, RegistrationEntries)
{
    registry::Store& store = registry::Store::user();
    const std::string key = "CLSID\\" + tl::kClsid.toString();
    registry::Value v;
    ASSERT_EQ(store.getValue(registry::Root::ClassesRoot, key + "\\ProgID", "", &v), registry::Status::Ok);
    EXPECT_EQ(v.text, "MirovexLib.Mirovex");
    ASSERT_EQ(store.getValue(registry::Root::ClassesRoot, key + "\\InprocServer32", "ThreadingModel", &v),
        registry::Status::Ok);
    EXPECT_EQ(v.text, "Apartment");
    Guid clsid;
    ASSERT_EQ(clsidFromProgId("MirovexLib.Mirovex", &clsid), S_OK);
    EXPECT_EQ(clsid, tl::kClsid);
}

TEST_F(ImagingHost, LibraryStaysBusyWhileAControlLives)
{
    const std::string path = (testenv::binDir() + QStringLiteral("/mirovexlib.so")).toStdString();
    {
        Dispatch control = create();
        ASSERT_TRUE(control);
        // While a control lives the library answers S_FALSE. Once the scope releases the last
        // control it answers S_OK.
        EXPECT_EQ(libraryCanUnloadNow(path), S_FALSE);
    }
    EXPECT_EQ(libraryCanUnloadNow(path), S_OK);
}

TEST_F(ImagingHost, CallsByDispIdAndProgressArrivesBeforeReturn)
{
    Dispatch control = create();
    ASSERT_TRUE(control);
    EXPECT_EQ(control.call(kGetVersion).toString(), "6.03");

    std::vector<int32_t> progress;
    bool returned = false;
    bool lateEvent = false;
    EventBinding events;
    // The handler records each percentage and flags any event that arrives after the call has
    // returned. This proves events are delivered during the call.
    events.onDispId(tl::eventId("OnProgress"), [&](std::span<Variant> args) {
        progress.push_back(args[0].toInt32());
        lateEvent = lateEvent || returned;
    });
    ASSERT_EQ(events.connect(control.get()), S_OK);

    control.put(DISPID_PICTURE, picture(imagingtest::solidImage32(3, 2, {1, 2, 3})));
    // ClearPicture takes red, green and blue as longs. 300 and -4 come back as 255 and 0, so every
    // pixel becomes 255,128,0 and the picture becomes 24 bits deep.
    const Variant result = control.call(kClearPicture, {int32_t(300), int32_t(128), int32_t(-4)});
    returned = true;
    EXPECT_EQ(result.type(), VarType::Bool);
    EXPECT_TRUE(result.toBool());
    // There is one event before the first row and one after each row, so this two-row picture
    // reports 0, 50 and 100.
    EXPECT_EQ(progress, (std::vector<int32_t> {0, 50, 100}));
    EXPECT_FALSE(lateEvent);

    const QImage out = imageOf(control.get(DISPID_PICTURE));
    ASSERT_EQ(out.size(), QSize(3, 2));
    EXPECT_EQ(out.depth(), 24);
    EXPECT_EQ(at(out, 2, 1), (Rgb {255, 128, 0}));
    EXPECT_EQ(control.call(kGetPixelRGB, {int32_t(0), int32_t(0), Variant("-")}).toString(), "255-128-0");
    // An x of 5 lies outside this three-pixel-wide picture and gives an empty string, not a
    // failure.
    EXPECT_EQ(control.call(kGetPixelRGB, {int32_t(5), int32_t(0), Variant(",")}).toString(), "");
    events.disconnect();
}

TEST_F(ImagingHost, ArgumentsAreConvertedByTheirDeclaredTypes)
{
    Dispatch control = create();
    control.put(DISPID_PICTURE, picture(imagingtest::solidImage32(4, 4, {0, 0, 0})));
    // Text and doubles for longs, as a late-bound caller may pass them.
    EXPECT_TRUE(control.call(kClearPicture, {Variant("10"), 20.5, Variant(int16_t(30))}).toBool());
    EXPECT_EQ(control.call(kGetPixelRGB, {int32_t(1), int32_t(1), Variant(",")}).toString(), "10,20,30");
    std::vector<Variant> bad {Variant("ten"), int32_t(0), int32_t(0)};
    ErrorInfo error;
    // Text that is not a number gives DISP_E_TYPEMISMATCH. One argument where three are declared
    // gives DISP_E_BADPARAMCOUNT.
    EXPECT_EQ(control.tryInvoke(kClearPicture, kInvokeMethod, bad, nullptr, &error), DISP_E_TYPEMISMATCH);
    std::vector<Variant> tooFew {int32_t(0)};
    EXPECT_EQ(control.tryInvoke(kClearPicture, kInvokeMethod, tooFew, nullptr, &error), DISP_E_BADPARAMCOUNT);
}

// Every method in the type library without a member row, except InitiateAction, must answer
// E_NOTIMPL. The error must name the member and give the ProgID as its source, and the result must
// stay empty.
TEST_F(ImagingHost, MembersNotBuiltAnswerNotImplemented)
{
    Dispatch control = create();
    std::set<DispId> built;
    for (const mirovex::MemberRow& row : mirovex::allMemberRows())
        built.insert(row.dispId());
    int unbuilt = 0;
    for (const MemberDesc& m : tl::kMembers) {
        if (m.kind != kMethod || built.count(m.id) || m.id == tl::id("InitiateAction")) continue;
        SCOPED_TRACE(std::string(m.name));
        ++unbuilt;
        // Zero converts to every argument type of the table (long, bool, single, text).
        std::vector<Variant> args(TypeInfo::of(tl::kInterface).find(m.id)->params.size(), Variant(int32_t(0)));
        Variant result;
        ErrorInfo error;
        EXPECT_EQ(control.tryInvoke(m.id, kInvokeMethod, args, &result, &error), E_NOTIMPL);
        EXPECT_NE(error.description.find(std::string(m.name)), std::string::npos) << error.description;
        EXPECT_EQ(error.source, "MirovexLib.Mirovex");
        EXPECT_TRUE(result.isEmpty());
    }
    // The count is printed for information only and is not checked.
    std::cout << unbuilt << " members answer E_NOTIMPL\n";
    std::vector<Variant> none;
    Variant result;
    EXPECT_EQ(
        control.tryInvoke(tl::id("InitiateAction"), kInvokeMethod, none, &result, nullptr), S_OK); // InitiateAction
    // 0x7E is not in the member table and gives DISP_E_MEMBERNOTFOUND.
    EXPECT_EQ(control.tryInvoke(0x7E, kInvokeMethod, none, &result, nullptr), DISP_E_MEMBERNOTFOUND);
}

// Only the low byte of the format argument counts: 256 acts as 0, 256 + 5 as 5 and -256 + 3 as 3.
// 4 and 99 both give 24 bits.
TEST_F(ImagingHost, EnumerationArgumentsArriveAsTheirLowByte)
{
    Dispatch control = create();
    control.put(DISPID_PICTURE, picture(imagingtest::patternImage(8, 8)));
    const std::string fi = imagingtest::freeImagePath();
    // The test is skipped when no FreeImage library is found at freeImagePath.
    if (!QFile::exists(QString::fromStdString(fi))) GTEST_SKIP() << "FreeImage is not installed";
    const struct {
        int32_t format;
        int bits;
    } rows[] = {{256, 1}, {4, 24}, {99, 24}, {256 + 5, 32}, {-256 + 3, 16}};
    for (const auto& r : rows) {
        SCOPED_TRACE(r.format);
        const std::string path = imagingtest::tempFile(QStringLiteral("e.bmp"));
        EXPECT_TRUE(control.call(kFileSave, {Variant(fi), Variant(path), r.format}).toBool());
        const QByteArray bytes = imagingtest::readFile(path);
        ASSERT_GE(bytes.size(), 30);
        // In a BMP file, bits per pixel is a little-endian 16-bit field at byte offset 28.
        EXPECT_EQ(uint8_t(bytes[28]) | uint8_t(bytes[29]) << 8, r.bits);
    }
}

TEST_F(ImagingHost, EngineExceptionBecomesFailingResult)
{
    Dispatch control = create();
    // A picture beyond the grid limits: a member that reloads outside any frame fails the call,
    // one that reloads inside its frame answers False.
    control.put(DISPID_PICTURE, picture(QImage(30001, 1, QImage::Format_RGB32)));
    std::vector<Variant> none;
    Variant result;
    ErrorInfo error;
    // SelectAll fails the whole call with E_UNEXPECTED and a non-empty description.
    // RefreshImageData answers False instead.
    EXPECT_EQ(control.tryInvoke(kSelectAll, kInvokeMethod, none, &result, &error), E_UNEXPECTED);
    EXPECT_FALSE(error.description.empty());
    EXPECT_EQ(control.call(kRefresh).toBool(), false);
    // The control keeps answering after both failures.
    EXPECT_EQ(control.call(kGetPictureWidth).toInt32(), 80);
}

// Calls made from inside OnProgress are refused with a failing HRESULT, while the outer
// ClearPicture runs to the end. A three-row picture raises four progress events, so four calls are
// refused. The pixel ends up with the outer colour 7,8,9, not 9,9,9.
TEST_F(ImagingHost, CallsFromInsideProgressAreRefusedAndTheRunningMemberFinishes)
{
    Dispatch control = create();
    control.put(DISPID_PICTURE, picture(imagingtest::solidImage32(2, 3, {0, 0, 0})));
    std::vector<HRESULT> inner;
    EventBinding events;
    events.onDispId(tl::eventId("OnProgress"), [&](std::span<Variant>) {
        std::vector<Variant> args {int32_t(9), int32_t(9), int32_t(9)};
        inner.push_back(control.tryInvoke(kClearPicture, kInvokeMethod, args, nullptr));
    });
    ASSERT_EQ(events.connect(control.get()), S_OK);
    EXPECT_TRUE(control.call(kClearPicture, {int32_t(7), int32_t(8), int32_t(9)}).toBool());
    ASSERT_EQ(inner.size(), 4u);
    for (HRESULT h : inner)
        EXPECT_TRUE(failed(h));
    EXPECT_EQ(at(imageOf(control.get(DISPID_PICTURE)), 1, 2), (Rgb {7, 8, 9}));
    events.disconnect();
}

TEST_F(ImagingHost, ReleasingTheControlFromItsOwnEventIsSafe)
{
    ComPtr<IDispatch> object;
    ASSERT_EQ(createInstance("MirovexLib.Mirovex", &object, nullptr), S_OK);
    Dispatch control(object);
    // Dropping the creation reference leaves control holding the only one, until raw takes its own
    // with addRef.
    object.reset();
    control.put(DISPID_PICTURE, picture(imagingtest::solidImage32(2, 4, {0, 0, 0})));
    IDispatch* raw = control.get();
    // This extra reference keeps the object alive after the host resets control inside the second
    // event. The member must still raise all five events of the four-row picture and return True.
    raw->addRef();
    EventBinding events;
    int seen = 0;
    events.onDispId(tl::eventId("OnProgress"), [&](std::span<Variant>) {
        if (++seen == 2) control.reset(); // the host lets go in the middle of the operation
    });
    ASSERT_EQ(events.connect(raw), S_OK);
    std::vector<Variant> args {int32_t(1), int32_t(2), int32_t(3)};
    Variant result;
    EXPECT_EQ(raw->invoke(kClearPicture, kInvokeMethod, args, &result), S_OK);
    EXPECT_TRUE(result.toBool());
    EXPECT_EQ(seen, 5);
    events.disconnect();
    raw->release();
}

TEST_F(ImagingHost, SelectionMembersThroughTheInterface)
{
    Dispatch control = create();
    control.put(DISPID_PICTURE, picture(imagingtest::solidImage32(100, 50, {0, 0, 0})));
    EXPECT_TRUE(control.call(kSelectAll).toBool());
    // A 100 x 50 picture has 5000 selected cells.
    EXPECT_EQ(control.call(kSelectionCount).toInt32(), 5000);
    // 16 is 4 x 4: the cells from 2 to 5 inclusive on each axis, once the corners are put in
    // order.
    EXPECT_EQ(control.callByName("SelectRectangle", {int32_t(5), int32_t(5), int32_t(2), int32_t(2)}).toInt32(), 16);
    // The bounding rectangle is inclusive and still covers the whole picture: 0..99 by 0..49.
    EXPECT_EQ(control.callByName("GetSelectionBoundingRectangle", {Variant(",")}).toString(), "0,0,99,49");
}

TEST_F(ImagingHost, PanelWidgetRaisesPanelEvents)
{
    ComPtr<IDispatch> object;
    ASSERT_EQ(createInstance("MirovexLib.Mirovex", &object, nullptr), S_OK);
    // The control hands out its panel through IWidgetProvider and gives back the same widget on
    // each request.
    ComPtr<IWidgetProvider> provider = object.query<IWidgetProvider>(IID_IWidgetProvider);
    ASSERT_TRUE(provider);
    QWidget* panel = provider->widget();
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(provider->widget(), panel);

    panel->show(); // a shown widget gets its resize events at once
    // No sink: a resize goes through.
    panel->resize(50, 40);
    EXPECT_EQ(panel->size(), QSize(50, 40));

    EventBinding events;
    bool refuse = true;
    int resized = 0;
    // The sink writes its answers back through assign on the arguments. Setting args[2] to false
    // refuses the resize, and setting args[0] changes the width the panel gets.
    events.onDispId(tl::eventId("OnCanResize"), [&](std::span<Variant> args) {
        if (refuse)
            args[2].assign(Variant(false));
        else
            args[0].assign(Variant(int32_t(33)));
    });
    events.onDispId(tl::eventId("OnResize"), [&](std::span<Variant>) { ++resized; });
    ASSERT_EQ(events.connect(object.get()), S_OK);
    panel->resize(70, 60);
    EXPECT_EQ(panel->size(), QSize(50, 40)); // refused
    // A refused resize raises no OnResize.
    EXPECT_EQ(resized, 0);
    refuse = false;
    panel->resize(70, 60);
    EXPECT_EQ(panel->size(), QSize(33, 60)); // the sink changed the width
    EXPECT_GE(resized, 1);
    events.disconnect();
    provider.reset();
    object.reset(); // the control deletes its panel
}

TEST_F(ImagingHost, ReleasingTheControlFromAPanelEventIsSafe)
{
    ComPtr<IDispatch> object;
    ASSERT_EQ(createInstance("MirovexLib.Mirovex", &object, nullptr), S_OK);
    ComPtr<IWidgetProvider> provider = object.query<IWidgetProvider>(IID_IWidgetProvider);
    ASSERT_TRUE(provider);
    // QPointer turns null when the widget is deleted, so the test can see the panel go away.
    QPointer<QWidget> panel = provider->widget();
    panel->show();
    EventBinding events;
    ASSERT_EQ(events.connect(object.get()), S_OK);
    // Dropping the provider leaves object holding the last reference, so the reset inside the
    // handler destroys the control.
    provider.reset();
    int canResize = 0;
    events.onDispId(tl::eventId("OnCanResize"), [&](std::span<Variant>) {
        ++canResize;
        object.reset(); // the host lets go of the control inside the panel's own event
    });
    panel->resize(90, 90);
    EXPECT_EQ(canResize, 1);
    EXPECT_FALSE(object);
    // The panel is deleted through a deferred delete, so the posted events must be flushed before
    // QPointer reads null.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(panel.isNull()); // the control took its panel with it
}

namespace {

/// A control's picture after scrambling with `password` and then adding noise: the noise draws on
/// from where the scrambling left the control's generator.
QImage scrambledWithNoise(Dispatch& control, const QImage& in, const char* password)
{
    control.put(DISPID_PICTURE, Variant(ComPtr<IDispatch>(Picture::fromImage(in))));
    EXPECT_TRUE(control.call(tl::id("Encrypt"), {Variant(password)}).toBool());
    // AddNoise draws from the control's generator, so its output depends on the state Encrypt left
    // that generator in.
    EXPECT_TRUE(control.call(tl::id("AddNoise"), {int32_t(60), false, false}).toBool());
    ComPtr<Picture> out = Picture::from(control.get(DISPID_PICTURE));
    // Converting to RGB32 lets images be compared by pixels, whatever format the picture came back
    // in.
    return out ? out->image().convertToFormat(QImage::Format_RGB32) : QImage();
}

} // namespace

// The expected images come from a single control used in turn. Interleaved controls on one thread,
// and controls on two threads, must reproduce them exactly.
TEST_F(ImagingHost, EachControlDrawsFromAGeneratorOfItsOwn)
{
    const QImage in = imagingtest::patternImage(37, 23);
    Dispatch alone = create();
    const QImage expectedA = scrambledWithNoise(alone, in, "a");
    const QImage expectedB = scrambledWithNoise(alone, in, "b");
    // Different passwords must give different images, or the comparisons below would prove
    // nothing.
    ASSERT_NE(expectedA, expectedB);

    // Interleaved on one thread: B seeding its generator leaves A's where A's scrambling left it.
    {
        Dispatch a = create(), b = create();
        a.put(DISPID_PICTURE, picture(in));
        ASSERT_TRUE(a.call(tl::id("Encrypt"), {Variant("a")}).toBool());
        b.put(DISPID_PICTURE, picture(in));
        ASSERT_TRUE(b.call(tl::id("Encrypt"), {Variant("b")}).toBool());
        ASSERT_TRUE(b.call(tl::id("AddNoise"), {int32_t(60), false, false}).toBool());
        ASSERT_TRUE(a.call(tl::id("AddNoise"), {int32_t(60), false, false}).toBool());
        EXPECT_EQ(imageOf(a.get(DISPID_PICTURE)).convertToFormat(QImage::Format_RGB32), expectedA);
        EXPECT_EQ(imageOf(b.get(DISPID_PICTURE)).convertToFormat(QImage::Format_RGB32), expectedB);
    }

    // Side by side on two threads, each with a control of its own, as the batch's workers are.
    constexpr int kRounds = 40;
    // Atomic, because both worker threads increment it.
    std::atomic<int> wrong {0};
    auto worker = [&](const char* password, const QImage& expected) {
        Dispatch control = create();
        for (int i = 0; i < kRounds; ++i)
            if (scrambledWithNoise(control, in, password) != expected) ++wrong;
    };
    // std::cref passes the expected image by reference. It outlives the threads because both are
    // joined below.
    std::thread first(worker, "a", std::cref(expectedA));
    std::thread second(worker, "b", std::cref(expectedB));
    first.join();
    second.join();
    EXPECT_EQ(wrong.load(), 0);
}

// fileSaveToMemoryDecoded must give the same bytes fi_FileSave writes to a file. For the JPEG
// formats it also gives the pixels decodePlain reads from them, and for PNG and BMP a null image.
TEST_F(ImagingHost, InMemoryJpegSavesComeWithTheirReadersPixels)
{
    // What a host that hands images on in memory gets: the bytes fi_FileSave writes, and for a
    // JPEG the pixels a plain reader gives for them, so the next control need not decode them.
    Dispatch control = create();
    const QImage in = imagingtest::patternImage(45, 31);
    control.put(DISPID_PICTURE, picture(in));
    const auto buffers = control.object().query<typelib::IMirovexBuffers>(typelib::IID_IMirovexBuffers);
    ASSERT_TRUE(buffers);
    const struct {
        const char* name;
        int32_t format;
        bool pixels;
    } rows[] = {{"ffJPG_VERYGOOD", tl::enumValue("TxImageFileFormat", "ffJPG_VERYGOOD"), true},
        {"ffJPG_BAD", tl::enumValue("TxImageFileFormat", "ffJPG_BAD"), true},
        {"ffPNG", tl::enumValue("TxImageFileFormat", "ffPNG"), false},
        {"ffBMP_24BPP", tl::enumValue("TxImageFileFormat", "ffBMP_24BPP"), false}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const int32_t format = row.format;
        QByteArray bytes;
        QImage decoded;
        ASSERT_TRUE(buffers->fileSaveToMemoryDecoded(imagingtest::freeImagePath(), format, bytes, decoded, false));
        const std::string file = imagingtest::tempFile(QStringLiteral("saved.img"));
        ASSERT_TRUE(
            control.call(kFileSave, {Variant(imagingtest::freeImagePath()), Variant(file), Variant(format)}).toBool());
        EXPECT_EQ(bytes, imagingtest::readFile(file));
        EXPECT_EQ(decoded.isNull(), !row.pixels);
        if (row.pixels) {
            EXPECT_TRUE(decoded
                == jpegdecode::decodePlain(bytes.constData(), size_t(bytes.size()), jpegdecode::Layout::Rgb888));
        }

        // Markers only: the same pixels, and of the JPEG everything up to its coded data, then the
        // end marker; bytes that come without pixels are whole.
        QByteArray markers;
        QImage withMarkers;
        // The final true asks for the markers-only output.
        ASSERT_TRUE(buffers->fileSaveToMemoryDecoded(imagingtest::freeImagePath(), format, markers, withMarkers, true));
        EXPECT_TRUE(withMarkers == decoded);
        if (row.pixels) {
            // FF DA is the JPEG start-of-scan marker. Its big-endian length follows it, so the
            // header ends at scan + 2 + length. The markers output must be everything up to there,
            // followed by FF D9, the end-of-image marker.
            const qsizetype scan = bytes.indexOf("\xFF\xDA");
            ASSERT_GT(scan, 0);
            const qsizetype scanHeaderEnd
                = scan + 2 + (uchar(bytes[scan + 2]) << 8 | uchar(bytes[scan + 3])); // the length counts itself
            EXPECT_EQ(markers, bytes.left(scanHeaderEnd) + QByteArray("\xFF\xD9"));
        } else {
            EXPECT_EQ(markers, bytes);
        }
    }
}
