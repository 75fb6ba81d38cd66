// The filter sequence and the effect table against a recording image processing control.
#include "batch/effects.h"
#include "settings/settings.h"

#include "batch_support.h"
#include "fake_controls.h"
#include "test_env.h"

#include "mirovex_typelib.h"

#include <QFile>
#include <QImage>
#include <gtest/gtest.h>

using namespace automation;
namespace mv = typelib::mirovex;
using batchtest::describe;
using batchtest::MapValues;

namespace {

// Each case builds its own Fixture, so the call record and the values start empty. mirovex wraps
// the fake's IDispatch, so every call made by the code under test is recorded by the fake.
struct Fixture {
    ComPtr<fakes::FakeMirovex> fake = makeObject<fakes::FakeMirovex>();
    Dispatch mirovex {ComPtr<IDispatch>(fake)};
    MapValues values;
};

// (member, arguments) of every call, in order.
std::vector<std::pair<DispId, std::string>> callList(const fakes::RecordingControl& c)
{
    // Reduces each recorded call to its member id and the describe() text of its arguments, so a
    // whole expected sequence can be checked in one comparison.
    std::vector<std::pair<DispId, std::string>> out;
    for (const fakes::Call& call : c.calls())
        out.emplace_back(call.id, describe(call.args));
    return out;
}

TEST(FilterSequence, EachSwitchMakesExactlyItsCall)
{
    struct Row {
        const char* setting;
        DispId member;
        const char* args;
    };
    // Each row names one filter switch, the member it must reach and the exact argument text of
    // that single call.
    const Row rows[] = {
        {"FilterAntialias", mv::id("Antialias"), "Bool:False"},
        {"FilterColorCorrect", mv::id("ColorCorrect"), "I4:47 I4:47 I4:47 I4:255 I4:255 I4:243 Bool:False"},
        {"FilterColorEmboss", mv::id("ColorEmboss"), "I4:1 Bool:False"},
        {"FilterEnhanceEdge", mv::id("EnhanceEdge"), "Bool:False"},
        {"FilterHighPass", mv::id("HighPass"), "I4:0 Bool:False"},
        {"FilterLowPass", mv::id("LowPass"), "I4:0 Bool:False"},
        {"FilterMelt", mv::id("Melt"), "Bool:False"},
        {"FilterNegative", mv::id("Negative"), "Bool:True Bool:True Bool:True Bool:False"},
        {"FilterSharpen", mv::id("Sharpen"), "Bool:False"},
        {"FilterSoften", mv::id("SoftenLess"), "Bool:False"},
        {"FilterSoftenMore", mv::id("SoftenMore"), "Bool:False"},
        {"FilterCompress", mv::id("Compress"), "I4:0 Bool:False"},
        {"FilterConvolution", mv::id("Convolution3x3"),
            "R4:1 R4:1 R4:1 R4:1 R4:-7 R4:1 R4:1 R4:1 R4:1 R4:1 I4:0 Bool:False"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.setting);
        Fixture f;
        // A stored 2 turns a filter on: filters run on any non-zero value.
        f.values.numbers[row.setting] = 2;
        app::ProcessFilters(f.mirovex, f.values);
        const std::vector<std::pair<DispId, std::string>> expected {{row.member, row.args}};
        EXPECT_EQ(callList(*f.fake), expected);
        ASSERT_EQ(f.fake->calls().size(), 1u);
        // The call must be made as a method with the property-get flag also set, not as a plain
        // method.
        EXPECT_EQ(f.fake->calls()[0].kind, kInvokeMethod | kInvokePropertyGet);
    }
}

TEST(FilterSequence, AllOffMakesNoCallAndAllOnRunInTableOrder)
{
    Fixture off;
    // An empty value map counts as every filter off, so no call is made at all.
    app::ProcessFilters(off.mirovex, off.values);
    EXPECT_TRUE(off.fake->calls().empty());

    Fixture on;
    // Every filter key from filterSettingKey is switched on with 1. The recorded ids must then
    // follow table order, with thirteen ids for the thirteen rows of the previous test.
    for (int i = 0; i < app::kFilterCount; ++i)
        on.values.numbers[std::string(app::filterSettingKey(i))] = 1;
    app::ProcessFilters(on.mirovex, on.values);
    const std::vector<DispId> order {0xE, 0x9F, 0x1D, 0x28, 0x42, 0x46, 0x4A, 0x4E, 0x6B, 0x6F, 0x70, 0x92, 0x20};
    EXPECT_EQ(on.fake->ids(), order);
}

TEST(FilterSequence, AFailingFilterStopsTheSequenceAndReachesTheCaller)
{
    Fixture f;
    f.values.numbers["FilterNegative"] = 1;
    f.values.numbers["FilterSharpen"] = 1;
    // failNext makes the next call to Negative fail. The failure reaches the caller as
    // AutomationError, and Sharpen, later in the table, is never called. The failed call itself is
    // still recorded.
    f.fake->failNext(mv::id("Negative"));
    EXPECT_THROW(app::ProcessFilters(f.mirovex, f.values), AutomationError);
    EXPECT_EQ(f.fake->ids(), std::vector<DispId> {mv::id("Negative")});
}

// Colours are packed integers that each call receives split into bytes, lowest byte first. For
// example, 0x0A141E becomes 30, 20, 10 and 0x030201 becomes 1, 2, 3.
MapValues effectValues()
{
    MapValues v;
    v.numbers = {
        {"ImageWidth", 121},
        {"ImageHeight", 90},
        {"ErodeBorderSize", 8},
        {"ErodeBorderColor", 0x0A141E},
        {"FadeBorderSize", 6},
        {"FadeBorderColor", 0x030201},
        {"FishEyeColor", 0xFFFFFF},
        {"FrameSolidSize", 5},
        {"FrameSolidColor", 0x4F4F4F},
        {"FrameSolidColor1", 0x0000CF},
        {"IrregularBorderSize", 10},
        {"IrregularBorderColor", 0x00FF00},
        {"ShadowCanvasSize", 4},
        {"ShadowCanvasBlur", 8},
        {"ShadowCanvasColor", 0xDFDFDF},
        {"ShadowCanvasShadow", 0x3F3F3F},
        {"PerspectiveHorizontalSize", 20},
        {"PerspectiveHorizontalColor", 0x0000FF},
        {"PerspectiveVerticalSize", -30},
        {"PerspectiveVerticalColor", 0xFF0000},
        {"RandomShearSize", 20},
        {"RandomShearColor", 0x102030},
        {"RotateAngle", 20},
        {"RotateColor", 0xFFFFFF},
        {"SkewHorizontallyAngle", 15},
        {"SkewHorizontallyColor", 0},
        {"SkewVerticallyAngle", -25},
        {"SkewVerticallyColor", 0x808080},
        {"TintColor", 0x3F3F3F},
        {"TwirlAngle", 10},
        {"TwirlColor", 0x000001},
        {"TwistAngle", 12},
        {"TwistColor", 0x010000},
        {"VignetteColor", 0xFFFFFF},
    };
    // Both picture paths point at files that are never created. As a result, the frame-slice
    // effect (4) and the vignette effect (16) find nothing to load and make no call.
    v.texts["FrameEffectSliceFile"] = testenv::tempRoot() + QStringLiteral("/no-such-slice.jpg");
    v.texts["VignetteEffectFile"] = testenv::tempRoot() + QStringLiteral("/no-such-mask.jpg");
    return v;
}

TEST(EffectTable, EachEffectMakesItsCallsWithItsArguments)
{
    using Calls = std::vector<std::pair<DispId, std::string>>;
    struct Row {
        int index;
        Calls calls;
    };
    // Rows follow effect indexes 0 to 16. PaintOnCanvas receives the image grown by twice the
    // canvas size: 121 + 2*4 = 129 and 90 + 2*4 = 98. RandomShear makes two calls with identical
    // arguments. Effects 10, 14 and 15 start with the centre 60, 45 of the 121 by 90 image.
    const Row rows[] = {
        {0, {{mv::id("ErodeBorder"), "I4:8 I4:30 I4:20 I4:10"}}}, {1, {{mv::id("FadeBorder"), "I4:6 I4:1 I4:2 I4:3"}}},
        {2, {{mv::id("FishEye"), "I4:255 I4:255 I4:255"}}},
        {3, {{mv::id("Frame"), "I4:5 I4:79 I4:79 I4:79 I4:207 I4:0 I4:0"}}}, {4, {}}, // the slice file does not exist
        {5, {{mv::id("IrregularBorder"), "I4:10 I4:0 I4:255 I4:0"}}},
        {6,
            {{mv::id("PaintOnCanvas"),
                "I4:129 I4:98 I4:4 I4:4 I4:223 I4:223 I4:223 I4:4 I4:4 I4:8 I4:63 I4:63 I4:63"}}},
        {7, {{mv::id("PerspectiveHorizontal"), "I4:20 I4:255 I4:0 I4:0"}}},
        {8, {{mv::id("PerspectiveVertical"), "I4:-30 I4:0 I4:0 I4:255"}}},
        {9,
            {{mv::id("RandomColumnShear"), "I4:20 I4:48 I4:32 I4:16"},
                {mv::id("RandomRowShear"), "I4:20 I4:48 I4:32 I4:16"}}},
        {10, {{mv::id("RotatePicture"), "I4:60 I4:45 R4:20 I4:255 I4:255 I4:255"}}},
        {11, {{mv::id("SkewHorizontally"), "R4:15 I4:0 I4:0 I4:0"}}},
        {12, {{mv::id("SkewVertically"), "R4:-25 I4:128 I4:128 I4:128"}}},
        {13, {{mv::id("Tint"), "I4:63 I4:63 I4:63 Bool:False"}}},
        {14, {{mv::id("TwirlEx"), "I4:60 I4:45 I4:10 I4:1 I4:0 I4:0"}}},
        {15, {{mv::id("Twist"), "I4:60 I4:45 I4:12 I4:0 I4:0 I4:1"}}}, {16, {}}, // the mask file does not exist
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.index);
        Fixture f;
        f.values = effectValues();
        // ProcessEffect reports true even for the effects that skip because their file is missing.
        EXPECT_TRUE(app::ProcessEffect(row.index, f.mirovex, f.values));
        EXPECT_EQ(callList(*f.fake), row.calls);
    }
}

TEST(EffectTable, CentreRoundsHalvesToEven)
{
    struct Row {
        int width, height;
        const char* centre;
    };
    // The centre is half the width and height, rounded half to even. 121/2 = 60.5 gives 60, 123/2
    // = 61.5 gives 62, 91/2 = 45.5 gives 46, 125/2 = 62.5 gives 62 and 89/2 = 44.5 gives 44.
    const Row rows[]
        = {{121, 90, "I4:60 I4:45"}, {123, 90, "I4:62 I4:45"}, {120, 91, "I4:60 I4:46"}, {125, 89, "I4:62 I4:44"}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.centre);
        // For indexes 10, 14 and 15 the first two arguments are the centre. The first 11
        // characters of the described arguments, such as "I4:60 I4:45", cover exactly those two.
        for (int index : {10, 14, 15}) {
            Fixture f;
            f.values = effectValues();
            f.values.numbers["ImageWidth"] = row.width;
            f.values.numbers["ImageHeight"] = row.height;
            app::ProcessEffect(index, f.mirovex, f.values);
            ASSERT_EQ(f.fake->calls().size(), 1u);
            EXPECT_EQ(describe(f.fake->calls()[0].args).substr(0, 11), row.centre);
        }
    }
}

TEST(EffectTable, FrameAndVignetteTakeTheirPictureFromAnExistingFile)
{
    const QString folder = testenv::makeTempDir();
    // A 1 by 12 slice and a 30 by 20 mask are saved as real PNGs, so both file-driven effects have
    // a picture to load.
    QImage slice(1, 12, QImage::Format_RGB32);
    slice.fill(Qt::red);
    ASSERT_TRUE(slice.save(folder + "/slice.png"));
    QImage mask(30, 20, QImage::Format_RGB32);
    mask.fill(Qt::gray);
    ASSERT_TRUE(mask.save(folder + "/mask.png"));

    Fixture f;
    f.values = effectValues();
    f.values.texts["FrameEffectSliceFile"] = folder + "/slice.png";
    f.values.texts["VignetteEffectFile"] = folder + "/mask.png";
    f.values.numbers["VignetteColor"] = 0x0080FF;
    // The slice is first handed over with a property put of SecondaryPicture, and then FrameEx
    // runs. The stored picture's height of 12 shows that the slice itself arrived.
    app::ProcessEffect(4, f.mirovex, f.values);
    ASSERT_EQ(f.fake->calls().size(), 2u);
    EXPECT_EQ(f.fake->calls()[0].id, mv::id("SecondaryPicture"));
    EXPECT_EQ(f.fake->calls()[0].kind, kInvokePropertyPut);
    ASSERT_TRUE(f.fake->secondary);
    EXPECT_EQ(f.fake->secondary->height(), 12);
    EXPECT_EQ(describe(f.fake->calls()[1].args), "Bool:False");
    EXPECT_EQ(f.fake->calls()[1].id, mv::id("FrameEx"));

    // The same fake is reused, and clearing only its call record keeps the earlier secondary
    // picture. The width of 30 afterwards shows the vignette replaced it with the mask.
    f.fake->clearCalls();
    app::ProcessEffect(16, f.mirovex, f.values);
    ASSERT_EQ(f.fake->calls().size(), 2u);
    EXPECT_EQ(f.fake->calls()[0].id, mv::id("SecondaryPicture"));
    EXPECT_EQ(f.fake->secondary->width(), 30);
    EXPECT_EQ(f.fake->calls()[1].id, mv::id("FuzzyMask"));
    // VignetteColor 0x0080FF reaches FuzzyMask split lowest byte first as 255, 128, 0.
    EXPECT_EQ(describe(f.fake->calls()[1].args), "I4:255 I4:128 I4:0");
}

TEST(EffectTable, AnUnreadablePictureOrAnEmptyNameSkipsTheEffect)
{
    const QString folder = testenv::makeTempDir();
    // The file has a picture extension but text content, so it cannot be decoded. Like an empty
    // name, this makes the frame-slice effect skip before any call.
    QFile bad(folder + "/slice.jpg");
    ASSERT_TRUE(bad.open(QIODevice::WriteOnly));
    bad.write("not a picture");
    bad.close();
    for (const QString& file : {folder + "/slice.jpg", QString()}) {
        SCOPED_TRACE(file.toStdString());
        Fixture f;
        f.values = effectValues();
        f.values.texts["FrameEffectSliceFile"] = file;
        app::ProcessEffect(4, f.mirovex, f.values);
        EXPECT_TRUE(f.fake->calls().empty());
    }
}

TEST(EffectTable, AFailingEffectEndsQuietlyAndTheNextStillRuns)
{
    Fixture f;
    f.values = effectValues();
    // With rotation off, every enabled effect runs in table order: 0, 1, then 9. A failure ends
    // only its own effect, quietly. Failed calls are still recorded, so three ids appear: the
    // failed erode call, the fade call and the failed column shear.
    f.values.numbers["EffectErodeBorder"] = 1;
    f.values.numbers["EffectFadeBorder"] = 1;
    f.values.numbers["EffectRandomShear"] = 1;
    app::EffectState state;
    app::PrepareEffects(f.values, state);
    f.fake->failNext(mv::id("ErodeBorder"));
    f.fake->failNext(
        mv::id("RandomColumnShear")); // the column shear fails: the row shear of the same effect does not run
    app::ProcessEnabledEffects(f.mirovex, f.values, state, false);
    EXPECT_EQ(f.fake->ids(), (std::vector<DispId> {0x29, 0x7F, 0x88}));
}

TEST(EffectTable, AColourOutOfRangeEndsTheEffectBeforeAnyCall)
{
    Fixture f;
    f.values = effectValues();
    // 0x1000000 does not fit in three bytes, so ProcessEffect returns false before any call.
    f.values.numbers["TintColor"] = 0x1000000;
    EXPECT_FALSE(app::ProcessEffect(13, f.mirovex, f.values));
    EXPECT_TRUE(f.fake->calls().empty());
}

TEST(EffectTable, AnOverflowingCanvasEndsTheEffect)
{
    Fixture f;
    f.values = effectValues();
    // Adding twice the canvas size to the largest int width overflows, so the effect returns false
    // with no call.
    f.values.numbers["ImageWidth"] = 2147483647;
    EXPECT_FALSE(app::ProcessEffect(6, f.mirovex, f.values));
    EXPECT_TRUE(f.fake->calls().empty());
}

TEST(EffectTable, IndexesOutsideTheTableDoNothing)
{
    // Indexes outside 0 to 16 are ignored, and ProcessEffect still reports success.
    for (int index : {-1, 17, 1000}) {
        Fixture f;
        f.values = effectValues();
        EXPECT_TRUE(app::ProcessEffect(index, f.mirovex, f.values));
        EXPECT_TRUE(f.fake->calls().empty());
    }
}

TEST(EffectTable, OnlyAnEnablingValueOfExactlyOneTurnsAnEffectOn)
{
    Fixture f;
    f.values = effectValues();
    // PrepareEffects keeps the raw value in EnabledEffects, so 2 stays 2. Only a value of exactly
    // 1 makes ProcessEnabledEffects run an effect, so FishEye (2) and Tint (-1) stay off.
    f.values.numbers["EffectFishEye"] = 2;
    f.values.numbers["EffectTint"] = -1;
    f.values.numbers["EffectTwist"] = 1;
    app::EffectState state;
    app::PrepareEffects(f.values, state);
    EXPECT_EQ(state.EnabledEffects[2], 2);
    app::ProcessEnabledEffects(f.mirovex, f.values, state, false);
    EXPECT_EQ(f.fake->ids(), std::vector<DispId> {mv::id("Twist")});
}

TEST(EffectTable, RotationTakesTheEnabledEffectsInTurn)
{
    Fixture f;
    f.values = effectValues();
    f.values.numbers["EffectFishEye"] = 1; // 2
    f.values.numbers["EffectIrregularBorder"] = 1; // 5
    app::EffectState state;
    // PrepareEffects resets LastEffectIndex to 0. With rotation on, each call runs the first
    // enabled effect at or after LastEffectIndex, wrapping past the end, and stores its index plus
    // one. From 0 it runs 2 and stores 3, from 3 it runs 5 and stores 6, and from 6 it wraps to 2
    // and stores 3.
    state.LastEffectIndex = 9;
    app::PrepareEffects(f.values, state);
    EXPECT_EQ(state.LastEffectIndex, 0);
    const int expectedNext[] = {3, 6, 3, 6};
    for (int image = 0; image < 4; ++image) {
        app::ProcessEnabledEffects(f.mirovex, f.values, state, true);
        EXPECT_EQ(state.LastEffectIndex, expectedNext[image]);
    }
    EXPECT_EQ(f.fake->ids(), (std::vector<DispId> {0x2F, 0x80, 0x2F, 0x80}));
}

TEST(EffectTable, RotationEdges)
{
    // None enabled: nothing runs and the rotation rests at 0.
    Fixture none;
    none.values = effectValues();
    app::EffectState state;
    app::PrepareEffects(none.values, state);
    // LastEffectIndex is set after PrepareEffects, so the 0 checked below comes from
    // ProcessEnabledEffects finding nothing enabled.
    state.LastEffectIndex = 7;
    app::ProcessEnabledEffects(none.mirovex, none.values, state, true);
    EXPECT_TRUE(none.fake->calls().empty());
    EXPECT_EQ(state.LastEffectIndex, 0);

    // The last effect of the table wraps the rotation to the first index.
    Fixture last;
    last.values = effectValues();
    last.values.numbers["EffectTwist"] = 1; // 15
    last.values.numbers["EffectVignette"] = 1; // 16
    // The same state is prepared again from the new values, so only 15 and 16 are now enabled.
    app::PrepareEffects(last.values, state);
    // From 16 the vignette runs, making no call without its mask, and 16 + 1 wraps to 0. From 0
    // the next enabled effect is 15, which leaves 16.
    state.LastEffectIndex = 16;
    app::ProcessEnabledEffects(last.mirovex, last.values, state, true);
    EXPECT_EQ(state.LastEffectIndex, 0);
    app::ProcessEnabledEffects(last.mirovex, last.values, state, true);
    EXPECT_EQ(state.LastEffectIndex, 16);
    EXPECT_EQ(last.fake->ids(), std::vector<DispId> {mv::id("Twist")}); // Vignette has no mask file: no call
}

TEST(EffectTable, SettingsValuesReadTheModuleVariables)
{
    // The global settings are copied first and restored at the end, so the changed angle and slice
    // path do not leak into other tests.
    app::Settings saved = app::settings();
    app::settings().RotateAngle = 33;
    app::settings().FrameEffectSliceFile = QStringLiteral("/x/slice.jpg");
    // Values built after the change report the new angle and path. Every effect and filter key
    // must also be readable without throwing.
    const app::SettingsEffectValues values;
    EXPECT_EQ(values.number("RotateAngle"), 33);
    EXPECT_EQ(values.text("FrameEffectSliceFile"), QStringLiteral("/x/slice.jpg"));
    for (int i = 0; i < app::kEffectCount; ++i)
        EXPECT_NO_THROW(values.number(app::effectSettingKey(i)));
    for (int i = 0; i < app::kFilterCount; ++i)
        EXPECT_NO_THROW(values.number(app::filterSettingKey(i)));
    app::settings() = saved;
}

} // namespace
