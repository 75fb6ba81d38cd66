// The entry points of mirovexlib.so: the class factory and self-registration of the Mirovex control.
#include "component/mirovex.h"

#include "mirovex_typelib.h"

#include "automation/component.h"

using namespace automation;

namespace {
ModuleState g_module;
const ClassEntry kClasses[] = {{&typelib::mirovex::kCoClass, &createCounted<mirovex::TMirovex>}};
} // namespace
TAVRINE_COMPONENT_ENTRY_POINTS(kClasses, g_module)
