// Late-bound calls by DISPID: the IDispatch interface, error information, and the base class that
// implements dispatch for a component from its type table.
#pragma once

#include "automation/typeinfo.h"
#include "automation/unknown.h"
#include "automation/variant.h"

#include <span>
#include <string>

namespace automation {

/// What a failing call leaves for its caller.
struct ErrorInfo {
    HRESULT code = S_OK;
    std::string description;
    std::string source;
};

/// Error information of the last failing call on this thread (SetErrorInfo / GetErrorInfo).
void setErrorInfo(const ErrorInfo& info);
/// Takes the pending error information and clears it.
ErrorInfo takeErrorInfo();
void clearErrorInfo();

/// The late-bound interface every component object offers.
/// Arguments are given in their natural order (first argument first).
class IDispatch : public IUnknown {
public:
    virtual HRESULT getIDsOfNames(std::string_view name, DispId* id) = 0;
    /// Calls a member. `args` may hold by-reference Variants, which the member writes through.
    /// On failure `error` (when given) receives the description and source; `argError` the index of
    /// the argument that failed to convert.
    virtual HRESULT invoke(DispId id, uint16_t kind, std::span<Variant> args, Variant* result,
        ErrorInfo* error = nullptr, unsigned* argError = nullptr)
        = 0;
    /// The type table this object is described by (null when it has none).
    virtual const InterfaceDesc* typeInfo() = 0;
};

/// Arguments of one call, already converted to the declared types. A member handler reads them by
/// index and writes by-reference results with setOut().
class CallArgs {
public:
    CallArgs(const MemberInfo& member, std::span<Variant> converted)
        : m_member(member)
        , m_args(converted)
    {
    }

    size_t size() const { return m_args.size(); }
    const MemberInfo& member() const { return m_member; }
    const Variant& operator[](size_t i) const { return m_args[i]; }

    int32_t i4(size_t i) const { return m_args[i].toInt32(); }
    int16_t i2(size_t i) const { return m_args[i].toInt16(); }
    uint32_t ui4(size_t i) const { return m_args[i].toUInt32(); }
    float r4(size_t i) const { return m_args[i].toFloat(); }
    double r8(size_t i) const { return m_args[i].toDouble(); }
    bool boolean(size_t i) const { return m_args[i].toBool(); }
    std::string text(size_t i) const { return m_args[i].toString(); }
    QString qtext(size_t i) const { return m_args[i].toQString(); }
    ComPtr<IDispatch> object(size_t i) const { return m_args[i].toObject(); }
    bool isMissing(size_t i) const { return i >= m_args.size() || m_args[i].isMissing(); }
    /// Sets a by-reference argument's result; converted back to the caller's type after the call.
    void setOut(size_t i, const Variant& v) { m_args[i] = v; }

private:
    const MemberInfo& m_member;
    std::span<Variant> m_args;
};

/// Thrown inside a member handler to fail the call with a code and a description.
struct ComError {
    HRESULT code;
    std::string description;
};

/// Base of every dispatchable object: IUnknown, IDispatch driven by its interface table, argument
/// count and type checks, conversion of by-reference results, and the rule that no exception leaves
/// a call (an escaping exception becomes a failing HRESULT with error information).
class DispatchObject : public RefCounted<IDispatch> {
public:
    HRESULT queryInterface(const Guid& iid, void** out) override;
    HRESULT getIDsOfNames(std::string_view name, DispId* id) override;
    HRESULT invoke(DispId id, uint16_t kind, std::span<Variant> args, Variant* result, ErrorInfo* error = nullptr,
        unsigned* argError = nullptr) override;
    const InterfaceDesc* typeInfo() override { return &m_interface; }

protected:
    /// `source` names the component in error information ("MirovexLib.Mirovex").
    DispatchObject(const InterfaceDesc& iface, std::string source);

    /// Runs one member. `kind` is the single kind chosen (method, get or put); for a put the new
    /// value is the last argument. `result` starts empty and is converted to the declared type
    /// afterwards. Return a failing HRESULT (with setErrorInfo or by throwing ComError) to fail.
    /// Members not built answer E_NOTIMPL through notImplemented().
    virtual HRESULT invokeMember(const MemberInfo& member, uint16_t kind, CallArgs& args, Variant& result) = 0;

    /// Extra interfaces beyond IUnknown, IDispatch and the table's own IID; null when none.
    virtual void* queryExtra(const Guid& iid);

    /// Fails a call with a description; returns `code` so handlers can `return fail(...)`.
    HRESULT fail(HRESULT code, std::string description);
    HRESULT notImplemented(const MemberInfo& member);

    const std::string& source() const { return m_source; }
    const TypeInfo& types() const { return m_types; }

private:
    const InterfaceDesc& m_interface;
    const TypeInfo& m_types;
    std::string m_source;
};

} // namespace automation
