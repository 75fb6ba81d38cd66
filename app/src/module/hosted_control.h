// Controls a window creates through the component registry and calls late bound: creation with a
// logged failure, the control's own window, and calls that log a failure instead of throwing.
#pragma once

#include "automation/client.h"

#include <cstdint>
#include <initializer_list>
#include <span>
#include <string_view>

class QWidget;

namespace app {

/// Creates a control by class identifier; empty (and logged) when the control is not available.
automation::Dispatch createControl(const automation::Guid& clsid, std::string_view progId);

/// The control's window, created on first call; null for an empty reference or a windowless object.
QWidget* widgetOf(const automation::Dispatch& object);

/// Sets a property; a failure is logged and answered false.
bool putProperty(automation::Dispatch& object, automation::DispId id, const automation::Variant& value);

/// Calls a method or reads a property; a failure is logged and answered false.
bool callMember(automation::Dispatch& object, automation::DispId id, std::span<automation::Variant> args,
    automation::Variant* result = nullptr);
bool callMember(automation::Dispatch& object, automation::DispId id, std::initializer_list<automation::Variant> args,
    automation::Variant* result = nullptr);

/// A whole-number result, or 0 when the value is not one.
int32_t intOrZero(const automation::Variant& value);

} // namespace app
