// The exported entry points of tessaro.so.
#include "automation/component.h"
#include "component/tessaro_object.h"
#include "tessaro_typelib.h"

#include <array>

namespace {

automation::ModuleState g_module;

// The module's only class entry: the type table's coclass, paired with the factory that makes a
// TessaroObject.
const std::array<automation::ClassEntry, 1> kClasses {{
    {&typelib::tessaro::kCoClass, &automation::createCounted<tessaro::TessaroObject>},
}};

} // namespace

TAVRINE_COMPONENT_ENTRY_POINTS(kClasses, g_module)
