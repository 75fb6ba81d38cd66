// Controls created by class identifier through the component registry, as every window hosts them.
#pragma once

#include "automation/client.h"

#include <string_view>

class QWidget;

namespace app {

/// Creates the control; an empty Dispatch (and a log line) when its library is not installed, so
/// the window still opens, with that area empty.
automation::Dispatch CreateControl(const automation::Guid& clsid, std::string_view progId);
/// The control's window, or null for a control without one.
QWidget* ControlWidget(const automation::Dispatch& control);

} // namespace app
