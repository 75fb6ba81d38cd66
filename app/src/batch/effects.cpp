// The filter sequence and the effect table, each one table walked in order.
#include "batch/effects.h"

#include "module/general.h"
#include "settings/settings.h"
#include "vb/vb_conv.h"
#include "vb/vb_error.h"

#include "mirovex_typelib.h"

#include "automation/picture.h"

#include <QLoggingCategory>
#include <limits>
#include <vector>

Q_LOGGING_CATEGORY(lcEffects, "tavrine.batch.effects")

namespace app {

using automation::Dispatch;
using automation::Variant;
using typelib::mirovex::id;

// ---- values from the settings ------------------------------------------------------------------

namespace {

// Scans settingRows() in order and returns the first row whose key matches, or nullptr when no row
// has the key.
const SettingRow* findRow(std::string_view key)
{
    for (const SettingRow& row : settingRows())
        if (key == row.key) return &row;
    return nullptr;
}

} // namespace

int32_t SettingsEffectValues::number(std::string_view key) const
{
    const SettingRow* row = findRow(key);
    // An unknown key, or a key whose row has no Long member, is a programming error rather than
    // bad input, so it throws instead of returning a default.
    if (!row || !row->longField) throw std::logic_error("not a number setting: " + std::string(key));
    // Reads through the row's member pointer, either from the copy given at construction or, when
    // that is null, from the program's current settings.
    return (m_from ? *m_from : settings()).*(row->longField);
}

QString SettingsEffectValues::text(std::string_view key) const
{
    const SettingRow* row = findRow(key);
    // As in number(), except that the row must carry a text member; file names for the frame slice
    // and the vignette mask come through here.
    if (!row || !row->textField) throw std::logic_error("not a text setting: " + std::string(key));
    return (m_from ? *m_from : settings()).*(row->textField);
}

EffectState& effectState()
{
    // A function-local static that is built once on first use, so the batch and every caller
    // without its own EffectState share this one rotation position.
    static EffectState state;
    return state;
}

// ---- the filter table --------------------------------------------------------------------------

namespace {

struct FilterRow {
    std::string_view setting;
    automation::DispId member;
    std::vector<Variant> args;
};

const std::vector<FilterRow>& filterTable()
{
    const Variant off(false);
    // Built once on first call. The row order is the order in which ProcessFilters runs the
    // filters and the order behind filterSettingKey's positions, so reordering rows changes both.
    static const std::vector<FilterRow> rows = {
        {"FilterAntialias", id("Antialias"), {off}},
        {"FilterColorCorrect", id("ColorCorrect"),
            {int32_t(47), int32_t(47), int32_t(47), int32_t(255), int32_t(255), int32_t(243), off}},
        {"FilterColorEmboss", id("ColorEmboss"), {int32_t(1) /* edNorthEast */, off}},
        {"FilterEnhanceEdge", id("EnhanceEdge"), {off}},
        {"FilterHighPass", id("HighPass"), {int32_t(0) /* hp1 */, off}},
        {"FilterLowPass", id("LowPass"), {int32_t(0) /* lp1 */, off}},
        {"FilterMelt", id("Melt"), {off}},
        {"FilterNegative", id("Negative"), {true, true, true, off}},
        {"FilterSharpen", id("Sharpen"), {off}},
        {"FilterSoften", id("SoftenLess"), {off}},
        {"FilterSoftenMore", id("SoftenMore"), {off}},
        {"FilterCompress", id("Compress"), {int32_t(0) /* mfSQRT */, off}},
        {"FilterConvolution", id("Convolution3x3"),
            {1.0f, 1.0f, 1.0f, 1.0f, -7.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, int32_t(0), off}},
    };
    return rows;
}

// ---- the effect table --------------------------------------------------------------------------

struct Rgb {
    int32_t r, g, b;
};

// Colours are split just before the call that needs them; a colour out of range raises error 5.
Rgb split(const EffectValues& v, std::string_view key)
{
    Rgb c {};
    // SplitRGB fills the three channels through its out-parameters from the one Long colour
    // setting.
    SplitRGB(v.number(key), c.r, c.g, c.b);
    return c;
}

// Long arithmetic of the settings: a result beyond a Long is an overflow, as it would be in the
// program's own language.
int32_t checkedLong(int64_t value)
{
    // For example, ImageWidth 2147483000 plus 2 * 400 gives 2147483800, which is above 2147483647,
    // so an overflow error is raised instead of the value wrapping.
    if (value < std::numeric_limits<int32_t>::min() || value > std::numeric_limits<int32_t>::max())
        throw VbError::standard(kErrOverflow);
    return int32_t(value);
}

// The centre of the thumbnail size: half of each side, a half going to the even neighbour.
int32_t half(const EffectValues& v, std::string_view key)
{
    // Dividing by 2.0 keeps the half; for example, 301 gives 150.5, which becomes 150, and 303
    // gives 151.5, which becomes 152.
    return vb::CLng(v.number(key) / 2.0);
}

void sizeAndColor(
    Dispatch& m, automation::DispId member, const EffectValues& v, std::string_view size, std::string_view color)
{
    // The size is read before the colour is split, so an unknown size key throws before any colour
    // is checked; the call takes its arguments as size, then r, g, b.
    const int32_t s = v.number(size);
    const Rgb c = split(v, color);
    m.call(member, {s, c.r, c.g, c.b});
}

// A secondary picture from a file: nothing when the setting is empty or names no file.
automation::ComPtr<automation::Picture> secondaryFrom(const EffectValues& v, std::string_view key)
{
    const QString file = v.text(key);
    // A missing or empty file yields a null pointer, which the callers treat as "skip this effect"
    // rather than as an error.
    if (file.isEmpty() || !FileExists(file)) return {};
    auto picture = automation::Picture::fromFile(file);
    // The file exists but gives no picture; error 481 propagates to ProcessEffect, which logs it
    // and ends the effect.
    if (!picture) throw VbError(481, QStringLiteral("Invalid picture"));
    return picture;
}

using EffectRun = void (*)(Dispatch&, const EffectValues&);

struct EffectRow {
    std::string_view setting;
    EffectRun run;
};

// Indexed by effect number 0-16: PrepareEffects, PlanEffects and effectSettingKey all use these
// positions. The lambdas capture nothing, so each converts to a plain EffectRun pointer.
constexpr EffectRow kEffects[kEffectCount] = {
    {"EffectErodeBorder",
        [](Dispatch& m, const EffectValues& v) {
            sizeAndColor(m, id("ErodeBorder"), v, "ErodeBorderSize", "ErodeBorderColor");
        }},
    {"EffectFadeBorder",
        [](Dispatch& m, const EffectValues& v) {
            sizeAndColor(m, id("FadeBorder"), v, "FadeBorderSize", "FadeBorderColor");
        }},
    {"EffectFishEye",
        [](Dispatch& m, const EffectValues& v) {
            const Rgb c = split(v, "FishEyeColor");
            m.call(id("FishEye"), {c.r, c.g, c.b});
        }},
    {"EffectFrameSolid",
        [](Dispatch& m, const EffectValues& v) {
            const int32_t s = v.number("FrameSolidSize");
            const Rgb outer = split(v, "FrameSolidColor");
            const Rgb inner = split(v, "FrameSolidColor1");
            m.call(id("Frame"), {s, outer.r, outer.g, outer.b, inner.r, inner.g, inner.b});
        }},
    {"EffectFrame",
        [](Dispatch& m, const EffectValues& v) {
            auto slice = secondaryFrom(v, "FrameEffectSliceFile");
            // With no slice file the effect ends here without a call, and ProcessEffect still
            // reports success.
            if (!slice) return;
            // The secondary picture must be set before FrameEx, which works on it.
            m.put(id("SecondaryPicture"), Variant(static_cast<automation::IDispatch*>(slice.get())));
            m.call(id("FrameEx"), {false});
        }},
    {"EffectIrregularBorder",
        [](Dispatch& m, const EffectValues& v) {
            sizeAndColor(m, id("IrregularBorder"), v, "IrregularBorderSize", "IrregularBorderColor");
        }},
    {"EffectShadowCanvas",
        [](Dispatch& m, const EffectValues& v) {
            // Held as int64_t so that the width and height sums below are computed in 64 bits and
            // checkedLong can detect values past the Long range. For example, ImageWidth 400 with
            // size 10 gives a canvas width of 420.
            const int64_t s = v.number("ShadowCanvasSize");
            const int32_t width = checkedLong(v.number("ImageWidth") + 2 * s);
            const int32_t height = checkedLong(v.number("ImageHeight") + 2 * s);
            const Rgb canvas = split(v, "ShadowCanvasColor");
            const int32_t blur = v.number("ShadowCanvasBlur");
            const Rgb shadow = split(v, "ShadowCanvasShadow");
            // s came from a Long, so this narrowing gives back the same value.
            const int32_t s32 = int32_t(s);
            m.call(id("PaintOnCanvas"),
                {width, height, s32, s32, canvas.r, canvas.g, canvas.b, s32, s32, blur, shadow.r, shadow.g, shadow.b});
        }},
    {"EffectPerspectiveHorizontal",
        [](Dispatch& m, const EffectValues& v) {
            sizeAndColor(m, id("PerspectiveHorizontal"), v, "PerspectiveHorizontalSize", "PerspectiveHorizontalColor");
        }},
    {"EffectPerspectiveVertical",
        [](Dispatch& m, const EffectValues& v) {
            sizeAndColor(m, id("PerspectiveVertical"), v, "PerspectiveVerticalSize", "PerspectiveVerticalColor");
        }},
    {"EffectRandomShear",
        [](Dispatch& m, const EffectValues& v) {
            sizeAndColor(m, id("RandomColumnShear"), v, "RandomShearSize", "RandomShearColor");
            // Both shears use the same size and colour; if the column shear throws, the row shear
            // is never reached.
            sizeAndColor(m, id("RandomRowShear"), v, "RandomShearSize", "RandomShearColor");
        }},
    {"EffectRotate",
        [](Dispatch& m, const EffectValues& v) {
            const int32_t cx = half(v, "ImageWidth"), cy = half(v, "ImageHeight");
            // real() lets a typed box hand on a fractional angle, which is then narrowed to a
            // single for the call.
            const float angle = float(v.real("RotateAngle"));
            const Rgb c = split(v, "RotateColor");
            m.call(id("RotatePicture"), {cx, cy, angle, c.r, c.g, c.b});
        }},
    {"EffectSkewHorizontally",
        [](Dispatch& m, const EffectValues& v) {
            const float angle = float(v.real("SkewHorizontallyAngle"));
            const Rgb c = split(v, "SkewHorizontallyColor");
            m.call(id("SkewHorizontally"), {angle, c.r, c.g, c.b});
        }},
    {"EffectSkewVertically",
        [](Dispatch& m, const EffectValues& v) {
            const float angle = float(v.real("SkewVerticallyAngle"));
            const Rgb c = split(v, "SkewVerticallyColor");
            m.call(id("SkewVertically"), {angle, c.r, c.g, c.b});
        }},
    {"EffectTint",
        [](Dispatch& m, const EffectValues& v) {
            const Rgb c = split(v, "TintColor");
            m.call(id("Tint"), {c.r, c.g, c.b, false});
        }},
    {"EffectTwirl",
        [](Dispatch& m, const EffectValues& v) {
            const int32_t cx = half(v, "ImageWidth"), cy = half(v, "ImageHeight");
            const int32_t angle = v.number("TwirlAngle");
            const Rgb c = split(v, "TwirlColor");
            m.call(id("TwirlEx"), {cx, cy, angle, c.r, c.g, c.b});
        }},
    {"EffectTwist",
        [](Dispatch& m, const EffectValues& v) {
            const int32_t cx = half(v, "ImageWidth"), cy = half(v, "ImageHeight");
            const int32_t amount = v.number("TwistAngle");
            const Rgb c = split(v, "TwistColor");
            m.call(id("Twist"), {cx, cy, amount, c.r, c.g, c.b});
        }},
    {"EffectVignette",
        [](Dispatch& m, const EffectValues& v) {
            // The colour is split before the mask file is checked, so an out-of-range colour ends
            // the effect even when there is no mask file.
            const Rgb c = split(v, "VignetteColor");
            auto mask = secondaryFrom(v, "VignetteEffectFile");
            if (!mask) return;
            m.put(id("SecondaryPicture"), Variant(static_cast<automation::IDispatch*>(mask.get())));
            m.call(id("FuzzyMask"), {c.r, c.g, c.b});
        }},
};

} // namespace

std::string_view effectSettingKey(int index)
{
    // Any index outside 0 to kEffectCount-1 yields an empty view instead of reading past the
    // table.
    return index >= 0 && index < kEffectCount ? kEffects[index].setting : std::string_view();
}

std::string_view filterSettingKey(int position)
{
    return position >= 0 && position < kFilterCount ? filterTable()[size_t(position)].setting : std::string_view();
}

void PrepareEffects(const EffectValues& values, EffectState& state)
{
    for (int i = 0; i < kEffectCount; ++i)
        state.EnabledEffects[size_t(i)] = values.number(kEffects[i].setting);
    // Restarts the rotation so that the run's first rotated image gets the lowest enabled effect.
    state.LastEffectIndex = 0;
}

void ProcessFilters(Dispatch& mirovex, const EffectValues& values)
{
    for (const FilterRow& row : filterTable()) {
        // Any non-zero switch runs the filter; unlike effects, filters do not require an exact 1.
        if (values.number(row.setting) == 0) continue;
        std::vector<Variant> args = row.args;
        // A throwing call propagates out of the loop, so the remaining filters are skipped while
        // those already run stay applied to the picture.
        mirovex.call(row.member, args);
    }
}

bool ProcessEffect(int32_t index, Dispatch& mirovex, const EffectValues& values)
{
    // An index out of range has nothing to run and counts as success.
    if (index < 0 || index >= kEffectCount) return true;
    try {
        kEffects[index].run(mirovex, values);
        return true;
    } catch (const automation::AutomationError& e) {
        // Each failure is logged at info level and ends only this effect; whatever the effect had
        // already done to the picture is kept.
        qCInfo(lcEffects) << "effect" << index << "ended:" << QString::fromStdString(e.displayText());
    } catch (const VbError& e) {
        qCInfo(lcEffects) << "effect" << index << "ended:" << e.number() << e.description();
    } catch (const std::exception& e) {
        qCInfo(lcEffects) << "effect" << index << "ended:" << e.what();
    }
    return false;
}

std::vector<int32_t> PlanEffects(EffectState& state, bool rotate)
{
    auto enabled = [&](int i) { return state.EnabledEffects[size_t(i)] == 1; };
    std::vector<int32_t> plan;
    // Without rotation the plan lists every enabled effect in table order and leaves
    // LastEffectIndex untouched.
    if (!rotate) {
        for (int i = 0; i < kEffectCount; ++i)
            if (enabled(i)) plan.push_back(i);
        return plan;
    }
    auto nextFrom = [&](int start) {
        // std::max guards against a negative stored index.
        for (int i = std::max(start, 0); i < kEffectCount; ++i) {
            if (!enabled(i)) continue;
            // Points past the chosen effect and wraps to 0 after the last one; for example,
            // choosing effect 16 sets the index to 0.
            state.LastEffectIndex = i + 1 >= kEffectCount ? 0 : i + 1;
            plan.push_back(i);
            return true;
        }
        return false;
    };
    if (nextFrom(state.LastEffectIndex)) return plan;
    // Nothing was enabled from the stored index to the end, so the search wraps once to the start.
    // For example, with effects 3 and 10 enabled and the index at 11, this picks 3 and leaves 4;
    // the next image then gets 10 and leaves 11. With nothing enabled at all, the plan is empty
    // and the index ends at 0.
    state.LastEffectIndex = 0;
    nextFrom(0);
    return plan;
}

void ProcessEnabledEffects(Dispatch& mirovex, const EffectValues& values, EffectState& state, bool rotate)
{
    // Return values are ignored, so a failed effect does not stop the later ones in the plan.
    for (const int32_t index : PlanEffects(state, rotate))
        ProcessEffect(index, mirovex, values);
}

} // namespace app
