// How a component with a window gives that window to its host.
#pragma once

#include "automation/unknown.h"

class QWidget;

namespace automation {

/// Offered through queryInterface(IID_IWidgetProvider) by objects that have a window.
/// widget() returns the object's view, creating it on first call; the host parents it into a form.
/// The object keeps track of its widget: when the host deletes the widget (with its form) the object
/// lives on without a window, and when the object is released it deletes a widget still alive.
class IWidgetProvider : public IUnknown {
public:
    virtual QWidget* widget() = 0;
};

} // namespace automation
