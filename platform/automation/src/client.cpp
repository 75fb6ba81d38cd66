// The caller's side of late-bound calls.
#include "automation/client.h"

namespace automation {

namespace {
// Picks the text that what() reports: the callee's description when it gave one, otherwise the
// standard text for the result code.
std::string whatOf(const ErrorInfo& info)
{
    return info.description.empty() ? describeResult(info.code) : info.description;
}
} // namespace

AutomationError::AutomationError(ErrorInfo info)
    : std::runtime_error(whatOf(info))
    , m_info(std::move(info))
{
}

// Text for a user: "Error: ", then the description (or the code's standard text), a blank and the
// source. An empty source leaves a trailing blank.
std::string AutomationError::displayText() const
{
    return "Error: " + (m_info.description.empty() ? describeResult(m_info.code) : m_info.description) + " "
        + m_info.source;
}

// Text starting with "{" is taken as a CLSID and anything else as a ProgID. On failure the
// exception's source is the text asked for, and its description is the loader's message, or the
// code's standard text when the loader gave none.
Dispatch Dispatch::create(std::string_view progIdOrClsid)
{
    ComPtr<IDispatch> object;
    CreateError why;
    const HRESULT h = createInstance(progIdOrClsid, &object, &why);
    if (failed(h))
        throw AutomationError({h, why.message.empty() ? describeResult(h) : why.message, std::string(progIdOrClsid)});
    return Dispatch(std::move(object));
}

// Same as the text form, with the CLSID's text as the error source.
Dispatch Dispatch::create(const Guid& clsid)
{
    ComPtr<IDispatch> object;
    CreateError why;
    const HRESULT h = createInstance(clsid, &object, &why);
    if (failed(h)) throw AutomationError({h, why.message.empty() ? describeResult(h) : why.message, clsid.toString()});
    return Dispatch(std::move(object));
}

// Never throws. On failure a callee that filled ErrorInfo without a code gets the returned HRESULT
// as its code. On success `error` is left as it was.
HRESULT Dispatch::tryInvoke(DispId id, uint16_t kind, std::span<Variant> args, Variant* result, ErrorInfo* error)
{
    if (!m_object) {
        if (error) *error = {E_POINTER, "Object variable not set", ""};
        return E_POINTER;
    }
    // No extra reference for the call: when the caller lets go of the object from inside one of its
    // events, the object goes at once and raises nothing more.
    IDispatch* target = m_object.get();
    ErrorInfo info;
    const HRESULT h = target->invoke(id, kind, args, result, &info);
    if (failed(h) && error) {
        *error = info;
        if (error->code == S_OK) error->code = h;
    }
    return h;
}

namespace {
// Shared by call, get and put: turns any failed HRESULT into an AutomationError carrying the
// callee's description and source.
Variant invokeOrThrow(Dispatch& d, DispId id, uint16_t kind, std::span<Variant> args)
{
    Variant result;
    ErrorInfo info;
    const HRESULT h = d.tryInvoke(id, kind, args, &result, &info);
    if (failed(h)) {
        if (info.code == S_OK) info.code = h;
        throw AutomationError(std::move(info));
    }
    return result;
}
} // namespace

// Method and PropertyGet are passed together, as a late-bound caller does, so the member works
// whether the table lists it as a method or a property. The list is copied because the span must
// be writable; copies made with Variant::byRef still point at their targets.
Variant Dispatch::call(DispId id, std::initializer_list<Variant> args)
{
    std::vector<Variant> v(args);
    return invokeOrThrow(*this, id, kInvokeMethod | kInvokePropertyGet, v);
}

// The caller's own vector is passed, so anything the callee writes into an argument shows up in
// the caller's elements afterwards.
Variant Dispatch::call(DispId id, std::vector<Variant>& args)
{
    return invokeOrThrow(*this, id, kInvokeMethod | kInvokePropertyGet, args);
}

// `index` holds the property's index arguments; it is empty for a plain property.
Variant Dispatch::get(DispId id, std::initializer_list<Variant> index)
{
    std::vector<Variant> v(index);
    return invokeOrThrow(*this, id, kInvokePropertyGet, v);
}

void Dispatch::put(DispId id, const Variant& value)
{
    std::vector<Variant> v {value};
    invokeOrThrow(*this, id, kInvokePropertyPut, v);
}

// The name is resolved through getIDsOfNames on every call. An unknown name throws, with the name
// in the message.
Variant Dispatch::callByName(std::string_view name, std::initializer_list<Variant> args)
{
    if (!m_object) throw AutomationError({E_POINTER, "Object variable not set", ""});
    DispId id = DISPID_UNKNOWN;
    if (const HRESULT h = m_object->getIDsOfNames(name, &id); failed(h))
        throw AutomationError({h, "Object doesn't support this property or method: " + std::string(name), ""});
    return call(id, args);
}

} // namespace automation
