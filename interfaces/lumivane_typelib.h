// Type library of the picture viewer control (LUMIVANELib): identifiers, the _DLumivane table and
// the _DLumivaneEvents table.
#pragma once

#include "automation/typeinfo.h"

namespace typelib::lumivane {

using namespace automation;

inline constexpr Guid kLibId = guid("{6B731645-9218-483C-8F5F-61AA417D2689}");
inline constexpr Guid kIid = guid("{74CC0784-0C27-4564-B01D-1CBB96D5282D}");
inline constexpr Guid kEventsIid = guid("{98919A4D-A710-4C33-8690-599C857BF016}");
inline constexpr Guid kClsid = guid("{92469207-1EB2-4882-BABB-E0AECF956E21}");
inline constexpr std::string_view kProgId = "LUMIVANE.LumivaneCtrl.1";

} // namespace typelib::lumivane
