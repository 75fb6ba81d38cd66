// The exported entry points of tessaro.so.
#include "automation/component.h"
#include "component/tessaro_object.h"
#include "tessaro_typelib.h"

#include <array>

namespace {

automation::ModuleState g_module;

const std::array<automation::ClassEntry, 1> kClasses {{
    {&typelib::tessaro::kCoClass, &automation::createCounted<tessaro::TessaroObject>},
}};

} // namespace

#define TESSARO_EXPORT extern "C" __attribute__((visibility("default")))

TESSARO_EXPORT automation::HRESULT DllGetClassObject(
    const automation::Guid* clsid, const automation::Guid* iid, void** out)
{
    return automation::module::getClassObject(kClasses, g_module, clsid, iid, out);
}

TESSARO_EXPORT automation::HRESULT DllCanUnloadNow()
{
    return g_module.canUnloadNow();
}

TESSARO_EXPORT automation::HRESULT DllRegisterServer()
{
    return automation::module::registerServer(kClasses, reinterpret_cast<const void*>(&DllRegisterServer));
}

TESSARO_EXPORT automation::HRESULT DllUnregisterServer()
{
    return automation::module::unregisterServer(kClasses);
}

TESSARO_EXPORT uint32_t DllComponentAbiVersion()
{
    return automation::kComponentAbiVersion;
}
