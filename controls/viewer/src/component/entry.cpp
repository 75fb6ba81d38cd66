// The entry points of lumivane.so: the class factory and self-registration of the Lumivane control.
#include "component/lumivane_object.h"
#include "component/prop_page.h"

#include "lumivane_typelib.h"

#include "automation/component.h"

using namespace automation;

namespace {
ModuleState g_module;
const ClassEntry kClasses[] = {
    {&typelib::lumivane::kCoClass, &createCounted<lumivane::LumivaneObject>},
    {&lumivane::kPropPageCoClass, &createCounted<lumivane::CLumivanePropPage>},
};
} // namespace
TAVRINE_COMPONENT_ENTRY_POINTS(kClasses, g_module)
