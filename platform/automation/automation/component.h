// Component libraries: the exported entry points, class factories, self-registration, and the
// class registry that creates objects by CLSID or ProgID.
#pragma once

#include "automation/dispatch.h"
#include "automation/typeinfo.h"
#include "automation/unknown.h"

#include <span>
#include <string>
#include <string_view>

namespace automation {

/// Version of the component binary interface; a library built against another one is refused.
inline constexpr uint32_t kComponentAbiVersion = 1;

/// Creates objects of one class.
class IClassFactory : public IUnknown {
public:
    virtual HRESULT createInstance(IUnknown* outer, const Guid& iid, void** out) = 0;
    virtual HRESULT lockServer(bool lock) = 0;
};

// What every component library exports with C linkage:
//   HRESULT DllGetClassObject(const Guid* clsid, const Guid* iid, void** out);
//   HRESULT DllCanUnloadNow();
//   HRESULT DllRegisterServer();
//   HRESULT DllUnregisterServer();
//   uint32_t DllComponentAbiVersion();
using DllGetClassObjectFn = HRESULT (*)(const Guid*, const Guid*, void**);
using DllCanUnloadNowFn = HRESULT (*)();
using DllRegisterServerFn = HRESULT (*)();
using DllUnregisterServerFn = HRESULT (*)();
using DllComponentAbiVersionFn = uint32_t (*)();

/// The classes one library offers, and the helpers its entry points forward to.
struct ClassEntry {
    const CoClassDesc* desc;
    /// Makes a new object holding its creation reference, counted in `state`.
    IUnknown* (*create)(ModuleState& state);
};

/// The usual ClassEntry::create: a default-constructed T counted in its library's state.
template <class T> IUnknown* createCounted(ModuleState& state)
{
    T* object = new T;
    object->attachModule(&state);
    return static_cast<IDispatch*>(object);
}

namespace module {
/// DllGetClassObject: a factory for one of `classes`; objects it makes count in `state`.
HRESULT getClassObject(
    std::span<const ClassEntry> classes, ModuleState& state, const Guid* clsid, const Guid* iid, void** out);
/// DllRegisterServer: writes the classes' entries pointing at the library that holds
/// `addressInLibrary`; leaves entries alone that are already right.
HRESULT registerServer(std::span<const ClassEntry> classes, const void* addressInLibrary);
/// DllUnregisterServer.
HRESULT unregisterServer(std::span<const ClassEntry> classes);
} // namespace module

/// Defines the exported entry points of a component library: `classes` is its array of ClassEntry,
/// `state` its ModuleState. Write it once, at namespace scope, in the library's entry file.
#define TAVRINE_COMPONENT_ENTRY_POINTS(classes, state)                                                                 \
    extern "C" __attribute__((visibility("default"))) automation::HRESULT DllGetClassObject(                           \
        const automation::Guid* clsid, const automation::Guid* iid, void** out)                                        \
    {                                                                                                                  \
        return automation::module::getClassObject(classes, state, clsid, iid, out);                                    \
    }                                                                                                                  \
    extern "C" __attribute__((visibility("default"))) automation::HRESULT DllCanUnloadNow()                            \
    {                                                                                                                  \
        return (state).canUnloadNow();                                                                                 \
    }                                                                                                                  \
    extern "C" __attribute__((visibility("default"))) automation::HRESULT DllRegisterServer()                          \
    {                                                                                                                  \
        return automation::module::registerServer(classes, reinterpret_cast<const void*>(&DllRegisterServer));         \
    }                                                                                                                  \
    extern "C" __attribute__((visibility("default"))) automation::HRESULT DllUnregisterServer()                        \
    {                                                                                                                  \
        return automation::module::unregisterServer(classes);                                                          \
    }                                                                                                                  \
    extern "C" __attribute__((visibility("default"))) uint32_t DllComponentAbiVersion()                                \
    {                                                                                                                  \
        return automation::kComponentAbiVersion;                                                                       \
    }

/// Why a class could not be created.
enum class LoadError {
    None,
    NotRegistered, ///< REGDB_E_CLASSNOTREG
    BadClassString, ///< CO_E_CLASSSTRING: neither a ProgID nor a CLSID
    FileMissing, ///< CO_E_DLLNOTFOUND: the registered library file does not exist
    LoadFailed, ///< CO_E_ERRORINDLL: dlopen failed
    EntryMissing, ///< CO_E_ERRORINDLL: a Dll* entry point is missing
    WrongVersion, ///< CO_E_ERRORINDLL: built against another component interface version
    ClassNotAvailable, ///< CLASS_E_CLASSNOTAVAILABLE: the library does not offer the class
    CreateFailed, ///< the factory failed
};

struct CreateError {
    HRESULT code = S_OK;
    LoadError error = LoadError::None;
    std::string message;
};

/// Creates an object by CLSID and returns its IDispatch.
HRESULT createInstance(const Guid& clsid, ComPtr<IDispatch>* out, CreateError* why = nullptr);
/// Creates by ProgID ("MirovexLib.Mirovex") or by a braced CLSID text.
HRESULT createInstance(std::string_view progIdOrClsid, ComPtr<IDispatch>* out, CreateError* why = nullptr);
HRESULT clsidFromProgId(std::string_view progId, Guid* out);

/// Loads a component library (kept loaded for the life of the process) and calls its
/// DllRegisterServer / DllUnregisterServer.
HRESULT registerLibrary(const std::string& path, CreateError* why = nullptr);
HRESULT unregisterLibrary(const std::string& path, CreateError* why = nullptr);
/// DllCanUnloadNow of a loaded library (S_OK, S_FALSE, or a failure when not loaded).
HRESULT libraryCanUnloadNow(const std::string& path);

} // namespace automation
