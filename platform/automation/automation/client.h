// The caller's side of late-bound calls: a handle that calls by DISPID and turns failures into
// errors the program can show.
#pragma once

#include "automation/component.h"
#include "automation/dispatch.h"

#include <initializer_list>
#include <stdexcept>
#include <string>
#include <vector>

namespace automation {

/// A failed late-bound call.
class AutomationError : public std::runtime_error {
public:
    explicit AutomationError(ErrorInfo info);
    const ErrorInfo& info() const { return m_info; }
    HRESULT code() const { return m_info.code; }
    /// "Error: " + description + " " + source, as the program shows it.
    std::string displayText() const;

private:
    ErrorInfo m_info;
};

/// A late-bound reference to an object. Calls throw AutomationError on failure; the try* forms
/// return the HRESULT and fill an ErrorInfo instead.
class Dispatch {
public:
    Dispatch() = default;
    explicit Dispatch(ComPtr<IDispatch> object)
        : m_object(std::move(object))
    {
    }

    /// Creates by ProgID or CLSID text; throws AutomationError when that fails.
    static Dispatch create(std::string_view progIdOrClsid);
    static Dispatch create(const Guid& clsid);

    IDispatch* get() const { return m_object.get(); }
    const ComPtr<IDispatch>& object() const { return m_object; }
    explicit operator bool() const { return bool(m_object); }
    void reset() { m_object.reset(); }

    Variant call(DispId id, std::initializer_list<Variant> args = {});
    Variant call(DispId id, std::vector<Variant>& args);
    Variant get(DispId id, std::initializer_list<Variant> index = {});
    void put(DispId id, const Variant& value);
    Variant callByName(std::string_view name, std::initializer_list<Variant> args = {});

    HRESULT tryInvoke(DispId id, uint16_t kind, std::span<Variant> args, Variant* result, ErrorInfo* error = nullptr);

private:
    ComPtr<IDispatch> m_object;
};

} // namespace automation
