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

} // namespace typelib::pagegrab
