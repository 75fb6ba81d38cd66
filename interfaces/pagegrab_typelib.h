// Type library of the page capture component: identifiers, the capture interface and its events.
#pragma once

#include "automation/typeinfo.h"

namespace typelib::pagegrab {

using namespace automation;

inline constexpr Guid kIid = guid("{AC54C5F1-CCDC-42FF-9AF9-52C652D888FD}");
inline constexpr Guid kEventsIid = guid("{93312705-6299-45B3-B7C2-56927138056E}");
// The class identifier is ours to choose: the component is written here.
inline constexpr Guid kClsid = guid("{5D0B7C3A-2E41-4F7B-A1C6-8E2D94B3F071}");
inline constexpr Guid kLibId = guid("{5D0B7C3B-2E41-4F7B-A1C6-8E2D94B3F071}");
inline constexpr std::string_view kProgId = "PAGEGRAB.PageCapture.1";

// The members. A member's identifier is the number of its slot in the capture interface's table, so that
// an identifier never changes when members are added. Flags are longs: any non-zero value is on.
inline constexpr MemberDesc kMembers[] = {
    {"SnapUrl", 7, kMethod, "url: text, target: text", ""},
    {"GetThumbnailImage", 8, kMethod, "inputFile: text, outputFile: text, cx: long, cy: long, keepRatio: long", "long"},
    {"SetAsync", 10, kMethod, "async: long", ""},
    {"SetTimeOut", 11, kMethod, "milliseconds: long", ""},
    {"SetDelayTime", 12, kMethod, "milliseconds: long", ""},
    {"WaitUntilDone", 13, kMethod, "milliseconds: long", "long"},
    {"EnableActiveX", 14, kMethod, "flag: long", ""},
    {"EnableJava", 15, kMethod, "flag: long", ""},
    {"EnableScript", 16, kMethod, "flag: long", ""},
    {"SetSnapDimension", 21, kMethod, "cx: long, cy: long", ""},
    {"SetJPEGQuality", 22, kMethod, "quality: long", ""},
    {"GetBitmapHandle", 25, kMethod, "", "long"},
    {"GetImageWidth", 26, kMethod, "", "long"},
    {"GetImageHeight", 27, kMethod, "", "long"},
    {"SaveImage", 29, kMethod, "file: text", "long"},
    {"EnableSnapDimensionAsImageSize", 37, kMethod, "flag: long", ""},
    {"MakeGrayImage", 38, kMethod, "inputFile: text, outputFile: text, grayOrBW: long", "long"},
    {"Clear", 39, kMethod, "", ""},
    {"GetErrorCode", 40, kMethod, "", "long"},
    {"ReduceColor", 43, kMethod, "inputFile: text, outputFile: text, colors: long", "long"},
    {"SetForceSnap", 44, kMethod, "flag: long", ""},
    {"SetZoom", 47, kMethod, "ratio: double", ""},
    {"GetImageBytes", 48, kMethod, "format: text", "variant"},
    {"GetThumbImageBytes", 49, kMethod, "format: text, cx: long, cy: long, keepRatio: long", "variant"},
    {"DrawTxt", 65, kMethod, "x: long, y: long, text: text, fontSize: long, color: long, fontName: text", "long"},
};
static_assert(std::size(kMembers) == 25);

// Events, by position: OnProgress (percentage) while loading, OnStatus (text, code) with code 0
// for information and one final code per capture (-4 to -1 failure, 1 success).

inline constexpr MemberDesc kEvents[] = {
    {"OnProgress", 1, kMethod, "percent: long", ""},
    {"OnStatus", 2, kMethod, "text: text, code: long", ""},
};

inline constexpr InterfaceDesc kInterface {"IPageCapture", kIid, kMembers};
inline constexpr InterfaceDesc kEventInterface {"IPageCaptureEvents", kEventsIid, kEvents};

inline constexpr CoClassDesc kCoClass {
    "PageCapture", kClsid, kProgId, "Page capture component", &kInterface, &kEventInterface, "PAGEGRAB", kLibId, 1, 0};

/// Compile-time lookups by name: `id("FishEye")`, `eventId("OnProgress")`, `eventPosition(...)`.
consteval DispId id(std::string_view name)
{
    return idIn(kMembers, name);
}
consteval DispId eventId(std::string_view name)
{
    return idIn(kEvents, name);
}
consteval int eventPosition(std::string_view name)
{
    return positionIn(kEvents, name);
}

} // namespace typelib::pagegrab
