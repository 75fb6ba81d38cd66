// Type library of the thumbnail list control (TESSAROLib): identifiers, the _DTessaro table and the
// _DTessaroEvents table.
#pragma once

#include "automation/typeinfo.h"

namespace typelib::tessaro {

using namespace automation;

// Each of these identifiers goes through the consteval guid(), so a literal that is not in the
// 8-4-4-4-12 hex layout stops the build instead of yielding a wrong identifier.
inline constexpr Guid kLibId = guid("{71441044-3E8B-429F-B419-FAC99F40ACF0}");
inline constexpr Guid kIid = guid("{F0E24D00-C651-47AF-9EDB-CDDF287F4172}");
inline constexpr Guid kEventsIid = guid("{2D515356-0264-486B-BEE8-2A2CB931736B}");
// The control's class identifier; the property page below has an identifier and ProgID of its own,
// and neither of those goes into kCoClass.
inline constexpr Guid kClsid = guid("{033E9A62-33F3-49A7-A490-EF854FA17318}");
// kSource repeats this text for error information; change both together so the source named in
// errors keeps matching the ProgID.
inline constexpr std::string_view kProgId = "TESSARO.TessaroCtrl.1";
inline constexpr Guid kPropPageClsid = guid("{E23573AD-E157-414D-92B6-E0F95A3346DA}");
inline constexpr std::string_view kPropPageProgId = "TESSARO.TessaroPropPage.1";
inline constexpr std::string_view kLibraryName = "TESSAROLib";
inline constexpr std::string_view kDescription = "Tessaro ActiveX Control";
/// The source named in error information.
inline constexpr std::string_view kSource = "TESSARO.TessaroCtrl.1";

// Each entry gives a type name and its enumerator names separated by spaces; DragInsideMode and
// DisplayMode name these types as their value type, and kInterface carries this array so the types
// travel with the interface.
inline constexpr EnumDesc kEnums[] = {
    {"MYDRAGMODE", "Moving_inside Drag_outside"},
    {"MYDISPLAYMODE",
        "Fast_Speed_poor_quality Normal_Speed_normal_quality Slow_Speed_high_quality VerySlow_Speed_best_quality"},
};

// Every row gives name, identifier, kind, parameter list and result type; identifiers are written
// out rather than taken from the row's place, and the last two rows use the standard identifiers
// from hresult.h marked kStock.
inline constexpr MemberDesc kMembers[] = {
    {"BackgroundColor", 0x1, kProperty, "", "color"},
    {"ClipColor", 0x2, kProperty, "", "color"},
    {"ClipShadowColor", 0x3, kProperty, "", "color"},
    {"ClipBorderColor", 0x4, kProperty, "", "color"},
    {"ClipHighlightColor", 0x5, kProperty, "", "color"},
    {"ClipCount", 0x6, kProperty, "", "short"},
    {"ClipTextColor", 0x7, kProperty, "", "color"},
    {"ClipFontName", 0x8, kProperty, "", "text"},
    {"ClipFontBold", 0x9, kProperty, "", "bool"},
    {"ClipFontItalic", 0xa, kProperty, "", "bool"},
    {"ClipFontUnderline", 0xb, kProperty, "", "bool"},
    {"EnableDropFile", 0xc, kProperty, "", "bool"},
    {"ClipHeight", 0xd, kProperty, "", "short"},
    {"ClipWidth", 0xe, kProperty, "", "short"},
    {"ClipFontSize", 0xf, kProperty, "", "short"},
    {"ClipTopMargin", 0x10, kProperty, "", "short"},
    {"ClipBottomMargin", 0x11, kProperty, "", "short"},
    {"ClipFontTopPos", 0x12, kProperty, "", "short"},
    {"LoadMultiPage", 0x13, kProperty, "", "bool"},
    {"EnableDragFile", 0x14, kProperty, "", "bool"},
    {"AllowDuplicate", 0x15, kProperty, "", "bool"},
    {"DragInsideMode", 0x17, kProperty, "", "MYDRAGMODE"},
    {"EnableMultiSelect", 0x18, kProperty, "", "bool"},
    {"DisplayMode", 0x19, kProperty, "", "MYDISPLAYMODE"},
    {"ScrollBarType", 0x1a, kProperty, "", "short"},
    {"AddClip", 0x1b, kMethod, "strPath: text, strCaption: text", "bool"},
    {"GetCurSel", 0x1c, kMethod, "", "short"},
    {"DeleteSelectedClip", 0x1d, kMethod, "", "short"},
    {"SelectAllClip", 0x1e, kMethod, "", "bool"},
    {"DeleteClipByIndex", 0x1f, kMethod, "iIndex: short", "bool"},
    {"SetClipInfo", 0x20, kMethod, "iClipIndex: short, strFilePath: text, strCaption: text", "bool"},
    {"GetClipCaption", 0x21, kMethod, "iIndex: short", "text"},
    {"GetClipFilePath", 0x22, kMethod, "iClipIndex: short", "text"},
    {"SelectClip", 0x23, kMethod, "iIndex: short", ""},
    {"VScroll", 0x24, kMethod, "iSBCode: short", ""},
    {"GetSelect", 0x25, kMethod, "iIndex: short", "bool"},
    {"UnSelectAllClip", 0x26, kMethod, "", "bool"},
    {"SetClipBackgroundColor", 0x27, kMethod, "iIndex: short, clrBgColor: color", "bool"},
    {"AddCustomType", 0x28, kMethod, "strFileExtension: text, strImagePath: text", "bool"},
    {"RemoveCustomType", 0x29, kMethod, "strFileExtension: text", "bool"},
    {"Refresh", DISPID_REFRESH, kMethod, "", "", kStock},
    {"AboutBox", DISPID_ABOUTBOX, kMethod, "", "", kStock},
};
// Counts the rows: 21 properties from 0x1 to 0x15, 19 entries from 0x17 to 0x29 and the two stock
// methods give 42, so adding or removing a row without updating this number stops the build.
static_assert(std::size(kMembers) == 42);

/// _DTessaroEvents in type-library order: hosts bind handlers by this position.
inline constexpr MemberDesc kEvents[] = {
    {"Click", -600, kMethod, "iClipIndex: short, strFilePath: text", ""},
    {"DblClick", -601, kMethod, "iClipIndex: short, strFilePath: text", ""},
    {"RightPress", 0x1, kMethod, "iClipIndex: short, strFilePath: text", ""},
    {"LeftPress", 0x2, kMethod, "iClipIndex: short, strFilePath: text", ""},
    {"OnDropFiles", 0x3, kMethod, "iFileCount: short", ""},
    {"ThumbnailClick", 0x4, kMethod, "iClipIndex: short, strFilePath: text", ""},
    {"RightClick", 0x5, kMethod, "iClipIndex: short, strFilePath: text", ""},
    {"KeyDown", -602, kMethod, "KeyCode: short*, Shift: short", "", kStock},
    {"KeyUp", -604, kMethod, "KeyCode: short*, Shift: short", "", kStock},
};

inline constexpr InterfaceDesc kInterface {"_DTessaro", kIid, kMembers, kEnums};
// The event table is built without enums, since no event parameter uses MYDRAGMODE or
// MYDISPLAYMODE.
inline constexpr InterfaceDesc kEventInterface {"_DTessaroEvents", kEventsIid, kEvents};
inline constexpr CoClassDesc kCoClass {
    "Tessaro", kClsid, kProgId, kDescription, &kInterface, &kEventInterface, kLibraryName, kLibId, 1, 0};

/// Compile-time lookups by name: `id("FishEye")`, `eventId("OnProgress")`, `eventPosition(...)`.
consteval DispId id(std::string_view name)
{
    // Being consteval, each call is worked out while compiling, so call sites get a constant
    // DispId with no lookup at run time.
    return idIn(kMembers, name);
}
consteval DispId eventId(std::string_view name)
{
    // Several events (Click, DblClick, KeyDown, KeyUp) carry negative identifiers in kEvents, so a
    // handler keyed by identifier must not assume a positive value.
    return idIn(kEvents, name);
}
consteval int eventPosition(std::string_view name)
{
    // Counts by place in kEvents rather than by identifier, which is how hosts bind handlers;
    // reordering kEvents therefore changes what existing hosts receive.
    return positionIn(kEvents, name);
}

} // namespace typelib::tessaro
