// Type library of the thumbnail list control (TESSAROLib): identifiers, the _DTessaro table and the
// _DTessaroEvents table.
#pragma once

#include "automation/typeinfo.h"

#include <array>

namespace typelib::tessaro {

using namespace automation;

inline constexpr Guid kLibId = guid("{71441044-3E8B-429F-B419-FAC99F40ACF0}");
inline constexpr Guid kIid = guid("{F0E24D00-C651-47AF-9EDB-CDDF287F4172}");
inline constexpr Guid kEventsIid = guid("{2D515356-0264-486B-BEE8-2A2CB931736B}");
inline constexpr Guid kClsid = guid("{033E9A62-33F3-49A7-A490-EF854FA17318}");
inline constexpr std::string_view kProgId = "TESSARO.TessaroCtrl.1";
inline constexpr Guid kPropPageClsid = guid("{E23573AD-E157-414D-92B6-E0F95A3346DA}");
inline constexpr std::string_view kPropPageProgId = "TESSARO.TessaroPropPage.1";
inline constexpr std::string_view kLibraryName = "TESSAROLib";
inline constexpr std::string_view kDescription = "Tessaro ActiveX Control";
/// The source named in error information.
inline constexpr std::string_view kSource = "TESSARO.TessaroCtrl.1";

/// Member identifiers of _DTessaro. Never renumbered; 0x16 has no member.
namespace id {
inline constexpr DispId BackgroundColor = 0x1;
inline constexpr DispId ClipColor = 0x2;
inline constexpr DispId ClipShadowColor = 0x3;
inline constexpr DispId ClipBorderColor = 0x4;
inline constexpr DispId ClipHighlightColor = 0x5;
inline constexpr DispId ClipCount = 0x6;
inline constexpr DispId ClipTextColor = 0x7;
inline constexpr DispId ClipFontName = 0x8;
inline constexpr DispId ClipFontBold = 0x9;
inline constexpr DispId ClipFontItalic = 0xa;
inline constexpr DispId ClipFontUnderline = 0xb;
inline constexpr DispId EnableDropFile = 0xc;
inline constexpr DispId ClipHeight = 0xd;
inline constexpr DispId ClipWidth = 0xe;
inline constexpr DispId ClipFontSize = 0xf;
inline constexpr DispId ClipTopMargin = 0x10;
inline constexpr DispId ClipBottomMargin = 0x11;
inline constexpr DispId ClipFontTopPos = 0x12;
inline constexpr DispId LoadMultiPage = 0x13;
inline constexpr DispId EnableDragFile = 0x14;
inline constexpr DispId AllowDuplicate = 0x15;
inline constexpr DispId DragInsideMode = 0x17;
inline constexpr DispId EnableMultiSelect = 0x18;
inline constexpr DispId DisplayMode = 0x19;
inline constexpr DispId ScrollBarType = 0x1a;
inline constexpr DispId AddClip = 0x1b;
inline constexpr DispId GetCurSel = 0x1c;
inline constexpr DispId DeleteSelectedClip = 0x1d;
inline constexpr DispId SelectAllClip = 0x1e;
inline constexpr DispId DeleteClipByIndex = 0x1f;
inline constexpr DispId SetClipInfo = 0x20;
inline constexpr DispId GetClipCaption = 0x21;
inline constexpr DispId GetClipFilePath = 0x22;
inline constexpr DispId SelectClip = 0x23;
inline constexpr DispId VScroll = 0x24;
inline constexpr DispId GetSelect = 0x25;
inline constexpr DispId UnSelectAllClip = 0x26;
inline constexpr DispId SetClipBackgroundColor = 0x27;
inline constexpr DispId AddCustomType = 0x28;
inline constexpr DispId RemoveCustomType = 0x29;
inline constexpr DispId Refresh = DISPID_REFRESH;
inline constexpr DispId AboutBox = DISPID_ABOUTBOX;
} // namespace id

/// Event identifiers of _DTessaroEvents.
namespace event {
inline constexpr DispId RightPress = 0x1;
inline constexpr DispId LeftPress = 0x2;
inline constexpr DispId OnDropFiles = 0x3;
inline constexpr DispId ThumbnailClick = 0x4;
inline constexpr DispId RightClick = 0x5;
inline constexpr DispId Click = -600;
inline constexpr DispId DblClick = -601;
inline constexpr DispId KeyDown = -602;
inline constexpr DispId KeyUp = -604;
} // namespace event

inline constexpr std::array<EnumDesc, 2> kEnums {{
    {"MYDRAGMODE", "Moving_inside Drag_outside"},
    {"MYDISPLAYMODE",
        "Fast_Speed_poor_quality Normal_Speed_normal_quality Slow_Speed_high_quality VerySlow_Speed_best_quality"},
}};

inline constexpr std::array<MemberDesc, 42> kMembers {{
    {"BackgroundColor", id::BackgroundColor, kProperty, "", "color"},
    {"ClipColor", id::ClipColor, kProperty, "", "color"},
    {"ClipShadowColor", id::ClipShadowColor, kProperty, "", "color"},
    {"ClipBorderColor", id::ClipBorderColor, kProperty, "", "color"},
    {"ClipHighlightColor", id::ClipHighlightColor, kProperty, "", "color"},
    {"ClipCount", id::ClipCount, kProperty, "", "short"},
    {"ClipTextColor", id::ClipTextColor, kProperty, "", "color"},
    {"ClipFontName", id::ClipFontName, kProperty, "", "text"},
    {"ClipFontBold", id::ClipFontBold, kProperty, "", "bool"},
    {"ClipFontItalic", id::ClipFontItalic, kProperty, "", "bool"},
    {"ClipFontUnderline", id::ClipFontUnderline, kProperty, "", "bool"},
    {"EnableDropFile", id::EnableDropFile, kProperty, "", "bool"},
    {"ClipHeight", id::ClipHeight, kProperty, "", "short"},
    {"ClipWidth", id::ClipWidth, kProperty, "", "short"},
    {"ClipFontSize", id::ClipFontSize, kProperty, "", "short"},
    {"ClipTopMargin", id::ClipTopMargin, kProperty, "", "short"},
    {"ClipBottomMargin", id::ClipBottomMargin, kProperty, "", "short"},
    {"ClipFontTopPos", id::ClipFontTopPos, kProperty, "", "short"},
    {"LoadMultiPage", id::LoadMultiPage, kProperty, "", "bool"},
    {"EnableDragFile", id::EnableDragFile, kProperty, "", "bool"},
    {"AllowDuplicate", id::AllowDuplicate, kProperty, "", "bool"},
    {"DragInsideMode", id::DragInsideMode, kProperty, "", "MYDRAGMODE"},
    {"EnableMultiSelect", id::EnableMultiSelect, kProperty, "", "bool"},
    {"DisplayMode", id::DisplayMode, kProperty, "", "MYDISPLAYMODE"},
    {"ScrollBarType", id::ScrollBarType, kProperty, "", "short"},
    {"AddClip", id::AddClip, kMethod, "strPath: text, strCaption: text", "bool"},
    {"GetCurSel", id::GetCurSel, kMethod, "", "short"},
    {"DeleteSelectedClip", id::DeleteSelectedClip, kMethod, "", "short"},
    {"SelectAllClip", id::SelectAllClip, kMethod, "", "bool"},
    {"DeleteClipByIndex", id::DeleteClipByIndex, kMethod, "iIndex: short", "bool"},
    {"SetClipInfo", id::SetClipInfo, kMethod, "iClipIndex: short, strFilePath: text, strCaption: text", "bool"},
    {"GetClipCaption", id::GetClipCaption, kMethod, "iIndex: short", "text"},
    {"GetClipFilePath", id::GetClipFilePath, kMethod, "iClipIndex: short", "text"},
    {"SelectClip", id::SelectClip, kMethod, "iIndex: short", ""},
    {"VScroll", id::VScroll, kMethod, "iSBCode: short", ""},
    {"GetSelect", id::GetSelect, kMethod, "iIndex: short", "bool"},
    {"UnSelectAllClip", id::UnSelectAllClip, kMethod, "", "bool"},
    {"SetClipBackgroundColor", id::SetClipBackgroundColor, kMethod, "iIndex: short, clrBgColor: color", "bool"},
    {"AddCustomType", id::AddCustomType, kMethod, "strFileExtension: text, strImagePath: text", "bool"},
    {"RemoveCustomType", id::RemoveCustomType, kMethod, "strFileExtension: text", "bool"},
    {"Refresh", id::Refresh, kMethod, "", "", kStock},
    {"AboutBox", id::AboutBox, kMethod, "", "", kStock},
}};

/// _DTessaroEvents in type-library order: hosts bind handlers by this position.
inline constexpr std::array<MemberDesc, 9> kEvents {{
    {"Click", event::Click, kMethod, "iClipIndex: short, strFilePath: text", ""},
    {"DblClick", event::DblClick, kMethod, "iClipIndex: short, strFilePath: text", ""},
    {"RightPress", event::RightPress, kMethod, "iClipIndex: short, strFilePath: text", ""},
    {"LeftPress", event::LeftPress, kMethod, "iClipIndex: short, strFilePath: text", ""},
    {"OnDropFiles", event::OnDropFiles, kMethod, "iFileCount: short", ""},
    {"ThumbnailClick", event::ThumbnailClick, kMethod, "iClipIndex: short, strFilePath: text", ""},
    {"RightClick", event::RightClick, kMethod, "iClipIndex: short, strFilePath: text", ""},
    {"KeyDown", event::KeyDown, kMethod, "KeyCode: short*, Shift: short", "", kStock},
    {"KeyUp", event::KeyUp, kMethod, "KeyCode: short*, Shift: short", "", kStock},
}};

/// Event positions, as a host binding by position uses them.
namespace position {
inline constexpr int Click = 0;
inline constexpr int DblClick = 1;
inline constexpr int RightPress = 2;
inline constexpr int LeftPress = 3;
inline constexpr int OnDropFiles = 4;
inline constexpr int ThumbnailClick = 5;
inline constexpr int RightClick = 6;
inline constexpr int KeyDown = 7;
inline constexpr int KeyUp = 8;
} // namespace position

inline constexpr InterfaceDesc kInterface {"_DTessaro", kIid, kMembers, kEnums};
inline constexpr InterfaceDesc kEventInterface {"_DTessaroEvents", kEventsIid, kEvents};
inline constexpr CoClassDesc kCoClass {
    "Tessaro", kClsid, kProgId, kDescription, &kInterface, &kEventInterface, kLibraryName, kLibId, 1, 0};

} // namespace typelib::tessaro
