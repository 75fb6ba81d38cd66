// Member rows: how an IMirovex member reaches the engine. One row names the member as the type
// table does and binds it to an engine function, whose C++ signature the build holds against the
// table's argument list; adding an operation is its kernel plus one row
// `row<"Blur", &Blur>()` in its family's table.
//
// Argument types: int32_t (long), uint32_t (ulong), float (single), bool, const std::string&
// (text) and the Tx enumerations by their table names (taken as the argument's low byte).
// Results: bool, int32_t, uint32_t, std::string or void.
#pragma once

#include "engine/image_processor.h"

#include "mirovex_typelib.h"

#include "automation/member_table.h"

#include <span>

namespace mirovex {

using MemberRows = automation::Rows<typelib::mirovex::kMembers, TImageProcessor>;
using MemberRow = MemberRows::Row;

/// A row for an engine member function or a free operation `R op(TImageProcessor&, args...)`.
template <automation::MemberName Name, auto F> constexpr MemberRow row()
{
    return MemberRows::method<Name, F>();
}

/// Every row of every family, in family order (an explicit list; see families.cpp).
std::span<const MemberRow> allMemberRows();

} // namespace mirovex
