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

extern "C" {

__attribute__((visibility("default"))) HRESULT DllGetClassObject(const Guid* clsid, const Guid* iid, void** out)
{
    return module::getClassObject(kClasses, g_module, clsid, iid, out);
}

__attribute__((visibility("default"))) HRESULT DllCanUnloadNow()
{
    return g_module.canUnloadNow();
}

__attribute__((visibility("default"))) HRESULT DllRegisterServer()
{
    return module::registerServer(kClasses, reinterpret_cast<const void*>(&DllRegisterServer));
}

__attribute__((visibility("default"))) HRESULT DllUnregisterServer()
{
    return module::unregisterServer(kClasses);
}

__attribute__((visibility("default"))) uint32_t DllComponentAbiVersion()
{
    return kComponentAbiVersion;
}

} // extern "C"
