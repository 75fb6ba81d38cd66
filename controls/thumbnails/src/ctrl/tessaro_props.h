// The control's persistent properties and their exchange with a property bag.
#pragma once

#include "automation/property_bag.h"
#include "pane/ole_color.h"

#include <QString>
#include <string>
#include <utility>
#include <vector>

namespace tessaro {

/// One copy of every persisted property, with the persistence defaults.
struct TessaroProps {
    bool enableDropFile = true;
    bool enableDragFile = true;
    bool clipFontBold = false;
    bool clipFontItalic = false;
    bool clipFontUnderline = false;
    QString clipFontName = QStringLiteral("Arial");
    OleColor clipShadowColor = 0;
    OleColor clipHighlightColor = 0xBFBFAA;
    OleColor clipTextColor = 0;
    OleColor clipBorderColor = 0x808000;
    OleColor clipColor = 0xFFFFFF;
    OleColor backgroundColor = kSysButtonFace;
    int16_t clipHeight = 100;
    int16_t clipWidth = 100;
    int16_t clipFontSize = 8;
    int16_t clipTopMargin = 0;
    int16_t clipBottomMargin = 0;
    int16_t clipFontTopPos = 0;
    int16_t dragInsideMode = 0;
    bool loadMultiPage = true;
    bool allowDuplicate = true;
    bool enableMultiSelect = true;
    int16_t displayMode = 1;
    int16_t scrollBarType = 0;
};

/// Named values in the order they were written.
using automation::PropertyBag;

/// Version written before the properties.
inline constexpr int32_t kPersistVersion = 0x00010000;

/// Writes "_Version" and then every property, in the order of the control's saved rows.
PropertyBag saveProps(const TessaroProps& props);
/// Reads every property from the bag; a missing or unreadable value takes its default.
TessaroProps loadProps(const PropertyBag& bag);

} // namespace tessaro
