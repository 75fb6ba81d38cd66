// Class factories, self-registration and creation of objects from registered component libraries.
#include "automation/component.h"

#include "registry/store.h"

#include <climits>
#include <cstdlib>
#include <dlfcn.h>
#include <map>
#include <mutex>
#include <sys/stat.h>

namespace automation {

namespace {

using registry::Root;
using registry::Status;
using registry::Value;

// The registry key of a class: "CLSID\" followed by the CLSID in text form.
std::string clsidKey(const Guid& clsid)
{
    return "CLSID\\" + clsid.toString();
}

// A factory for one class of one library.
class ClassFactory final : public RefCounted<IClassFactory> {
public:
    // The factory counts itself in the library's ModuleState, so the library answers S_FALSE to
    // DllCanUnloadNow while any factory is alive.
    ClassFactory(const ClassEntry& entry, ModuleState& state)
        : m_entry(entry)
        , m_state(state)
    {
        attachModule(&state);
    }

    // Answers IUnknown and IClassFactory only, adding a reference for the pointer handed out. Any
    // other interface clears *out.
    HRESULT queryInterface(const Guid& iid, void** out) override
    {
        if (!out) return E_POINTER;
        if (iid == IID_IUnknown || iid == IID_IClassFactory) {
            addRef();
            *out = static_cast<IClassFactory*>(this);
            return S_OK;
        }
        *out = nullptr;
        return E_NOINTERFACE;
    }

    // Aggregation is refused. A create function that throws or returns null gives E_OUTOFMEMORY.
    // The object's creation reference is dropped after queryInterface, so an object that lacks the
    // interface asked for is destroyed at once.
    HRESULT createInstance(IUnknown* outer, const Guid& iid, void** out) override
    {
        if (!out) return E_POINTER;
        *out = nullptr;
        if (outer) return CLASS_E_NOAGGREGATION;
        IUnknown* object = nullptr;
        try {
            object = m_entry.create(m_state);
        } catch (...) {
            return E_OUTOFMEMORY;
        }
        if (!object) return E_OUTOFMEMORY;
        const HRESULT h = object->queryInterface(iid, out);
        object->release(); // the creation reference; the interface asked for holds its own
        return h;
    }

    // Locks share the counter with live objects, so the library stays busy until there are as many
    // unlocks as locks.
    HRESULT lockServer(bool lock) override
    {
        if (lock)
            m_state.lock();
        else
            m_state.unlock();
        return S_OK;
    }

private:
    // Both are borrowed: the class table entry and the library's state must outlive the factory.
    const ClassEntry& m_entry;
    ModuleState& m_state;
};

// Writes only when the stored value differs or is not a plain string, so registering again leaves
// matching entries untouched. Returns true when the value ends up as asked.
bool setIfDifferent(Root root, const std::string& key, std::string_view name, const std::string& text)
{
    auto& store = registry::Store::user();
    Value current;
    if (store.getValue(root, key, name, &current) == Status::Ok && current.type == registry::ValueType::Sz
        && current.text == text)
        return true;
    return store.setValue(root, key, name, Value::sz(text)) == Status::Ok;
}

// Accepts plain and expandable strings; expandable text is returned as stored, not expanded.
bool readText(Root root, const std::string& key, std::string_view name, std::string* out)
{
    Value v;
    if (registry::Store::user().getValue(root, key, name, &v) != Status::Ok) return false;
    if (v.type != registry::ValueType::Sz && v.type != registry::ValueType::ExpandSz) return false;
    *out = v.text;
    return true;
}

// Libraries stay loaded for the life of the process: objects and code from them may be referenced
// anywhere, and unloading buys nothing.
struct Library {
    void* handle = nullptr;
    DllGetClassObjectFn getClassObject = nullptr;
    DllCanUnloadNowFn canUnloadNow = nullptr;
    DllRegisterServerFn registerServer = nullptr;
    DllUnregisterServerFn unregisterServer = nullptr;
};

// Held for the whole lookup, stat, dlopen and symbol checks, so two threads loading the same file
// end up with one entry.
std::mutex g_librariesMutex;
// Keyed by resolved path. An entry is added only after every entry point is found and the version
// matches, so a library that failed a check is checked again on the next request.
std::map<std::string, Library> g_libraries;

HRESULT loadLibrary(const std::string& givenPath, Library* out, CreateError* why)
{
    // One entry per file, however the path was spelt.
    char resolved[PATH_MAX];
    // realpath removes symlinks and relative spellings. When it fails, for example on a missing
    // file, the given path is kept and the stat below reports the problem.
    const std::string path = ::realpath(givenPath.c_str(), resolved) ? std::string(resolved) : givenPath;
    auto report = [&](HRESULT h, LoadError e, std::string message) {
        if (why) *why = {h, e, std::move(message)};
        return h;
    };
    std::lock_guard lock(g_librariesMutex);
    if (auto it = g_libraries.find(path); it != g_libraries.end()) {
        *out = it->second;
        return S_OK;
    }
    struct stat st { };
    // Only regular files are opened: a missing path or a directory gives CO_E_DLLNOTFOUND before
    // dlopen is tried.
    if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
        return report(CO_E_DLLNOTFOUND, LoadError::FileMissing, "Component library not found: " + path);
    // RTLD_NOW resolves every symbol at load, so a library with unresolved references fails here
    // rather than in a later call. RTLD_LOCAL keeps its symbols from satisfying other libraries.
    void* handle = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        const char* err = ::dlerror();
        return report(CO_E_ERRORINDLL, LoadError::LoadFailed,
            "Cannot load component library " + path + ": " + (err ? err : "unknown error"));
    }
    Library lib;
    lib.handle = handle;
    lib.getClassObject = reinterpret_cast<DllGetClassObjectFn>(::dlsym(handle, "DllGetClassObject"));
    lib.canUnloadNow = reinterpret_cast<DllCanUnloadNowFn>(::dlsym(handle, "DllCanUnloadNow"));
    lib.registerServer = reinterpret_cast<DllRegisterServerFn>(::dlsym(handle, "DllRegisterServer"));
    lib.unregisterServer = reinterpret_cast<DllUnregisterServerFn>(::dlsym(handle, "DllUnregisterServer"));
    auto version = reinterpret_cast<DllComponentAbiVersionFn>(::dlsym(handle, "DllComponentAbiVersion"));
    if (!lib.getClassObject || !lib.canUnloadNow || !lib.registerServer || !lib.unregisterServer || !version)
        return report(CO_E_ERRORINDLL, LoadError::EntryMissing, "Component library lacks an entry point: " + path);
    // A library built against another kComponentAbiVersion is refused before any of its entry
    // points is called.
    if (version() != kComponentAbiVersion)
        return report(CO_E_ERRORINDLL, LoadError::WrongVersion,
            "Component library " + path + " was built for interface version " + std::to_string(version())
                + ", this program needs " + std::to_string(kComponentAbiVersion));
    g_libraries[path] = lib;
    *out = lib;
    return S_OK;
}

// Finds the file in the running process that contains `address`, resolved like loadLibrary
// resolves paths. Returns empty when dladdr cannot tell.
std::string libraryPathOf(const void* address)
{
    Dl_info info {};
    if (::dladdr(address, &info) == 0 || !info.dli_fname) return {};
    char resolved[PATH_MAX];
    if (::realpath(info.dli_fname, resolved)) return resolved;
    return info.dli_fname;
}

} // namespace

namespace module {

// The first entry with a matching CLSID wins. Each request makes a new factory; the local ComPtr
// drops the creation reference on return, so the factory lives only while the reference from
// queryInterface is held, and dies at once when the interface is refused.
HRESULT getClassObject(
    std::span<const ClassEntry> classes, ModuleState& state, const Guid* clsid, const Guid* iid, void** out)
{
    if (!out || !clsid || !iid) return E_POINTER;
    *out = nullptr;
    for (const ClassEntry& entry : classes) {
        if (entry.desc->clsid != *clsid) continue;
        auto factory = makeObject<ClassFactory>(entry, state);
        return factory->queryInterface(*iid, out);
    }
    return CLASS_E_CLASSNOTAVAILABLE;
}

// `addressInLibrary` must lie inside the library being registered, so that InprocServer32 records
// that library's own resolved path. Every value is tried even after one fails, and any failure
// gives REGDB_E_WRITEREGDB.
HRESULT registerServer(std::span<const ClassEntry> classes, const void* addressInLibrary)
{
    const std::string path = libraryPathOf(addressInLibrary);
    if (path.empty()) return E_FAIL;
    bool ok = true;
    for (const ClassEntry& entry : classes) {
        const CoClassDesc& d = *entry.desc;
        const std::string key = clsidKey(d.clsid);
        const std::string progId(d.progId);
        ok &= setIfDifferent(Root::ClassesRoot, key, "", std::string(d.description));
        ok &= setIfDifferent(Root::ClassesRoot, key + "\\InprocServer32", "", path);
        ok &= setIfDifferent(Root::ClassesRoot, key + "\\InprocServer32", "ThreadingModel", "Apartment");
        ok &= setIfDifferent(Root::ClassesRoot, key + "\\ProgID", "", progId);
        // A null libid means the class names no type library, so the TypeLib and Version keys are
        // skipped.
        if (!d.libid.isNull()) {
            ok &= setIfDifferent(Root::ClassesRoot, key + "\\TypeLib", "", d.libid.toString());
            ok &= setIfDifferent(Root::ClassesRoot, key + "\\Version", "",
                std::to_string(d.versionMajor) + "." + std::to_string(d.versionMinor));
        }
        // The ProgID key points back to the class: its CLSID subkey is what clsidFromProgId reads.
        ok &= setIfDifferent(Root::ClassesRoot, progId, "", std::string(d.description));
        ok &= setIfDifferent(Root::ClassesRoot, progId + "\\CLSID", "", d.clsid.toString());
    }
    return ok ? S_OK : REGDB_E_WRITEREGDB;
}

// Keys already absent count as success. The first real failure returns at once, leaving the later
// classes registered.
HRESULT unregisterServer(std::span<const ClassEntry> classes)
{
    auto& store = registry::Store::user();
    for (const ClassEntry& entry : classes) {
        const Status a = store.deleteKey(Root::ClassesRoot, clsidKey(entry.desc->clsid));
        const Status b = store.deleteKey(Root::ClassesRoot, std::string(entry.desc->progId));
        if ((a != Status::Ok && a != Status::NotFound) || (b != Status::Ok && b != Status::NotFound))
            return REGDB_E_WRITEREGDB;
    }
    return S_OK;
}

} // namespace module

// Reads the default value of "<progId>\CLSID". A missing value and text that is not a GUID both
// give REGDB_E_CLASSNOTREG.
HRESULT clsidFromProgId(std::string_view progId, Guid* out)
{
    if (!out) return E_POINTER;
    if (progId.empty()) return CO_E_CLASSSTRING;
    std::string text;
    if (!readText(Root::ClassesRoot, std::string(progId) + "\\CLSID", "", &text)) return REGDB_E_CLASSNOTREG;
    if (!Guid::parse(text, out)) return REGDB_E_CLASSNOTREG;
    return S_OK;
}

// Takes this path: InprocServer32 path from the registry, then loadLibrary, then DllGetClassObject
// for IClassFactory, then an unaggregated instance asked for IDispatch. The factory is released
// when it goes out of scope. On success *why is reset to its default.
HRESULT createInstance(const Guid& clsid, ComPtr<IDispatch>* out, CreateError* why)
{
    if (!out) return E_POINTER;
    out->reset();
    auto report = [&](HRESULT h, LoadError e, std::string message) {
        if (why) *why = {h, e, std::move(message)};
        return h;
    };
    std::string path;
    if (!readText(Root::ClassesRoot, clsidKey(clsid) + "\\InprocServer32", "", &path) || path.empty())
        return report(REGDB_E_CLASSNOTREG, LoadError::NotRegistered, "Class not registered: " + clsid.toString());
    Library lib;
    // loadLibrary fills `why` itself, so its message is passed on unchanged.
    if (const HRESULT h = loadLibrary(path, &lib, why); failed(h)) return h;

    void* p = nullptr;
    HRESULT h = lib.getClassObject(&clsid, &IID_IClassFactory, &p);
    if (failed(h) || !p)
        return report(failed(h) ? h : CLASS_E_CLASSNOTAVAILABLE, LoadError::ClassNotAvailable,
            "The component library " + path + " does not offer class " + clsid.toString());
    auto factory = ComPtr<IClassFactory>::adopt(static_cast<IClassFactory*>(p));
    void* object = nullptr;
    h = factory->createInstance(nullptr, IID_IDispatch, &object);
    if (failed(h) || !object)
        return report(failed(h) ? h : E_FAIL, LoadError::CreateFailed,
            "Cannot create " + clsid.toString() + ": " + describeResult(h));
    *out = ComPtr<IDispatch>::adopt(static_cast<IDispatch*>(object));
    if (why) *why = {};
    return S_OK;
}

// Empty text goes the ProgID way, where clsidFromProgId answers CO_E_CLASSSTRING. Text starting
// with "{" must parse as a GUID.
HRESULT createInstance(std::string_view progIdOrClsid, ComPtr<IDispatch>* out, CreateError* why)
{
    Guid clsid;
    if (!progIdOrClsid.empty() && progIdOrClsid.front() == '{') {
        if (!Guid::parse(progIdOrClsid, &clsid)) {
            if (why)
                *why = {
                    CO_E_CLASSSTRING, LoadError::BadClassString, "Invalid class string: " + std::string(progIdOrClsid)};
            return CO_E_CLASSSTRING;
        }
    } else if (const HRESULT h = clsidFromProgId(progIdOrClsid, &clsid); failed(h)) {
        if (why)
            *why = {h, h == CO_E_CLASSSTRING ? LoadError::BadClassString : LoadError::NotRegistered,
                "Class not registered: " + std::string(progIdOrClsid)};
        if (out) out->reset();
        return h;
    }
    return createInstance(clsid, out, why);
}

HRESULT registerLibrary(const std::string& path, CreateError* why)
{
    Library lib;
    if (const HRESULT h = loadLibrary(path, &lib, why); failed(h)) return h;
    // A library already loaded is reused, so its DllRegisterServer runs without a fresh dlopen.
    const HRESULT h = lib.registerServer();
    if (failed(h) && why) {
        // The library writes its entries into the registry store: its last failure is the reason.
        const std::string store = registry::Store::user().lastError();
        *why = {h, LoadError::None,
            "The component library " + path
                + " could not be registered: " + (store.empty() ? describeResult(h) : store)};
    }
    return h;
}

HRESULT unregisterLibrary(const std::string& path, CreateError* why)
{
    Library lib;
    if (const HRESULT h = loadLibrary(path, &lib, why); failed(h)) return h;
    return lib.unregisterServer();
}

// Resolves the path as loadLibrary does, so any spelling finds the entry. Libraries this process
// has not loaded give E_INVALIDARG.
HRESULT libraryCanUnloadNow(const std::string& givenPath)
{
    char resolved[PATH_MAX];
    const std::string path = ::realpath(givenPath.c_str(), resolved) ? std::string(resolved) : givenPath;
    std::lock_guard lock(g_librariesMutex);
    const auto it = g_libraries.find(path);
    if (it == g_libraries.end()) return E_INVALIDARG;
    return it->second.canUnloadNow();
}

} // namespace automation
