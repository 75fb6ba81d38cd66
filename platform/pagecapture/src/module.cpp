// Entry points of the page capture component library.
#include "page_capture.h"

#include "pagegrab_typelib.h"

#include "automation/component.h"

#include <array>

using namespace automation;

namespace {

ModuleState g_module;

const std::array<ClassEntry, 1> kClasses
    = {ClassEntry {&typelib::pagegrab::kCoClass, &createCounted<pagecapture::PageCapture>}};

} // namespace

#define PAGEGRAB_EXPORT extern "C" __attribute__((visibility("default")))

PAGEGRAB_EXPORT HRESULT DllGetClassObject(const Guid* clsid, const Guid* iid, void** out)
{
    return module::getClassObject(kClasses, g_module, clsid, iid, out);
}

PAGEGRAB_EXPORT HRESULT DllCanUnloadNow()
{
    return g_module.canUnloadNow();
}

PAGEGRAB_EXPORT HRESULT DllRegisterServer()
{
    return module::registerServer(kClasses, reinterpret_cast<const void*>(&DllRegisterServer));
}

PAGEGRAB_EXPORT HRESULT DllUnregisterServer()
{
    return module::unregisterServer(kClasses);
}

PAGEGRAB_EXPORT uint32_t DllComponentAbiVersion()
{
    return kComponentAbiVersion;
}
