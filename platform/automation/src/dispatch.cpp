// Dispatch by DISPID from an interface table, and per-thread error information.
#include "automation/dispatch.h"

#include <exception>
#include <new>

namespace automation {

namespace {
// Per-thread error slot. The flag records whether a member has set an error since the last take or
// clear.
thread_local ErrorInfo t_error;
thread_local bool t_hasError = false;
} // namespace

void setErrorInfo(const ErrorInfo& info)
{
    t_error = info;
    t_hasError = true;
}

// Hands the pending error to the caller and leaves the slot empty. With nothing pending it returns
// a default ErrorInfo, so callers detect "none" by its empty description and source.
ErrorInfo takeErrorInfo()
{
    ErrorInfo e = t_hasError ? std::move(t_error) : ErrorInfo {};
    t_error = {};
    t_hasError = false;
    return e;
}

void clearErrorInfo()
{
    t_error = {};
    t_hasError = false;
}

DispatchObject::DispatchObject(const InterfaceDesc& iface, std::string source)
    : m_interface(iface)
    , m_types(TypeInfo::of(iface))
    , m_source(std::move(source))
{
}

// The object's own IID, IUnknown and IDispatch all give the same IDispatch pointer, with one
// addRef. Any other IID goes to queryExtra, which must add its own reference. On every failure
// *out is left null.
HRESULT DispatchObject::queryInterface(const Guid& iid, void** out)
{
    if (!out) return E_POINTER;
    *out = nullptr;
    if (iid == IID_IUnknown || iid == IID_IDispatch || iid == m_interface.iid) {
        addRef();
        *out = static_cast<IDispatch*>(this);
        return S_OK;
    }
    if (void* extra = queryExtra(iid)) {
        *out = extra;
        return S_OK;
    }
    return E_NOINTERFACE;
}

void* DispatchObject::queryExtra(const Guid&)
{
    return nullptr;
}

// Lookup is case-insensitive and returns the first listed member with that name, whatever its
// kind. A property's get and put entries share one DISPID, so either gives the same id.
HRESULT DispatchObject::getIDsOfNames(std::string_view name, DispId* id)
{
    if (!id) return E_POINTER;
    const MemberInfo* m = m_types.findName(name);
    if (!m) {
        *id = DISPID_UNKNOWN;
        return DISP_E_UNKNOWNNAME;
    }
    *id = m->desc->id;
    return S_OK;
}

// Records the error with this object's source and passes the code through, so a member can write
// return fail(...).
HRESULT DispatchObject::fail(HRESULT code, std::string description)
{
    setErrorInfo({code, std::move(description), m_source});
    return code;
}

HRESULT DispatchObject::notImplemented(const MemberInfo& member)
{
    return fail(E_NOTIMPL, std::string(member.desc->name) + " is not available in this version");
}

HRESULT DispatchObject::invoke(
    DispId id, uint16_t kind, std::span<Variant> args, Variant* result, ErrorInfo* error, unsigned* argError)
{
    // Everything needed after the member ran is copied to locals first: a member may release the
    // last reference to this object (from inside an event handler, say).
    const std::string source = m_source;
    // An error set during the call keeps its description and source. Only the empty fields are
    // filled: from the given description, else describeResult(h), else the copied source. The code
    // is always forced to h. takeErrorInfo emptied the slot, so the merged info is set again for
    // later readers.
    auto finish = [&](HRESULT h, std::string description) {
        if (succeeded(h)) return h;
        ErrorInfo info = takeErrorInfo();
        if (info.description.empty())
            info.description = description.empty() ? describeResult(h) : std::move(description);
        if (info.source.empty()) info.source = source;
        info.code = h;
        if (error) *error = info;
        setErrorInfo(info);
        return h;
    };
    // Clears the slot so that finish cannot pick up an error left by an earlier call on this
    // thread.
    clearErrorInfo();

    const MemberInfo* member = nullptr;
    uint16_t chosen = 0;
    // A put bit overrides everything else. Otherwise a method is tried before a property get, and
    // the get is tried only if no method with this id exists.
    if (kind & kInvokePropertyPut) {
        member = m_types.find(id, kPropPut);
        chosen = kInvokePropertyPut;
    } else {
        if ((kind & kInvokeMethod) && (member = m_types.find(id, kMethod)))
            chosen = kInvokeMethod;
        else if ((kind & kInvokePropertyGet) && (member = m_types.find(id, kPropGet)))
            chosen = kInvokePropertyGet;
    }
    if (!member) return finish(DISP_E_MEMBERNOTFOUND, {});

    const bool put = chosen == kInvokePropertyPut;
    // For a put, the value is one extra trailing argument. Example: a put with one index parameter
    // has declared = 2, and required = 2 if the index is required.
    const size_t declared = member->params.size() + (put ? 1 : 0);
    const size_t required = static_cast<size_t>(member->requiredCount()) + (put ? 1 : 0);
    if (args.size() < required || args.size() > declared) return finish(DISP_E_BADPARAMCOUNT, {});

    std::vector<Variant> converted(declared);
    for (size_t i = 0; i < declared; ++i) {
        const bool isValue = put && i + 1 == declared;
        const VarType type = isValue ? member->result : member->params[i].type;
        // The value of a put is the caller's last argument, whatever index arguments precede it.
        const size_t from = isValue ? args.size() - 1 : i;
        // For a put, the last caller argument is the value, so index slots must lie below
        // args.size() - 1. Example: args [idx, val] gives slot 0 from args[0] and slot 1 (the
        // value) from args[1]. A put always has at least one argument here, so args.size() - 1
        // cannot wrap.
        const bool present = isValue || (i < args.size() - (put ? 1 : 0) && !args[from].isMissing());
        if (!present) {
            const ParamInfo& p = member->params[i];
            converted[i] = p.defaultValue.isEmpty() ? Variant::missing() : p.defaultValue;
            continue;
        }
        const HRESULT h = args[from].changeType(type, &converted[i]);
        if (failed(h)) {
            // Reports the caller's argument index, so a failing put value points at the last
            // argument.
            if (argError) *argError = static_cast<unsigned>(from);
            return finish(h, {});
        }
    }

    Variant value;
    CallArgs callArgs(*member, converted);
    HRESULT h = S_OK;
    // `member` stays valid after a self-release because it points into the TypeInfo cache.
    // ComError and std::exception record a description using the local source. bad_alloc and
    // unknown exceptions record nothing, so finish falls back to describeResult.
    try {
        h = invokeMember(*member, chosen, callArgs, value);
    } catch (const ComError& e) {
        setErrorInfo({e.code, e.description, source});
        h = e.code;
    } catch (const std::bad_alloc&) {
        h = E_OUTOFMEMORY;
    } catch (const std::exception& e) {
        setErrorInfo({E_FAIL, e.what(), source});
        h = E_FAIL;
    } catch (...) {
        h = E_UNEXPECTED;
    }
    if (failed(h)) return finish(h, {});

    // By-reference results go back to the caller's variables, in the caller's types.
    for (size_t i = 0; i < member->params.size() && i < args.size(); ++i)
        if (member->params[i].byRef && args[i].isByRef()) {
            // The loop stops at the shorter of params and args, so a put's trailing value is never
            // written back.
            const HRESULT wb = args[i].assign(converted[i]);
            if (failed(wb)) {
                if (argError) *argError = static_cast<unsigned>(i);
                return finish(wb, {});
            }
        }
    if (result && !put) {
        // An Empty or Variant result type passes the value through unchanged. If conversion to the
        // declared type fails, the member's value is returned as it was produced.
        if (member->result != VarType::Empty && member->result != VarType::Variant && !value.isEmpty()) {
            Variant typed;
            if (succeeded(value.changeType(member->result, &typed))) value = std::move(typed);
        }
        *result = std::move(value);
    }
    // Returns the member's own success code, which need not be S_OK.
    return h;
}

} // namespace automation
