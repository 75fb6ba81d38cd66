// The filter sequence and the effect table a captured image passes through in the image processing
// control. The batch and the settings dialog's previews run the same code; only where the values
// come from differs (the settings, or the dialog's boxes).
#pragma once

#include "automation/client.h"

#include <QString>
#include <array>
#include <cstdint>
#include <string_view>
#include <vector>

namespace app {

/// Where the filters and effects read their switches, sizes, angles, colours and files, by the
/// setting's key ("FilterNegative", "RotateAngle", "FrameEffectSliceFile", ...).
class EffectValues {
public:
    virtual ~EffectValues() = default;
    /// A number setting (a Long).
    virtual int32_t number(std::string_view key) const = 0;
    /// An angle handed on as a single: the settings hold whole degrees, a typed box may hold a
    /// fraction.
    virtual double real(std::string_view key) const { return number(key); }
    /// A text setting (file names).
    virtual QString text(std::string_view key) const = 0;
};

struct Settings;

/// The values of the running program's settings, or of a copy of them.
class SettingsEffectValues final : public EffectValues {
public:
    /// Reads `from`, or the program's settings when null.
    explicit SettingsEffectValues(const Settings* from = nullptr)
        : m_from(from)
    {
    }
    int32_t number(std::string_view key) const override;
    QString text(std::string_view key) const override;

private:
    const Settings* m_from;
};

inline constexpr int kEffectCount = 17;
inline constexpr int kFilterCount = 13;

/// Which effects a run has on, taken at its start, and where the one-per-image rotation goes on.
struct EffectState {
    /// Each effect's enabling value; an effect is on only when its entry is exactly 1.
    std::array<int32_t, kEffectCount> EnabledEffects {};
    /// The next index from which the rotation looks for an enabled effect.
    int32_t LastEffectIndex = 0;
};

/// The state of the batch.
EffectState& effectState();

/// The enabling setting of effect `index` (0-16), or "" for any other index.
std::string_view effectSettingKey(int index);
/// The switch of filter `position` (0-12, in the order the filters run), or "".
std::string_view filterSettingKey(int position);

/// Copies the 17 enabling values into `state` and starts the rotation at the first effect.
void PrepareEffects(const EffectValues& values, EffectState& state = effectState());

/// Runs every filter whose switch is non-zero, in the fixed order, on the picture `mirovex` holds.
/// A failing call throws AutomationError (or VbError): the caller decides what happens.
void ProcessFilters(automation::Dispatch& mirovex, const EffectValues& values);

/// Runs effect `index` (0-16; any other index does nothing). An error ends the effect quietly;
/// the picture keeps what the effect had done. Returns false when it ended on an error.
bool ProcessEffect(int32_t index, automation::Dispatch& mirovex, const EffectValues& values);

/// The effects of `state` one image gets: all enabled ones in table order, or, with `rotate`, the
/// next one in turn (the rotation goes on).
std::vector<int32_t> PlanEffects(EffectState& state, bool rotate);

/// Runs the enabled effects of `state` on one image: all of them in table order, or, with
/// `rotate`, the next one in turn.
void ProcessEnabledEffects(automation::Dispatch& mirovex, const EffectValues& values, EffectState& state, bool rotate);

} // namespace app
