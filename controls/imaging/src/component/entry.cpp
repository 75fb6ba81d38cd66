// The entry points of mirovexlib.so: the class factory and self-registration of the Mirovex control.
#include "component/mirovex.h"

#include "mirovex_typelib.h"

#include "automation/component.h"

using namespace automation;

namespace {
ModuleState g_module;
const ClassEntry kClasses[] = {{&typelib::mirovex::kCoClass, &createCounted<mirovex::TMirovex>}};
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
