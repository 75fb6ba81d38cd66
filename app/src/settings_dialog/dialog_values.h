// The values the previews run the filters and effects with: the settings dialog's own boxes.
#pragma once

#include "batch/effects.h"

class QCheckBox;

namespace app {

class frmSettings;

/// A check box's value: 0 unchecked, 1 checked, 2 greyed.
int32_t checkValue(const QCheckBox* box);

/// Switches from the check boxes, colours from the colour boxes, sizes and angles from the number
/// in their boxes, files from their boxes (trimmed); the thumbnail size from the settings, which the
/// size boxes keep in step.
class DialogEffectValues final : public EffectValues {
public:
    explicit DialogEffectValues(const frmSettings& dialog)
        : m_dialog(dialog)
    {
    }
    int32_t number(std::string_view key) const override;
    double real(std::string_view key) const override;
    QString text(std::string_view key) const override;

private:
    const frmSettings& m_dialog;
};

} // namespace app
