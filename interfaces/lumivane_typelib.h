// Type library of the picture viewer control (LUMIVANELib): identifiers, the _DLumivane table,
// its enumerations and the _DLumivaneEvents table.
#pragma once

#include "automation/typeinfo.h"

namespace typelib::lumivane {

using namespace automation;

// Identity of the LUMIVANELib library. It reaches the descriptors only through kCoClass below.
// Like every identity here, guid builds it from braced text inside a constexpr initializer, so the
// conversion happens during compilation.
inline constexpr Guid kLibId = guid("{6B731645-9218-483C-8F5F-61AA417D2689}");
// Identity of the _DLumivane dispatch interface. kInterface pairs it with kMembers, so this value
// decides which interface those rows are published under.
inline constexpr Guid kIid = guid("{74CC0784-0C27-4564-B01D-1CBB96D5282D}");
// Identity of _DLumivaneEvents, given to kEventInterface. It must differ from kIid, because the
// two identities describe different tables.
inline constexpr Guid kEventsIid = guid("{98919A4D-A710-4C33-8690-599C857BF016}");
// Class identity of the control, passed to kCoClass next to kProgId. The two name the same class,
// one by number and one by text.
inline constexpr Guid kClsid = guid("{92469207-1EB2-4882-BABB-E0AECF956E21}");
// Holds the same text as kSource, but in a separate constant, so editing one leaves the other
// unchanged. Change both together when renaming the class.
inline constexpr std::string_view kProgId = "LUMIVANE.LumivaneCtrl.1";
// Property page identity and, with the next line, its text name. Neither is passed to kCoClass,
// whose arguments name only the control, its two interfaces and the library.
inline constexpr Guid kPropPageClsid = guid("{01F0D4D1-B4D5-4A8B-AC70-8F8A089C433B}");
inline constexpr std::string_view kPropPageProgId = "LUMIVANE.LumivanePropPage.1";
// Passed to kCoClass, which then knows the library both by this name and by kLibId.
inline constexpr std::string_view kLibraryName = "LUMIVANELib";
// Description of the control class, passed to kCoClass. The property page has its own description
// on the next line.
inline constexpr std::string_view kDescription = "Lumivane Control";
inline constexpr std::string_view kPropPageDescription = "Lumivane Property Page";
/// The source named in error information.
inline constexpr std::string_view kSource = "LUMIVANE.LumivaneCtrl.1";

/// Help strings of the library's items.
inline constexpr std::string_view kLibraryHelp = "Lumivane ActiveX Control module";
// Describes _DLumivane (kInterface), while kEventsHelp on the next line describes kEventInterface.
// Neither help string is passed to the descriptor objects, which take only a name, an identity and
// tables.
inline constexpr std::string_view kInterfaceHelp = "Dispatch interface for Lumivane Control";
inline constexpr std::string_view kEventsHelp = "Event interface for Lumivane Control";

/// Identities of the enumerations (kept as data; hosts here refer to them by name).
inline constexpr Guid kTiffCompressionGuid = guid("{138C6682-FA19-4591-8833-540EB1A83142}");
// Appearance is the type of the stock Appearance member near the end of kMembers. Counting from 0
// in kEnums, Flat = 0 and Style3D = 1 are the values that property carries. These identities
// follow the kEnums order, and only the names tie each one to its list.
inline constexpr Guid kAppearanceGuid = guid("{FB8DE32D-7CE5-49B7-9B83-EC1A8BA50C94}");
// ImageAlign is the type of the Align property (0x01). Counting from 0 in kEnums, None = 0, Center
// = 4 and BottomRight = 7.
inline constexpr Guid kImageAlignGuid = guid("{5A061186-8DA3-4DA2-827A-62AD0AC8DF84}");
// BackStyle is the type of the BackStyle property (0x02). Its list holds 54 names, from Solid = 0
// to SolidDiamond = 53. Inserting a name mid-list shifts the value of every later name, and so
// changes what a stored number means.
inline constexpr Guid kBackStyleGuid = guid("{00A51E92-AAD0-47AF-8AB8-EC5C23EDFE48}");

/// The enumerations, each a long with values from 0 in the order listed.
inline constexpr EnumDesc kEnums[] = {
    {"TiffCompression", "CompressionLZW CompressionCCITT3 CompressionCCITT4 CompressionRle CompressionNone"},
    {"Appearance", "Flat Style3D"},
    {"ImageAlign", "None Top TopLeft TopRight Center Bottom BottomLeft BottomRight"},
    {"BackStyle",
        "Solid Horizontal Vertical ForwardDiagonal BackwardDiagonal Cross DiagonalCross Dot05Percent Dot10Percent "
        "Dot20Percent Dot25Percent Dot30Percent Dot40Percent Dot50Percent Dot60Percent Dot70Percent Dot75Percent "
        "Dot80Percent Dot90Percent LightDownwardDiagonal LightUpwardDiagonal DarkDownwardDiagonal DarkUpwardDiagonal "
        "WideDownwardDiagonal WideUpwardDiagonal LightVertical LightHorizontal NarrowVertical NarrowHorizontal "
        "DarkVertical DarkHorizontal DashedDownwardDiagonal DashedUpwardDiagonal DashedHorizontal DashedVertical "
        "SmallConfetti LargeConfetti ZigZag Wave DiagonalBrick HorizontalBrick Weave Plaid Divot DottedGrid "
        "DottedDiamond Shingle Trellis Sphere SmallGrid SmallCheckerBoard LargeCheckerBoard OutlinedDiamond "
        "SolidDiamond"},
};

/// _DLumivane: the properties, the methods in DISPID order, then the stock members.
inline constexpr MemberDesc kMembers[] = {
    {"Align", 0x01, kProperty, "", "ImageAlign"},
    {"BackStyle", 0x02, kProperty, "", "BackStyle"},
    {"BorderWidth", 0x03, kProperty, "", "double"},
    {"BorderColor", 0x04, kProperty, "", "color"},
    {"ShowBorder", 0x05, kProperty, "", "bool"},
    {"ZoomValue", 0x06, kProperty, "", "double"},
    {"JpgQuality", 0x07, kProperty, "", "long"},
    {"TextFont", 0x08, kProperty, "", "text"},
    {"TextBold", 0x09, kProperty, "", "bool"},
    {"TextColor", 0x0a, kProperty, "", "color"},
    {"TextItalic", 0x0b, kProperty, "", "bool"},
    {"TextSize", 0x0c, kProperty, "", "short"},
    {"TiffCompression", 0x0e, kProperty, "", "TiffCompression"},
    {"SelectionMode", 0x0f, kProperty, "", "bool"},
    {"MovementMode", 0x10, kProperty, "", "bool"},
    {"VFPAlign", 0x11, kProperty, "", "short"},
    {"ScrollBarMode", 0x12, kProperty, "", "bool"},
    {"FileName", 0x13, kProperty, "", "text"},
    {"SumbitUndo", 0x14, kProperty, "", "bool"},
    {"LoadImage", 0x15, kMethod, "FilePath: text", ""},
    {"GetWidth", 0x16, kMethod, "", "long"},
    {"GetHeight", 0x17, kMethod, "", "long"},
    {"MoveXTo", 0x18, kMethod, "X: long", ""},
    {"MoveTo", 0x19, kMethod, "X: long, Y: long", ""},
    {"MoveYTo", 0x1a, kMethod, "Y: long", ""},
    {"Zoom", 0x1b, kMethod, "", ""},
    {"ZoomByOriginal", 0x1c, kMethod, "", ""},
    {"ZoomToFit", 0x1d, kMethod, "", ""},
    {"Resize", 0x1e, kMethod, "NewWidth: long, NewHeight: long", ""},
    {"Rotate90", 0x1f, kMethod, "", ""},
    {"Rotate180", 0x20, kMethod, "", ""},
    {"Rotate270", 0x21, kMethod, "", ""},
    {"Flip", 0x22, kMethod, "Vertically: bool", ""},
    {"PrintImage", 0x23, kMethod, "", "bool"},
    {"PrintImageBySize", 0x24, kMethod, "Width: long, Height: long", "bool"},
    {"SaveAsBmp", 0x25, kMethod, "FilePath: text", "bool"},
    {"SaveAsGif", 0x26, kMethod, "FilePath: text", "bool"},
    {"SaveAsJpg", 0x27, kMethod, "FilePath: text", "bool"},
    {"SaveAsPng", 0x28, kMethod, "FilePath: text", "bool"},
    {"SaveAsTif", 0x29, kMethod, "FilePath: text", "bool"},
    {"ConvertImageToGrayScaled", 0x2a, kMethod, "", ""},
    {"ConvertImageToBlackWhite", 0x2b, kMethod, "", ""},
    {"ShiftX", 0x2c, kMethod, "X: long", ""},
    {"ShiftY", 0x2d, kMethod, "Y: long", ""},
    {"ConvertToBmp", 0x2e, kMethod, "SourcePath: text, DestinationPath: text", "bool"},
    {"ConvertToJpg", 0x2f, kMethod, "SourcePath: text, DestinationPath: text", "bool"},
    {"ConvertToGif", 0x30, kMethod, "SourcePath: text, DestinationPath: text", "bool"},
    {"ConvertToPng", 0x31, kMethod, "SourcePath: text, DestinationPath: text", "bool"},
    {"ConvertToTif", 0x32, kMethod, "SourcePath: text, DestinationPath: text", "bool"},
    {"GetPixelColor", 0x33, kMethod, "X: long, Y: long", "long"},
    {"GetPixelRed", 0x34, kMethod, "X: long, Y: long", "long"},
    {"GetPixelGreen", 0x35, kMethod, "X: long, Y: long", "long"},
    {"GetPixelBlue", 0x36, kMethod, "X: long, Y: long", "long"},
    {"DrawText", 0x37, kMethod, "X: short, Y: short, Text: text", ""},
    {"GetFrameCount", 0x38, kMethod, "FilePath: text", "long"},
    {"LoadFrame", 0x39, kMethod, "FilePath: text, Page: long", ""},
    {"SetGamma", 0x3a, kMethod, "Gamma: double", ""},
    {"Recolor", 0x3b, kMethod, "OriginalColor: long, NewColor: long", ""},
    {"ExportFrame", 0x3c, kMethod, "SourcePath: text, DestinationPath: text, Type: text, Page: long", "bool"},
    {"ConvertToEmf", 0x3d, kMethod, "SourcePath: text, DestinationPath: text", "bool"},
    {"ConvertToWmf", 0x3e, kMethod, "SourcePath: text, DestinationPath: text", "bool"},
    {"Crop", 0x3f, kMethod, "Left: long, Top: long, Width: long, Height: long", ""},
    {"DrawImage", 0x40, kMethod, "FilePath: text, Left: long, Top: long, Width: long, Height: long", ""},
    {"Invert", 0x41, kMethod, "", ""},
    {"SaveAsEmf", 0x42, kMethod, "FilePath: text", "bool"},
    {"SaveAsMultipageTif", 0x43, kMethod, "FilePath: text", "bool"},
    {"SaveAsWmf", 0x44, kMethod, "FilePath: text", "bool"},
    {"SetContrast", 0x45, kMethod, "Contrast: double", ""},
    {"SetGreen", 0x46, kMethod, "Green: short", ""},
    {"SetLightness", 0x47, kMethod, "Lightness: double", ""},
    {"SetRed", 0x48, kMethod, "Red: short", ""},
    {"SetSaturation", 0x49, kMethod, "Saturation: double", ""},
    {"GetImageXpos", 0x4a, kMethod, "", "double"},
    {"GetImageYpos", 0x4b, kMethod, "", "double"},
    {"GetMouseXpos", 0x4c, kMethod, "", "double"},
    {"SaveFrame", 0x4d, kMethod, "FilePath: text, LastFrame: bool", "bool"},
    {"SetBlue", 0x4e, kMethod, "Blue: short", ""},
    {"GetTextFontCount", 0x4f, kMethod, "", "long"},
    {"GetTextFont", 0x50, kMethod, "Index: short", "text"},
    {"SetThreshold", 0x51, kMethod, "Threshold: double", ""},
    {"GetMouseYpos", 0x52, kMethod, "", "double"},
    {"ConvertFrom1bpp", 0x53, kMethod, "", ""},
    {"DrawWaterMarkImage", 0x54, kMethod, "FilePath: text, Left: long, Top: long, Width: long, Height: long", ""},
    {"DrawWaterMarkText", 0x55, kMethod, "X: long, Y: long, Text: text", ""},
    {"DrawOutlineText", 0x56, kMethod, "X: long, Y: long, Text: text", ""},
    {"DrawFillOutlineText", 0x57, kMethod, "X: long, Y: long, Text: text, FillColor: long", ""},
    {"DrawShadowText", 0x58, kMethod, "X: long, Y: long, Text: text, ShadowColor: long", ""},
    {"Undo", 0x59, kMethod, "", ""},
    {"GetUndo", 0x5a, kMethod, "", "long"},
    {"SavePdfPage", 0x5b, kMethod, "FilePath: text, LastPage: bool", "bool"},
    {"SaveAsMultipagePdf", 0x5c, kMethod, "FilePath: text", "bool"},
    {"SaveAsPdf", 0x5d, kMethod, "FilePath: text", "bool"},
    {"GetTifColorDepth", 0x5e, kMethod, "FilePath: text", "long"},
    {"GetTifCompression", 0x5f, kMethod, "FilePath: text", "text"},
    {"GetImageDescription", 0x60, kMethod, "", "text"},
    {"GetImageCopyright", 0x61, kMethod, "", "text"},
    {"GetImageEquipMake", 0x62, kMethod, "", "text"},
    {"GetImageEquipModel", 0x63, kMethod, "", "text"},
    {"GetImageDateTime", 0x64, kMethod, "", "text"},
    {"GetImageArtist", 0x65, kMethod, "", "text"},
    {"SetImageDescription", 0x66, kMethod, "Description: text", ""},
    {"SetImageCopyright", 0x67, kMethod, "Copyright: text", ""},
    {"SetImageEquipMake", 0x68, kMethod, "EquipMake: text", ""},
    {"SetImageEquipModel", 0x69, kMethod, "EquipModel: text", ""},
    {"SetImageDateTime", 0x6a, kMethod, "DateTime: text", ""},
    {"SetImageArtist", 0x6b, kMethod, "Artist: text", ""},
    {"SetPdfCreator", 0x6c, kMethod, "Creator: text", ""},
    {"SetPdfDateTime", 0x6d, kMethod, "DateTime: text", ""},
    {"SetPdfAuthor", 0x6e, kMethod, "Author: text", ""},
    {"SetPdfProducer", 0x6f, kMethod, "Producer: text", ""},
    {"SetPdfTitle", 0x70, kMethod, "Title: text", ""},
    {"SetPdfSubject", 0x71, kMethod, "Subject: text", ""},
    {"SetPdfKeyword", 0x72, kMethod, "Keyword: text", ""},
    {"GetSelectionLeft", 0x73, kMethod, "", "long"},
    {"GetSelectionTop", 0x74, kMethod, "", "long"},
    {"GetSelectionWidth", 0x75, kMethod, "", "long"},
    {"GetSelectionHeight", 0x76, kMethod, "", "long"},
    {"ZoomToFitByWidth", 0x77, kMethod, "", ""},
    {"ZoomToFitByHeight", 0x78, kMethod, "", ""},
    {"CopyToClipboard", 0x79, kMethod, "", ""},
    {"CopySelectionToClipboard", 0x7a, kMethod, "", ""},
    {"GetVertScrollBarPos", 0x7b, kMethod, "", "long"},
    {"GetHorzScrollBarPos", 0x7c, kMethod, "", "long"},
    {"SaveScrollBarPos", 0x7d, kMethod, "", ""},
    {"RestoreScrollBarPos", 0x7e, kMethod, "", ""},
    {"SetScrollBarPos", 0x7f, kMethod, "X: long, Y: long", ""},
    {"GetCurrentImageWidth", 0x80, kMethod, "", "long"},
    {"GetCurrentImageHeight", 0x81, kMethod, "", "long"},
    {"ClearImage", 0x82, kMethod, "", ""},
    {"ConvertImageToGrayScaled2", 0x83, kMethod, "", ""},
    {"DrawLogo", 0x84, kMethod,
        "FilePath: text, Left: long, Top: long, Width: long, Height: long, TransparencyColor: long, TransparencyLevel: "
        "long",
        ""},
    {"VFPResize", 0x85, kMethod, "NewWidth: long, NewHeight: long", ""},
    {"PrintToDefaultPrinter", 0x86, kMethod, "", "bool"},
    {"FitToWindow", 0x87, kMethod, "", ""},
    {"BackColor", DISPID_BACKCOLOR, kProperty, "", "color", kStock},
    {"ForeColor", DISPID_FORECOLOR, kProperty, "", "color", kStock},
    {"Enabled", DISPID_ENABLED, kProperty, "", "bool", kStock},
    {"Appearance", DISPID_APPEARANCE, kProperty, "", "Appearance", kStock},
    {"AboutBox", DISPID_ABOUTBOX, kMethod, "", "", kStock},
};
// Pins the row count, so adding or dropping a row fails to compile until this number is updated.
// There are 19 custom properties (0x01 to 0x0c, then 0x0e to 0x14, with 0x0d skipped), 115 methods
// (0x15 to 0x87) and 5 stock members: 19 + 115 + 5 = 139.
static_assert(std::size(kMembers) == 139);

/// _DLumivaneEvents in type-library order: hosts bind handlers by this position.
inline constexpr MemberDesc kEvents[] = {
    {"Click", -600, kMethod, "", "", kStock},
    {"DblClick", -601, kMethod, "", "", kStock},
    {"MouseDown", -605, kMethod, "Button: short, Shift: short, X: long, Y: long", "", kStock},
    {"MouseMove", -606, kMethod, "Button: short, Shift: short, X: long, Y: long", "", kStock},
    {"MouseUp", -607, kMethod, "Button: short, Shift: short, X: long, Y: long", "", kStock},
};

// Joins the interface name, kIid, the member rows and the enumeration lists into one descriptor.
// The enumerations travel with the dispatch interface, not with the events.
inline constexpr InterfaceDesc kInterface {"_DLumivane", kIid, kMembers, kEnums};
// No enumeration list is passed here. The event rows use only short and long parameters, so they
// need none.
inline constexpr InterfaceDesc kEventInterface {"_DLumivaneEvents", kEventsIid, kEvents};
// Joins the class identity, text name, description, both interface descriptors, the library name,
// kLibId and two trailing numbers. The interfaces are passed by address. As inline constexpr
// variables they have a single definition program-wide, so every translation unit sees the same
// pointers.
inline constexpr CoClassDesc kCoClass {
    "Lumivane", kClsid, kProgId, kDescription, &kInterface, &kEventInterface, kLibraryName, kLibId, 1, 0};

/// Registration items of a window control that have no meaning here, kept as data: the toolbox
/// bitmap resource and the MiscStatus bits.
inline constexpr int kToolboxBitmap = 1;
inline constexpr uint32_t kMiscStatus = 0x30191;

/// Compile-time lookups by name: `id("FishEye")`, `eventId("OnProgress")`, `eventPosition(...)`.
consteval DispId id(std::string_view name)
{
    // The function is consteval, so the lookup runs only during compilation. The name must be a
    // constant such as a string literal, and the result can serve as a case label or template
    // argument. For example, id("LoadImage") searches kMembers for the row with 0x15.
    return idIn(kMembers, name);
}
// Runs the same search over kEvents. For example, eventId("MouseDown") finds the stock row with
// -605. Stock event identities are negative, so a negative result is a real identity here.
consteval DispId eventId(std::string_view name)
{
    return idIn(kEvents, name);
}
// Returns the row's place in kEvents rather than its identity. MouseDown is the third row,
// although its identity is -605. Reordering the rows changes the position a host binds to but
// leaves every eventId result the same.
consteval int eventPosition(std::string_view name)
{
    return positionIn(kEvents, name);
}

} // namespace typelib::lumivane
