// The automation Variant: the one value type that crosses every late-bound call.
#pragma once

#include "automation/unknown.h"

#include <QString>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace automation {

class IDispatch;

/// Variant types, numbered as automation numbers them.
enum class VarType : uint16_t {
    Empty = 0,
    Null = 1,
    I2 = 2,
    I4 = 3,
    R4 = 4,
    R8 = 5,
    Bstr = 8,
    Dispatch = 9,
    Error = 10,
    Bool = 11,
    Variant = 12, ///< in type descriptions: any type, passed unchanged
    Unknown = 13,
    UI1 = 17,
    UI4 = 19,
    Bytes = 0x2011, ///< a one-dimensional array of bytes (SAFEARRAY of UI1)
};

/// VARIANT_BOOL values.
inline constexpr int16_t VARIANT_TRUE = -1;
inline constexpr int16_t VARIANT_FALSE = 0;

/// One value: empty, null, a 16/32-bit integer, an unsigned 32-bit integer, a byte, a single, a
/// double, a Boolean (-1/0), a UTF-8 string, a byte array, an object, an error code, or a
/// reference to another Variant (the by-reference form: reads and writes go to the target).
///
/// Coercions follow automation and VB: doubles to integers round half to even, out-of-range
/// values give DISP_E_OVERFLOW, text that is not a number gives DISP_E_TYPEMISMATCH, numbers are
/// parsed and printed in the C locale, Booleans read "True"/"False" or any number (non-zero is
/// true) and print as "True"/"False".
class Variant {
public:
    Variant() = default;
    Variant(int16_t v)
        : m_type(VarType::I2)
    {
        m_num.i2 = v;
    }
    Variant(int32_t v)
        : m_type(VarType::I4)
    {
        m_num.i4 = v;
    }
    Variant(uint32_t v)
        : m_type(VarType::UI4)
    {
        m_num.ui4 = v;
    }
    Variant(uint8_t v)
        : m_type(VarType::UI1)
    {
        m_num.ui1 = v;
    }
    Variant(float v)
        : m_type(VarType::R4)
    {
        m_num.r4 = v;
    }
    Variant(double v)
        : m_type(VarType::R8)
    {
        m_num.r8 = v;
    }
    Variant(bool v)
        : m_type(VarType::Bool)
    {
        m_num.b = v ? VARIANT_TRUE : VARIANT_FALSE;
    }
    Variant(const char* s)
        : m_type(VarType::Bstr)
        , m_str(s ? s : "")
    {
    }
    Variant(std::string s)
        : m_type(VarType::Bstr)
        , m_str(std::move(s))
    {
    }
    Variant(std::string_view s)
        : m_type(VarType::Bstr)
        , m_str(s)
    {
    }
    Variant(const QString& s)
        : m_type(VarType::Bstr)
        , m_str(s.toStdString())
    {
    }
    Variant(std::vector<uint8_t> bytes)
        : m_type(VarType::Bytes)
        , m_bytes(std::move(bytes))
    {
    }
    Variant(ComPtr<IDispatch> object);
    Variant(IDispatch* object); ///< adds a reference

    static Variant null()
    {
        Variant v;
        v.m_type = VarType::Null;
        return v;
    }
    /// VT_ERROR with DISP_E_PARAMNOTFOUND: an optional argument left out.
    static Variant missing() { return error(DISP_E_PARAMNOTFOUND); }
    static Variant error(HRESULT code)
    {
        Variant v;
        v.m_type = VarType::Error;
        v.m_num.i4 = code;
        return v;
    }
    /// A by-reference Variant: the callee reads and writes `target`. The target must outlive the call.
    static Variant byRef(Variant& target);

    VarType type() const { return deref().m_type; }
    bool isByRef() const { return m_ref != nullptr; }
    bool isEmpty() const { return type() == VarType::Empty; }
    bool isMissing() const { return type() == VarType::Error && deref().m_num.i4 == DISP_E_PARAMNOTFOUND; }
    /// The Variant a by-reference form points at; itself otherwise.
    const Variant& deref() const { return m_ref ? *m_ref : *this; }
    Variant& deref() { return m_ref ? *m_ref : *this; }

    /// Writes through a by-reference form, converted to the target's type when it has one;
    /// a plain Variant is simply replaced.
    HRESULT assign(const Variant& value);

    /// Converts to another type; `out` is untouched on failure.
    HRESULT changeType(VarType to, Variant* out) const;

    // Coercing readers. On failure they return a neutral value and set *result when given.
    int32_t toInt32(HRESULT* result = nullptr) const;
    int16_t toInt16(HRESULT* result = nullptr) const;
    uint32_t toUInt32(HRESULT* result = nullptr) const;
    uint8_t toByte(HRESULT* result = nullptr) const;
    float toFloat(HRESULT* result = nullptr) const;
    double toDouble(HRESULT* result = nullptr) const;
    bool toBool(HRESULT* result = nullptr) const;
    std::string toString(HRESULT* result = nullptr) const;
    QString toQString(HRESULT* result = nullptr) const { return QString::fromStdString(toString(result)); }
    std::vector<uint8_t> toBytes(HRESULT* result = nullptr) const;
    ComPtr<IDispatch> toObject(HRESULT* result = nullptr) const;
    HRESULT errorCode() const { return deref().m_type == VarType::Error ? deref().m_num.i4 : S_OK; }

    /// Direct access to the byte array (empty unless type() is Bytes).
    const std::vector<uint8_t>& bytes() const { return deref().m_bytes; }

    /// Same type and value (objects by identity).
    bool operator==(const Variant& other) const;

private:
    VarType m_type = VarType::Empty;
    union Num {
        int16_t i2;
        int32_t i4;
        uint32_t ui4;
        uint8_t ui1;
        float r4;
        double r8;
        int16_t b;
    } m_num {};
    std::string m_str;
    std::vector<uint8_t> m_bytes;
    ComPtr<IUnknown> m_obj;
    Variant* m_ref = nullptr;
};

/// VB's rules, shared by Variant and by the program's own conversions.
namespace vb {
/// Rounds half to even (2.5 -> 2, 3.5 -> 4, -2.5 -> -2) into [lo, hi]; false when out of range or NaN.
bool roundToInteger(double v, double lo, double hi, int64_t* out);
/// Parses a number the way automation coerces text: blanks around it, sign, digits, ".", exponent,
/// "&H" hex and "&O" octal; false on anything else or on empty text.
bool parseNumber(std::string_view text, double* out);
/// CStr of a Double: up to 15 significant digits, "." as separator, "E+nn" beyond the fixed range.
std::string formatDouble(double v);
/// CStr of a Single: up to 7 significant digits.
std::string formatFloat(float v);
} // namespace vb

} // namespace automation
