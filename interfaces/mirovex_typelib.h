// Type library of the image processing control (MirovexLib): identifiers, the IMirovex table,
// its enumerations and the IMirovexEvents table.
#pragma once

#include "automation/typeinfo.h"

namespace typelib::mirovex {

using namespace automation;

inline constexpr Guid kLibId = guid("{F63F7706-A547-433D-8B29-FE4EE11B3F97}");
inline constexpr Guid kIid = guid("{25287F86-0EF1-4FFB-BCA3-F201E9D335BA}");
inline constexpr Guid kEventsIid = guid("{6C537A80-D80C-4258-8034-5828E416E99C}");
inline constexpr Guid kClsid = guid("{BA5D1C4B-58CA-4B2A-ABA6-814BE43E3242}");
inline constexpr std::string_view kProgId = "MirovexLib.Mirovex";

} // namespace typelib::mirovex
