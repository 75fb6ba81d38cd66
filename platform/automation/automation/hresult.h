// Result codes, GUIDs and the identifiers every component and caller shares.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace automation {

using HRESULT = int32_t;
using DispId = int32_t;

// Turns a code written as an unsigned hex literal into the signed HRESULT; under C++20 the
// conversion wraps, so 0x80004001 becomes -2147467263 and every code with the top bit set is
// negative.
constexpr HRESULT hr(uint32_t code)
{
    return static_cast<HRESULT>(code);
}

inline constexpr HRESULT S_OK = 0;
// S_FALSE is a success to succeeded(), so a caller that must tell a "no" answer from S_OK has to
// compare against S_OK rather than test with succeeded().
inline constexpr HRESULT S_FALSE = 1;
inline constexpr HRESULT E_NOTIMPL = hr(0x80004001);
inline constexpr HRESULT E_NOINTERFACE = hr(0x80004002);
inline constexpr HRESULT E_POINTER = hr(0x80004003);
inline constexpr HRESULT E_ABORT = hr(0x80004004);
inline constexpr HRESULT E_FAIL = hr(0x80004005);
inline constexpr HRESULT E_UNEXPECTED = hr(0x8000FFFF);
inline constexpr HRESULT E_ACCESSDENIED = hr(0x80070005);
inline constexpr HRESULT E_OUTOFMEMORY = hr(0x8007000E);
inline constexpr HRESULT E_INVALIDARG = hr(0x80070057);
inline constexpr HRESULT DISP_E_UNKNOWNINTERFACE = hr(0x80020001);
inline constexpr HRESULT DISP_E_MEMBERNOTFOUND = hr(0x80020003);
inline constexpr HRESULT DISP_E_PARAMNOTFOUND = hr(0x80020004);
inline constexpr HRESULT DISP_E_TYPEMISMATCH = hr(0x80020005);
inline constexpr HRESULT DISP_E_UNKNOWNNAME = hr(0x80020006);
inline constexpr HRESULT DISP_E_NONAMEDARGS = hr(0x80020007);
inline constexpr HRESULT DISP_E_BADVARTYPE = hr(0x80020008);
inline constexpr HRESULT DISP_E_EXCEPTION = hr(0x80020009);
inline constexpr HRESULT DISP_E_OVERFLOW = hr(0x8002000A);
inline constexpr HRESULT DISP_E_BADINDEX = hr(0x8002000B);
inline constexpr HRESULT DISP_E_BADPARAMCOUNT = hr(0x8002000E);
inline constexpr HRESULT DISP_E_PARAMNOTOPTIONAL = hr(0x8002000F);
inline constexpr HRESULT CLASS_E_NOAGGREGATION = hr(0x80040110);
inline constexpr HRESULT CLASS_E_CLASSNOTAVAILABLE = hr(0x80040111);
inline constexpr HRESULT REGDB_E_CLASSNOTREG = hr(0x80040154);
inline constexpr HRESULT REGDB_E_READREGDB = hr(0x80040150);
inline constexpr HRESULT REGDB_E_WRITEREGDB = hr(0x80040151);
inline constexpr HRESULT CO_E_DLLNOTFOUND = hr(0x800401F8);
inline constexpr HRESULT CO_E_ERRORINDLL = hr(0x800401F9);
inline constexpr HRESULT CO_E_CLASSSTRING = hr(0x800401F3);
inline constexpr HRESULT CONNECT_E_NOCONNECTION = hr(0x80040200);
inline constexpr HRESULT CONNECT_E_CANNOTCONNECT = hr(0x80040202);
inline constexpr HRESULT CTL_E_SETNOTSUPPORTED = hr(0x800A017F); // 382: "Set not supported"
inline constexpr HRESULT CTL_E_GETNOTSUPPORTED = hr(0x800A018A); // 394: "Get not supported"
inline constexpr HRESULT CTL_E_INVALIDPROPERTYVALUE = hr(0x800A017C); // 380: "Invalid property value"

// Only the sign decides: S_OK and S_FALSE succeed, and every code built by hr() from a value with
// the top bit set fails.
constexpr bool succeeded(HRESULT h)
{
    return h >= 0;
}
constexpr bool failed(HRESULT h)
{
    return h < 0;
}

/// A 128-bit class, interface or library identifier.
struct Guid {
    uint32_t data1 = 0;
    uint16_t data2 = 0;
    uint16_t data3 = 0;
    // Fields follow the text groups: data1 the first 8 hex digits, data2 and data3 the next two
    // groups, data4 the two bytes of the fourth group followed by the six of the last.
    std::array<uint8_t, 8> data4 {};

    constexpr bool operator==(const Guid&) const = default;
    constexpr bool isNull() const { return *this == Guid {}; }

    /// Parses "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}" (braces optional, any case).
    /// Returns false on anything else; usable in constant expressions.
    static constexpr bool parse(std::string_view text, Guid* out);
    /// The braced upper-case form, as the registry stores it.
    std::string toString() const;
};

namespace detail {
// Returns -1 for any character that is not a hex digit; hexValue treats a negative result as
// failure.
constexpr int hexDigit(char c)
{
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}
// Folds digits left to right, four bits each, so "00FF" gives 255; an empty string succeeds with
// 0, and more than 16 digits would shift the leading ones out, though parse never passes more than
// 12.
constexpr bool hexValue(std::string_view s, uint64_t* out)
{
    uint64_t v = 0;
    for (char c : s) {
        const int d = hexDigit(c);
        if (d < 0) return false;
        v = (v << 4) | static_cast<uint64_t>(d);
    }
    *out = v;
    return true;
}
} // namespace detail

constexpr bool Guid::parse(std::string_view t, Guid* out)
{
    // Only a 38-character text may carry braces, and then both must be there; after stripping, the
    // same 36-character checks apply as to an unbraced text.
    if (t.size() == 38) {
        if (t.front() != '{' || t.back() != '}') return false;
        t = t.substr(1, 36);
    }
    if (t.size() != 36 || t[8] != '-' || t[13] != '-' || t[18] != '-' || t[23] != '-') return false;
    uint64_t a = 0, b = 0, c = 0, d = 0, e = 0;
    if (!detail::hexValue(t.substr(0, 8), &a) || !detail::hexValue(t.substr(9, 4), &b)
        || !detail::hexValue(t.substr(14, 4), &c) || !detail::hexValue(t.substr(19, 4), &d)
        || !detail::hexValue(t.substr(24, 12), &e))
        return false;
    // The result is built in a local and stored only once every group has parsed, so on failure
    // *out keeps its old value.
    Guid g;
    g.data1 = static_cast<uint32_t>(a);
    g.data2 = static_cast<uint16_t>(b);
    g.data3 = static_cast<uint16_t>(c);
    // The fourth group's 16 bits are split high byte first, so "1234" gives data4[0] = 0x12 and
    // data4[1] = 0x34.
    g.data4[0] = static_cast<uint8_t>(d >> 8);
    g.data4[1] = static_cast<uint8_t>(d);
    // Shifts of 40, 32, ..., 0 take the 48-bit last group from its most significant byte down, so
    // "0A0B0C0D0E0F" fills data4[2..7] with 0x0A through 0x0F.
    for (int i = 0; i < 6; ++i)
        g.data4[2 + i] = static_cast<uint8_t>(e >> (40 - 8 * i));
    *out = g;
    return true;
}

/// A GUID from a literal; a malformed literal fails to compile when used in a constant expression.
consteval Guid guid(std::string_view text)
{
    Guid g;
    // Throwing inside a consteval function makes the call not a constant expression, which the
    // compiler reports as an error at the call site.
    if (!Guid::parse(text, &g)) throw "malformed GUID literal";
    return g;
}

/// The standard member identifiers.
inline constexpr DispId DISPID_VALUE = 0;
inline constexpr DispId DISPID_UNKNOWN = -1;
inline constexpr DispId DISPID_PROPERTYPUT = -3;
// Tessaro's Refresh and AboutBox rows use these two identifiers with kStock.
inline constexpr DispId DISPID_REFRESH = -550;
inline constexpr DispId DISPID_ABOUTBOX = -552;
inline constexpr DispId DISPID_PICTURE = -523;
inline constexpr DispId DISPID_BACKCOLOR = -501;
inline constexpr DispId DISPID_FORECOLOR = -513;
inline constexpr DispId DISPID_ENABLED = -514;
inline constexpr DispId DISPID_HWND = -515;
inline constexpr DispId DISPID_BORDERSTYLE = -504;
inline constexpr DispId DISPID_APPEARANCE = -520;
inline constexpr DispId DISPID_FONT = -512;

/// Text for an HRESULT ("Type mismatch", "Overflow", ...), in the words callers show.
std::string describeResult(HRESULT h);

} // namespace automation
