// Shared helpers of the batch tests: values by key, the scripted capture component, variants.
#pragma once

#include "batch/effects.h"

#include "automation/variant.h"

#include <QString>
#include <map>
#include <string>
#include <vector>

namespace batchtest {

/// Filter and effect values from a map; keys not set read as 0 or "".
class MapValues final : public app::EffectValues {
public:
    std::map<std::string, int32_t, std::less<>> numbers;
    std::map<std::string, QString, std::less<>> texts;
    int32_t number(std::string_view key) const override;
    QString text(std::string_view key) const override;
};

/// Registers the scripted capture component under the capture component's ProgID (once).
void registerFakeCapture();
/// Unregisters it, so that creating a capture object fails.
void unregisterFakeCapture();
/// The log of calls the scripted captures received, and its reset.
QString fakeCaptureLog();
void clearFakeCaptureLog();
/// Finishes every "fake://hold" capture with success.
void releaseHeldCaptures();
/// The stand-in FreeImage library the run checks for at its start.
QString fakeFreeImagePath();

/// Arguments as comparable text: "I4:8", "Bool:True", "R4:-7", "Bstr:x".
std::string describe(const automation::Variant& v);
std::string describe(const std::vector<automation::Variant>& args);

} // namespace batchtest
