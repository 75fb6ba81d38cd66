// Type library of the page capture component: identifiers, the capture interface and its events.
#pragma once

#include "automation/typeinfo.h"

#include <array>

namespace typelib::pagegrab {

using namespace automation;

inline constexpr Guid kIid = guid("{AC54C5F1-CCDC-42FF-9AF9-52C652D888FD}");
inline constexpr Guid kEventsIid = guid("{93312705-6299-45B3-B7C2-56927138056E}");
// The class identifier is ours to choose: the component is written here.
inline constexpr Guid kClsid = guid("{5D0B7C3A-2E41-4F7B-A1C6-8E2D94B3F071}");
inline constexpr Guid kLibId = guid("{5D0B7C3B-2E41-4F7B-A1C6-8E2D94B3F071}");
inline constexpr std::string_view kProgId = "PAGEGRAB.PageCapture.1";

// Member identifiers: the number of each member's slot in the capture interface's table, so that
// an identifier never changes when members are added. Flags are longs: any non-zero value is on.
inline constexpr DispId kSnapUrl = 7;
inline constexpr DispId kGetThumbnailImage = 8;
inline constexpr DispId kSetAsync = 10;
inline constexpr DispId kSetTimeOut = 11;
inline constexpr DispId kSetDelayTime = 12;
inline constexpr DispId kWaitUntilDone = 13;
inline constexpr DispId kEnableActiveX = 14;
inline constexpr DispId kEnableJava = 15;
inline constexpr DispId kEnableScript = 16;
inline constexpr DispId kSetSnapDimension = 21;
inline constexpr DispId kSetJPEGQuality = 22;
inline constexpr DispId kGetBitmapHandle = 25;
inline constexpr DispId kGetImageWidth = 26;
inline constexpr DispId kGetImageHeight = 27;
inline constexpr DispId kSaveImage = 29;
inline constexpr DispId kEnableSnapDimensionAsImageSize = 37;
inline constexpr DispId kMakeGrayImage = 38;
inline constexpr DispId kClear = 39;
inline constexpr DispId kGetErrorCode = 40;
inline constexpr DispId kReduceColor = 43;
inline constexpr DispId kSetForceSnap = 44;
inline constexpr DispId kSetZoom = 47;
inline constexpr DispId kGetImageBytes = 48;
inline constexpr DispId kGetThumbImageBytes = 49;
inline constexpr DispId kDrawTxt = 65;

inline constexpr std::array kMembers = {
    MemberDesc {"SnapUrl", kSnapUrl, kMethod, "url: text, target: text", ""},
    MemberDesc {"GetThumbnailImage", kGetThumbnailImage, kMethod,
        "inputFile: text, outputFile: text, cx: long, cy: long, keepRatio: long", "long"},
    MemberDesc {"SetAsync", kSetAsync, kMethod, "async: long", ""},
    MemberDesc {"SetTimeOut", kSetTimeOut, kMethod, "milliseconds: long", ""},
    MemberDesc {"SetDelayTime", kSetDelayTime, kMethod, "milliseconds: long", ""},
    MemberDesc {"WaitUntilDone", kWaitUntilDone, kMethod, "milliseconds: long", "long"},
    MemberDesc {"EnableActiveX", kEnableActiveX, kMethod, "flag: long", ""},
    MemberDesc {"EnableJava", kEnableJava, kMethod, "flag: long", ""},
    MemberDesc {"EnableScript", kEnableScript, kMethod, "flag: long", ""},
    MemberDesc {"SetSnapDimension", kSetSnapDimension, kMethod, "cx: long, cy: long", ""},
    MemberDesc {"SetJPEGQuality", kSetJPEGQuality, kMethod, "quality: long", ""},
    MemberDesc {"GetBitmapHandle", kGetBitmapHandle, kMethod, "", "long"},
    MemberDesc {"GetImageWidth", kGetImageWidth, kMethod, "", "long"},
    MemberDesc {"GetImageHeight", kGetImageHeight, kMethod, "", "long"},
    MemberDesc {"SaveImage", kSaveImage, kMethod, "file: text", "long"},
    MemberDesc {"EnableSnapDimensionAsImageSize", kEnableSnapDimensionAsImageSize, kMethod, "flag: long", ""},
    MemberDesc {"MakeGrayImage", kMakeGrayImage, kMethod, "inputFile: text, outputFile: text, grayOrBW: long", "long"},
    MemberDesc {"Clear", kClear, kMethod, "", ""},
    MemberDesc {"GetErrorCode", kGetErrorCode, kMethod, "", "long"},
    MemberDesc {"ReduceColor", kReduceColor, kMethod, "inputFile: text, outputFile: text, colors: long", "long"},
    MemberDesc {"SetForceSnap", kSetForceSnap, kMethod, "flag: long", ""},
    MemberDesc {"SetZoom", kSetZoom, kMethod, "ratio: double", ""},
    MemberDesc {"GetImageBytes", kGetImageBytes, kMethod, "format: text", "variant"},
    MemberDesc {"GetThumbImageBytes", kGetThumbImageBytes, kMethod, "format: text, cx: long, cy: long, keepRatio: long",
        "variant"},
    MemberDesc {"DrawTxt", kDrawTxt, kMethod,
        "x: long, y: long, text: text, fontSize: long, color: long, fontName: text", "long"},
};

// Events, by position: OnProgress (percentage) while loading, OnStatus (text, code) with code 0
// for information and one final code per capture (-4 to -1 failure, 1 success).
inline constexpr DispId kOnProgress = 1;
inline constexpr DispId kOnStatus = 2;

inline constexpr std::array kEventMembers = {
    MemberDesc {"OnProgress", kOnProgress, kMethod, "percent: long", ""},
    MemberDesc {"OnStatus", kOnStatus, kMethod, "text: text, code: long", ""},
};

inline constexpr InterfaceDesc kInterface {"IPageCapture", kIid, kMembers};
inline constexpr InterfaceDesc kEvents {"IPageCaptureEvents", kEventsIid, kEventMembers};

inline constexpr CoClassDesc kCoClass {
    "PageCapture", kClsid, kProgId, "Page capture component", &kInterface, &kEvents, "PAGEGRAB", kLibId, 1, 0};

} // namespace typelib::pagegrab
