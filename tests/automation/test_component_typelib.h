// Type table of the component the automation tests build and load.
#pragma once

#include "automation/typeinfo.h"

namespace testlib {

using namespace automation;

// The switch in TestThing::invokeMember selects on these values, so a change here must be made
// there too.
inline constexpr DispId kAdd = 1;
inline constexpr DispId kName = 2;
inline constexpr DispId kGetSize = 3;
inline constexpr DispId kRaise = 4;
inline constexpr DispId kScale = 5;
inline constexpr DispId kFailWith = 6;
inline constexpr DispId kCount = 7;
inline constexpr DispId kLater = 8;

// Declares TxMode with its names in one space-separated string. Scale takes it as its mode.
inline constexpr EnumDesc kEnums[] = {{"TxMode", "mdFirst mdSecond mdThird"}};

// Each row gives the name, id, kind, parameter text and return type text. The "*" after the
// GetSize parameters matches the two values it writes back, and "optional ... = 2" gives Scale's
// factor a default.
inline constexpr MemberDesc kMembers[] = {
    {"Add", kAdd, kMethod, "a: long, b: long", "long"},
    {"Name", kName, kProperty, "", "text"},
    {"GetSize", kGetSize, kMethod, "cx: long*, cy: long*", "bool"},
    {"Raise", kRaise, kMethod, "times: long", ""},
    {"Scale", kScale, kMethod, "value: single, mode: TxMode, optional factor: short = 2", "double"},
    {"FailWith", kFailWith, kMethod, "code: long", "bool"},
    {"Count", kCount, kPropGet, "", "long"},
    {"Later", kLater, kMethod, "", "bool"},
};
inline constexpr InterfaceDesc kInterface {
    "ITestThing", guid("{0C5A4D0E-7F0B-4E0B-9D9C-1A2B3C4D5E01}"), kMembers, kEnums};

// The event ids 10 and 11 lie apart from the method ids 1 to 8.
inline constexpr DispId kTickEvent = 10;
inline constexpr DispId kDoneEvent = 11;
inline constexpr MemberDesc kEventMembers[] = {
    {"Tick", kTickEvent, kMethod, "count: long", ""},
    {"Done", kDoneEvent, kMethod, "", ""},
};
inline constexpr InterfaceDesc kEvents {
    "ITestThingEvents", guid("{0C5A4D0E-7F0B-4E0B-9D9C-1A2B3C4D5E02}"), kEventMembers};

// Binds the ProgID, which TestThing's constructor also passes, to both interfaces and to the type
// library's name and GUID.
inline constexpr CoClassDesc kClass {"TestThing", guid("{0C5A4D0E-7F0B-4E0B-9D9C-1A2B3C4D5E03}"), "TavrineTest.Thing",
    "Tavrine test component", &kInterface, &kEvents, "TavrineTestLib", guid("{0C5A4D0E-7F0B-4E0B-9D9C-1A2B3C4D5E04}"),
    1, 0};

} // namespace testlib
