// Type library of the picture viewer control (LUMIVANELib): identifiers, the _DLumivane table,
// its enumerations and the _DLumivaneEvents table.
#pragma once

#include "automation/typeinfo.h"

#include <array>

namespace typelib::lumivane {

using namespace automation;

inline constexpr Guid kLibId = guid("{6B731645-9218-483C-8F5F-61AA417D2689}");
inline constexpr Guid kIid = guid("{74CC0784-0C27-4564-B01D-1CBB96D5282D}");
inline constexpr Guid kEventsIid = guid("{98919A4D-A710-4C33-8690-599C857BF016}");
inline constexpr Guid kClsid = guid("{92469207-1EB2-4882-BABB-E0AECF956E21}");
inline constexpr std::string_view kProgId = "LUMIVANE.LumivaneCtrl.1";
inline constexpr Guid kPropPageClsid = guid("{01F0D4D1-B4D5-4A8B-AC70-8F8A089C433B}");
inline constexpr std::string_view kPropPageProgId = "LUMIVANE.LumivanePropPage.1";
inline constexpr std::string_view kLibraryName = "LUMIVANELib";
inline constexpr std::string_view kDescription = "Lumivane Control";
inline constexpr std::string_view kPropPageDescription = "Lumivane Property Page";
/// The source named in error information.
inline constexpr std::string_view kSource = "LUMIVANE.LumivaneCtrl.1";

/// Help strings of the library's items.
inline constexpr std::string_view kLibraryHelp = "Lumivane ActiveX Control module";
inline constexpr std::string_view kInterfaceHelp = "Dispatch interface for Lumivane Control";
inline constexpr std::string_view kEventsHelp = "Event interface for Lumivane Control";

/// Identities of the enumerations (kept as data; hosts here refer to them by name).
inline constexpr Guid kTiffCompressionGuid = guid("{138C6682-FA19-4591-8833-540EB1A83142}");
inline constexpr Guid kAppearanceGuid = guid("{FB8DE32D-7CE5-49B7-9B83-EC1A8BA50C94}");
inline constexpr Guid kImageAlignGuid = guid("{5A061186-8DA3-4DA2-827A-62AD0AC8DF84}");
inline constexpr Guid kBackStyleGuid = guid("{00A51E92-AAD0-47AF-8AB8-EC5C23EDFE48}");

/// Member identifiers of _DLumivane. Never renumbered; 0x0d has no member.
namespace id {
inline constexpr DispId Align = 0x01;
inline constexpr DispId BackStyle = 0x02;
inline constexpr DispId BorderWidth = 0x03;
inline constexpr DispId BorderColor = 0x04;
inline constexpr DispId ShowBorder = 0x05;
inline constexpr DispId ZoomValue = 0x06;
inline constexpr DispId JpgQuality = 0x07;
inline constexpr DispId TextFont = 0x08;
inline constexpr DispId TextBold = 0x09;
inline constexpr DispId TextColor = 0x0a;
inline constexpr DispId TextItalic = 0x0b;
inline constexpr DispId TextSize = 0x0c;
inline constexpr DispId TiffCompression = 0x0e;
inline constexpr DispId SelectionMode = 0x0f;
inline constexpr DispId MovementMode = 0x10;
inline constexpr DispId VFPAlign = 0x11;
inline constexpr DispId ScrollBarMode = 0x12;
inline constexpr DispId FileName = 0x13;
inline constexpr DispId SumbitUndo = 0x14;
inline constexpr DispId LoadImage = 0x15;
inline constexpr DispId GetWidth = 0x16;
inline constexpr DispId GetHeight = 0x17;
inline constexpr DispId MoveXTo = 0x18;
inline constexpr DispId MoveTo = 0x19;
inline constexpr DispId MoveYTo = 0x1a;
inline constexpr DispId Zoom = 0x1b;
inline constexpr DispId ZoomByOriginal = 0x1c;
inline constexpr DispId ZoomToFit = 0x1d;
inline constexpr DispId Resize = 0x1e;
inline constexpr DispId Rotate90 = 0x1f;
inline constexpr DispId Rotate180 = 0x20;
inline constexpr DispId Rotate270 = 0x21;
inline constexpr DispId Flip = 0x22;
inline constexpr DispId PrintImage = 0x23;
inline constexpr DispId PrintImageBySize = 0x24;
inline constexpr DispId SaveAsBmp = 0x25;
inline constexpr DispId SaveAsGif = 0x26;
inline constexpr DispId SaveAsJpg = 0x27;
inline constexpr DispId SaveAsPng = 0x28;
inline constexpr DispId SaveAsTif = 0x29;
inline constexpr DispId ConvertImageToGrayScaled = 0x2a;
inline constexpr DispId ConvertImageToBlackWhite = 0x2b;
inline constexpr DispId ShiftX = 0x2c;
inline constexpr DispId ShiftY = 0x2d;
inline constexpr DispId ConvertToBmp = 0x2e;
inline constexpr DispId ConvertToJpg = 0x2f;
inline constexpr DispId ConvertToGif = 0x30;
inline constexpr DispId ConvertToPng = 0x31;
inline constexpr DispId ConvertToTif = 0x32;
inline constexpr DispId GetPixelColor = 0x33;
inline constexpr DispId GetPixelRed = 0x34;
inline constexpr DispId GetPixelGreen = 0x35;
inline constexpr DispId GetPixelBlue = 0x36;
inline constexpr DispId DrawText = 0x37;
inline constexpr DispId GetFrameCount = 0x38;
inline constexpr DispId LoadFrame = 0x39;
inline constexpr DispId SetGamma = 0x3a;
inline constexpr DispId Recolor = 0x3b;
inline constexpr DispId ExportFrame = 0x3c;
inline constexpr DispId ConvertToEmf = 0x3d;
inline constexpr DispId ConvertToWmf = 0x3e;
inline constexpr DispId Crop = 0x3f;
inline constexpr DispId DrawImage = 0x40;
inline constexpr DispId Invert = 0x41;
inline constexpr DispId SaveAsEmf = 0x42;
inline constexpr DispId SaveAsMultipageTif = 0x43;
inline constexpr DispId SaveAsWmf = 0x44;
inline constexpr DispId SetContrast = 0x45;
inline constexpr DispId SetGreen = 0x46;
inline constexpr DispId SetLightness = 0x47;
inline constexpr DispId SetRed = 0x48;
inline constexpr DispId SetSaturation = 0x49;
inline constexpr DispId GetImageXpos = 0x4a;
inline constexpr DispId GetImageYpos = 0x4b;
inline constexpr DispId GetMouseXpos = 0x4c;
inline constexpr DispId SaveFrame = 0x4d;
inline constexpr DispId SetBlue = 0x4e;
inline constexpr DispId GetTextFontCount = 0x4f;
inline constexpr DispId GetTextFont = 0x50;
inline constexpr DispId SetThreshold = 0x51;
inline constexpr DispId GetMouseYpos = 0x52;
inline constexpr DispId ConvertFrom1bpp = 0x53;
inline constexpr DispId DrawWaterMarkImage = 0x54;
inline constexpr DispId DrawWaterMarkText = 0x55;
inline constexpr DispId DrawOutlineText = 0x56;
inline constexpr DispId DrawFillOutlineText = 0x57;
inline constexpr DispId DrawShadowText = 0x58;
inline constexpr DispId Undo = 0x59;
inline constexpr DispId GetUndo = 0x5a;
inline constexpr DispId SavePdfPage = 0x5b;
inline constexpr DispId SaveAsMultipagePdf = 0x5c;
inline constexpr DispId SaveAsPdf = 0x5d;
inline constexpr DispId GetTifColorDepth = 0x5e;
inline constexpr DispId GetTifCompression = 0x5f;
inline constexpr DispId GetImageDescription = 0x60;
inline constexpr DispId GetImageCopyright = 0x61;
inline constexpr DispId GetImageEquipMake = 0x62;
inline constexpr DispId GetImageEquipModel = 0x63;
inline constexpr DispId GetImageDateTime = 0x64;
inline constexpr DispId GetImageArtist = 0x65;
inline constexpr DispId SetImageDescription = 0x66;
inline constexpr DispId SetImageCopyright = 0x67;
inline constexpr DispId SetImageEquipMake = 0x68;
inline constexpr DispId SetImageEquipModel = 0x69;
inline constexpr DispId SetImageDateTime = 0x6a;
inline constexpr DispId SetImageArtist = 0x6b;
inline constexpr DispId SetPdfCreator = 0x6c;
inline constexpr DispId SetPdfDateTime = 0x6d;
inline constexpr DispId SetPdfAuthor = 0x6e;
inline constexpr DispId SetPdfProducer = 0x6f;
inline constexpr DispId SetPdfTitle = 0x70;
inline constexpr DispId SetPdfSubject = 0x71;
inline constexpr DispId SetPdfKeyword = 0x72;
inline constexpr DispId GetSelectionLeft = 0x73;
inline constexpr DispId GetSelectionTop = 0x74;
inline constexpr DispId GetSelectionWidth = 0x75;
inline constexpr DispId GetSelectionHeight = 0x76;
inline constexpr DispId ZoomToFitByWidth = 0x77;
inline constexpr DispId ZoomToFitByHeight = 0x78;
inline constexpr DispId CopyToClipboard = 0x79;
inline constexpr DispId CopySelectionToClipboard = 0x7a;
inline constexpr DispId GetVertScrollBarPos = 0x7b;
inline constexpr DispId GetHorzScrollBarPos = 0x7c;
inline constexpr DispId SaveScrollBarPos = 0x7d;
inline constexpr DispId RestoreScrollBarPos = 0x7e;
inline constexpr DispId SetScrollBarPos = 0x7f;
inline constexpr DispId GetCurrentImageWidth = 0x80;
inline constexpr DispId GetCurrentImageHeight = 0x81;
inline constexpr DispId ClearImage = 0x82;
inline constexpr DispId ConvertImageToGrayScaled2 = 0x83;
inline constexpr DispId DrawLogo = 0x84;
inline constexpr DispId VFPResize = 0x85;
inline constexpr DispId PrintToDefaultPrinter = 0x86;
inline constexpr DispId FitToWindow = 0x87;
inline constexpr DispId BackColor = DISPID_BACKCOLOR;
inline constexpr DispId ForeColor = DISPID_FORECOLOR;
inline constexpr DispId Enabled = DISPID_ENABLED;
inline constexpr DispId Appearance = DISPID_APPEARANCE;
inline constexpr DispId AboutBox = DISPID_ABOUTBOX;
} // namespace id

/// Event identifiers of _DLumivaneEvents (all stock).
namespace event {
inline constexpr DispId Click = -600;
inline constexpr DispId DblClick = -601;
inline constexpr DispId MouseDown = -605;
inline constexpr DispId MouseMove = -606;
inline constexpr DispId MouseUp = -607;
} // namespace event

/// The enumerations, each a long with values from 0 in the order listed.
inline constexpr std::array<EnumDesc, 4> kEnums {{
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
}};

/// _DLumivane: the properties, the methods in DISPID order, then the stock members.
inline constexpr std::array<MemberDesc, 139> kMembers {{
    {"Align", id::Align, kProperty, "", "ImageAlign"},
    {"BackStyle", id::BackStyle, kProperty, "", "BackStyle"},
    {"BorderWidth", id::BorderWidth, kProperty, "", "double"},
    {"BorderColor", id::BorderColor, kProperty, "", "color"},
    {"ShowBorder", id::ShowBorder, kProperty, "", "bool"},
    {"ZoomValue", id::ZoomValue, kProperty, "", "double"},
    {"JpgQuality", id::JpgQuality, kProperty, "", "long"},
    {"TextFont", id::TextFont, kProperty, "", "text"},
    {"TextBold", id::TextBold, kProperty, "", "bool"},
    {"TextColor", id::TextColor, kProperty, "", "color"},
    {"TextItalic", id::TextItalic, kProperty, "", "bool"},
    {"TextSize", id::TextSize, kProperty, "", "short"},
    {"TiffCompression", id::TiffCompression, kProperty, "", "TiffCompression"},
    {"SelectionMode", id::SelectionMode, kProperty, "", "bool"},
    {"MovementMode", id::MovementMode, kProperty, "", "bool"},
    {"VFPAlign", id::VFPAlign, kProperty, "", "short"},
    {"ScrollBarMode", id::ScrollBarMode, kProperty, "", "bool"},
    {"FileName", id::FileName, kProperty, "", "text"},
    {"SumbitUndo", id::SumbitUndo, kProperty, "", "bool"},
    {"LoadImage", id::LoadImage, kMethod, "FilePath: text", ""},
    {"GetWidth", id::GetWidth, kMethod, "", "long"},
    {"GetHeight", id::GetHeight, kMethod, "", "long"},
    {"MoveXTo", id::MoveXTo, kMethod, "X: long", ""},
    {"MoveTo", id::MoveTo, kMethod, "X: long, Y: long", ""},
    {"MoveYTo", id::MoveYTo, kMethod, "Y: long", ""},
    {"Zoom", id::Zoom, kMethod, "", ""},
    {"ZoomByOriginal", id::ZoomByOriginal, kMethod, "", ""},
    {"ZoomToFit", id::ZoomToFit, kMethod, "", ""},
    {"Resize", id::Resize, kMethod, "NewWidth: long, NewHeight: long", ""},
    {"Rotate90", id::Rotate90, kMethod, "", ""},
    {"Rotate180", id::Rotate180, kMethod, "", ""},
    {"Rotate270", id::Rotate270, kMethod, "", ""},
    {"Flip", id::Flip, kMethod, "Vertically: bool", ""},
    {"PrintImage", id::PrintImage, kMethod, "", "bool"},
    {"PrintImageBySize", id::PrintImageBySize, kMethod, "Width: long, Height: long", "bool"},
    {"SaveAsBmp", id::SaveAsBmp, kMethod, "FilePath: text", "bool"},
    {"SaveAsGif", id::SaveAsGif, kMethod, "FilePath: text", "bool"},
    {"SaveAsJpg", id::SaveAsJpg, kMethod, "FilePath: text", "bool"},
    {"SaveAsPng", id::SaveAsPng, kMethod, "FilePath: text", "bool"},
    {"SaveAsTif", id::SaveAsTif, kMethod, "FilePath: text", "bool"},
    {"ConvertImageToGrayScaled", id::ConvertImageToGrayScaled, kMethod, "", ""},
    {"ConvertImageToBlackWhite", id::ConvertImageToBlackWhite, kMethod, "", ""},
    {"ShiftX", id::ShiftX, kMethod, "X: long", ""},
    {"ShiftY", id::ShiftY, kMethod, "Y: long", ""},
    {"ConvertToBmp", id::ConvertToBmp, kMethod, "SourcePath: text, DestinationPath: text", "bool"},
    {"ConvertToJpg", id::ConvertToJpg, kMethod, "SourcePath: text, DestinationPath: text", "bool"},
    {"ConvertToGif", id::ConvertToGif, kMethod, "SourcePath: text, DestinationPath: text", "bool"},
    {"ConvertToPng", id::ConvertToPng, kMethod, "SourcePath: text, DestinationPath: text", "bool"},
    {"ConvertToTif", id::ConvertToTif, kMethod, "SourcePath: text, DestinationPath: text", "bool"},
    {"GetPixelColor", id::GetPixelColor, kMethod, "X: long, Y: long", "long"},
    {"GetPixelRed", id::GetPixelRed, kMethod, "X: long, Y: long", "long"},
    {"GetPixelGreen", id::GetPixelGreen, kMethod, "X: long, Y: long", "long"},
    {"GetPixelBlue", id::GetPixelBlue, kMethod, "X: long, Y: long", "long"},
    {"DrawText", id::DrawText, kMethod, "X: short, Y: short, Text: text", ""},
    {"GetFrameCount", id::GetFrameCount, kMethod, "FilePath: text", "long"},
    {"LoadFrame", id::LoadFrame, kMethod, "FilePath: text, Page: long", ""},
    {"SetGamma", id::SetGamma, kMethod, "Gamma: double", ""},
    {"Recolor", id::Recolor, kMethod, "OriginalColor: long, NewColor: long", ""},
    {"ExportFrame", id::ExportFrame, kMethod, "SourcePath: text, DestinationPath: text, Type: text, Page: long",
        "bool"},
    {"ConvertToEmf", id::ConvertToEmf, kMethod, "SourcePath: text, DestinationPath: text", "bool"},
    {"ConvertToWmf", id::ConvertToWmf, kMethod, "SourcePath: text, DestinationPath: text", "bool"},
    {"Crop", id::Crop, kMethod, "Left: long, Top: long, Width: long, Height: long", ""},
    {"DrawImage", id::DrawImage, kMethod, "FilePath: text, Left: long, Top: long, Width: long, Height: long", ""},
    {"Invert", id::Invert, kMethod, "", ""},
    {"SaveAsEmf", id::SaveAsEmf, kMethod, "FilePath: text", "bool"},
    {"SaveAsMultipageTif", id::SaveAsMultipageTif, kMethod, "FilePath: text", "bool"},
    {"SaveAsWmf", id::SaveAsWmf, kMethod, "FilePath: text", "bool"},
    {"SetContrast", id::SetContrast, kMethod, "Contrast: double", ""},
    {"SetGreen", id::SetGreen, kMethod, "Green: short", ""},
    {"SetLightness", id::SetLightness, kMethod, "Lightness: double", ""},
    {"SetRed", id::SetRed, kMethod, "Red: short", ""},
    {"SetSaturation", id::SetSaturation, kMethod, "Saturation: double", ""},
    {"GetImageXpos", id::GetImageXpos, kMethod, "", "double"},
    {"GetImageYpos", id::GetImageYpos, kMethod, "", "double"},
    {"GetMouseXpos", id::GetMouseXpos, kMethod, "", "double"},
    {"SaveFrame", id::SaveFrame, kMethod, "FilePath: text, LastFrame: bool", "bool"},
    {"SetBlue", id::SetBlue, kMethod, "Blue: short", ""},
    {"GetTextFontCount", id::GetTextFontCount, kMethod, "", "long"},
    {"GetTextFont", id::GetTextFont, kMethod, "Index: short", "text"},
    {"SetThreshold", id::SetThreshold, kMethod, "Threshold: double", ""},
    {"GetMouseYpos", id::GetMouseYpos, kMethod, "", "double"},
    {"ConvertFrom1bpp", id::ConvertFrom1bpp, kMethod, "", ""},
    {"DrawWaterMarkImage", id::DrawWaterMarkImage, kMethod,
        "FilePath: text, Left: long, Top: long, Width: long, Height: long", ""},
    {"DrawWaterMarkText", id::DrawWaterMarkText, kMethod, "X: long, Y: long, Text: text", ""},
    {"DrawOutlineText", id::DrawOutlineText, kMethod, "X: long, Y: long, Text: text", ""},
    {"DrawFillOutlineText", id::DrawFillOutlineText, kMethod, "X: long, Y: long, Text: text, FillColor: long", ""},
    {"DrawShadowText", id::DrawShadowText, kMethod, "X: long, Y: long, Text: text, ShadowColor: long", ""},
    {"Undo", id::Undo, kMethod, "", ""},
    {"GetUndo", id::GetUndo, kMethod, "", "long"},
    {"SavePdfPage", id::SavePdfPage, kMethod, "FilePath: text, LastPage: bool", "bool"},
    {"SaveAsMultipagePdf", id::SaveAsMultipagePdf, kMethod, "FilePath: text", "bool"},
    {"SaveAsPdf", id::SaveAsPdf, kMethod, "FilePath: text", "bool"},
    {"GetTifColorDepth", id::GetTifColorDepth, kMethod, "FilePath: text", "long"},
    {"GetTifCompression", id::GetTifCompression, kMethod, "FilePath: text", "text"},
    {"GetImageDescription", id::GetImageDescription, kMethod, "", "text"},
    {"GetImageCopyright", id::GetImageCopyright, kMethod, "", "text"},
    {"GetImageEquipMake", id::GetImageEquipMake, kMethod, "", "text"},
    {"GetImageEquipModel", id::GetImageEquipModel, kMethod, "", "text"},
    {"GetImageDateTime", id::GetImageDateTime, kMethod, "", "text"},
    {"GetImageArtist", id::GetImageArtist, kMethod, "", "text"},
    {"SetImageDescription", id::SetImageDescription, kMethod, "Description: text", ""},
    {"SetImageCopyright", id::SetImageCopyright, kMethod, "Copyright: text", ""},
    {"SetImageEquipMake", id::SetImageEquipMake, kMethod, "EquipMake: text", ""},
    {"SetImageEquipModel", id::SetImageEquipModel, kMethod, "EquipModel: text", ""},
    {"SetImageDateTime", id::SetImageDateTime, kMethod, "DateTime: text", ""},
    {"SetImageArtist", id::SetImageArtist, kMethod, "Artist: text", ""},
    {"SetPdfCreator", id::SetPdfCreator, kMethod, "Creator: text", ""},
    {"SetPdfDateTime", id::SetPdfDateTime, kMethod, "DateTime: text", ""},
    {"SetPdfAuthor", id::SetPdfAuthor, kMethod, "Author: text", ""},
    {"SetPdfProducer", id::SetPdfProducer, kMethod, "Producer: text", ""},
    {"SetPdfTitle", id::SetPdfTitle, kMethod, "Title: text", ""},
    {"SetPdfSubject", id::SetPdfSubject, kMethod, "Subject: text", ""},
    {"SetPdfKeyword", id::SetPdfKeyword, kMethod, "Keyword: text", ""},
    {"GetSelectionLeft", id::GetSelectionLeft, kMethod, "", "long"},
    {"GetSelectionTop", id::GetSelectionTop, kMethod, "", "long"},
    {"GetSelectionWidth", id::GetSelectionWidth, kMethod, "", "long"},
    {"GetSelectionHeight", id::GetSelectionHeight, kMethod, "", "long"},
    {"ZoomToFitByWidth", id::ZoomToFitByWidth, kMethod, "", ""},
    {"ZoomToFitByHeight", id::ZoomToFitByHeight, kMethod, "", ""},
    {"CopyToClipboard", id::CopyToClipboard, kMethod, "", ""},
    {"CopySelectionToClipboard", id::CopySelectionToClipboard, kMethod, "", ""},
    {"GetVertScrollBarPos", id::GetVertScrollBarPos, kMethod, "", "long"},
    {"GetHorzScrollBarPos", id::GetHorzScrollBarPos, kMethod, "", "long"},
    {"SaveScrollBarPos", id::SaveScrollBarPos, kMethod, "", ""},
    {"RestoreScrollBarPos", id::RestoreScrollBarPos, kMethod, "", ""},
    {"SetScrollBarPos", id::SetScrollBarPos, kMethod, "X: long, Y: long", ""},
    {"GetCurrentImageWidth", id::GetCurrentImageWidth, kMethod, "", "long"},
    {"GetCurrentImageHeight", id::GetCurrentImageHeight, kMethod, "", "long"},
    {"ClearImage", id::ClearImage, kMethod, "", ""},
    {"ConvertImageToGrayScaled2", id::ConvertImageToGrayScaled2, kMethod, "", ""},
    {"DrawLogo", id::DrawLogo, kMethod,
        "FilePath: text, Left: long, Top: long, Width: long, Height: long, TransparencyColor: long, TransparencyLevel: "
        "long",
        ""},
    {"VFPResize", id::VFPResize, kMethod, "NewWidth: long, NewHeight: long", ""},
    {"PrintToDefaultPrinter", id::PrintToDefaultPrinter, kMethod, "", "bool"},
    {"FitToWindow", id::FitToWindow, kMethod, "", ""},
    {"BackColor", id::BackColor, kProperty, "", "color", kStock},
    {"ForeColor", id::ForeColor, kProperty, "", "color", kStock},
    {"Enabled", id::Enabled, kProperty, "", "bool", kStock},
    {"Appearance", id::Appearance, kProperty, "", "Appearance", kStock},
    {"AboutBox", id::AboutBox, kMethod, "", "", kStock},
}};

/// _DLumivaneEvents in type-library order: hosts bind handlers by this position.
inline constexpr std::array<MemberDesc, 5> kEvents {{
    {"Click", event::Click, kMethod, "", "", kStock},
    {"DblClick", event::DblClick, kMethod, "", "", kStock},
    {"MouseDown", event::MouseDown, kMethod, "Button: short, Shift: short, X: long, Y: long", "", kStock},
    {"MouseMove", event::MouseMove, kMethod, "Button: short, Shift: short, X: long, Y: long", "", kStock},
    {"MouseUp", event::MouseUp, kMethod, "Button: short, Shift: short, X: long, Y: long", "", kStock},
}};

/// Event positions, as a host binding by position uses them.
namespace position {
inline constexpr int Click = 0;
inline constexpr int DblClick = 1;
inline constexpr int MouseDown = 2;
inline constexpr int MouseMove = 3;
inline constexpr int MouseUp = 4;
} // namespace position

inline constexpr InterfaceDesc kInterface {"_DLumivane", kIid, kMembers, kEnums};
inline constexpr InterfaceDesc kEventInterface {"_DLumivaneEvents", kEventsIid, kEvents};
inline constexpr CoClassDesc kCoClass {
    "Lumivane", kClsid, kProgId, kDescription, &kInterface, &kEventInterface, kLibraryName, kLibId, 1, 0};

/// Registration items of a window control that have no meaning here, kept as data: the toolbox
/// bitmap resource and the MiscStatus bits.
inline constexpr int kToolboxBitmap = 1;
inline constexpr uint32_t kMiscStatus = 0x30191;

} // namespace typelib::lumivane
