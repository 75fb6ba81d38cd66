// The control's persistent properties and their exchange with a property bag.
#pragma once

#include "automation/variant.h"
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

/// Walks the persisted properties in their stored order: f(name, member, default).
template <class F> void exchangeProps(TessaroProps& p, F&& f)
{
    static const TessaroProps d;
    f("EnableDropFile", p.enableDropFile, d.enableDropFile);
    f("EnableDragFile", p.enableDragFile, d.enableDragFile);
    f("ClipFontBold", p.clipFontBold, d.clipFontBold);
    f("ClipFontItalic", p.clipFontItalic, d.clipFontItalic);
    f("ClipFontUnderline", p.clipFontUnderline, d.clipFontUnderline);
    f("ClipFontName", p.clipFontName, d.clipFontName);
    f("ClipShadowColor", p.clipShadowColor, d.clipShadowColor);
    f("ClipHighlightColor", p.clipHighlightColor, d.clipHighlightColor);
    f("ClipTextColor", p.clipTextColor, d.clipTextColor);
    f("ClipBorderColor", p.clipBorderColor, d.clipBorderColor);
    f("ClipColor", p.clipColor, d.clipColor);
    f("BackgroundColor", p.backgroundColor, d.backgroundColor);
    f("ClipHeight", p.clipHeight, d.clipHeight);
    f("ClipWidth", p.clipWidth, d.clipWidth);
    f("ClipFontSize", p.clipFontSize, d.clipFontSize);
    f("ClipTopMargin", p.clipTopMargin, d.clipTopMargin);
    f("ClipBottomMargin", p.clipBottomMargin, d.clipBottomMargin);
    f("ClipFontTopPos", p.clipFontTopPos, d.clipFontTopPos);
    f("DragInsideMode", p.dragInsideMode, d.dragInsideMode);
    f("LoadMultiPage", p.loadMultiPage, d.loadMultiPage);
    f("AllowDuplicate", p.allowDuplicate, d.allowDuplicate);
    f("EnableMultiSelect", p.enableMultiSelect, d.enableMultiSelect);
    f("DisplayMode", p.displayMode, d.displayMode);
    f("ScrollBarType", p.scrollBarType, d.scrollBarType);
}

/// Named values in the order they were written.
using PropertyBag = std::vector<std::pair<std::string, automation::Variant>>;

/// Version written before the properties.
inline constexpr int32_t kPersistVersion = 0x00010000;

/// Writes "_Version" and then every property.
PropertyBag saveProps(const TessaroProps& props);
/// Reads every property from the bag; a missing or unreadable value takes its default.
TessaroProps loadProps(const PropertyBag& bag);

} // namespace tessaro
