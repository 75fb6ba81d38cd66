// Variant values and the coercions that automation and VB apply to them.
#include "automation/variant.h"
#include "automation/dispatch.h"

#include <cfloat>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>

namespace automation {

namespace vb {

// Writes the rounded value only when it lies within [lo, hi]: with the I2 bounds, 32767.4 gives
// 32767 but 32767.5 rounds to 32768 and is refused. NaN is refused first, and an infinity fails
// the range test.
bool roundToInteger(double v, double lo, double hi, int64_t* out)
{
    if (std::isnan(v)) return false;
    const double r = std::nearbyint(v); // the default rounding mode rounds half to even
    if (r < lo || r > hi) return false;
    *out = static_cast<int64_t>(r);
    return true;
}

namespace {
bool isBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

std::string_view trimBlanks(std::string_view s)
{
    while (!s.empty() && isBlank(s.front()))
        s.remove_prefix(1);
    while (!s.empty() && isBlank(s.back()))
        s.remove_suffix(1);
    return s;
}

// Accepts only an unsigned body of 1 to 16 digits that from_chars consumes whole, so a sign or a
// stray character fails. The 16-bit fold is for hex alone (&O177777 stays 65535). Any radix folds
// 0x80000000 to 0xFFFFFFFF into negatives, and larger values stay positive.
bool parseRadix(std::string_view digits, int radix, double* out)
{
    if (digits.empty() || digits.size() > 16) return false;
    uint64_t v = 0;
    const auto res = std::from_chars(digits.data(), digits.data() + digits.size(), v, radix);
    if (res.ec != std::errc() || res.ptr != digits.data() + digits.size()) return false;
    // &H literals are 16- or 32-bit two's complement, as in VB ("&HFFFF" is -1 as an Integer, but
    // &HFFFFFFFF is -1 as a Long); text up to 4 hex digits reads as 16-bit.
    if (radix == 16 && digits.size() <= 4 && v > 0x7FFF)
        v = v - 0x10000;
    else if (v > 0x7FFFFFFF && v <= 0xFFFFFFFF)
        v = v - 0x100000000ULL;
    *out = static_cast<double>(static_cast<int64_t>(v));
    return true;
}
} // namespace

// Surrounding blanks are trimmed, and &H and &O go to parseRadix. Otherwise one optional sign,
// possibly followed by blanks, precedes a decimal number: " - 1.5e3 " gives -1500, while "&H"
// alone, "1,000", "1.5x" and 1e400 (beyond double range) return false with out untouched.
bool parseNumber(std::string_view text, double* out)
{
    std::string_view s = trimBlanks(text);
    if (s.empty()) return false;
    if (s.size() > 2 && s[0] == '&') {
        if (s[1] == 'H' || s[1] == 'h') return parseRadix(s.substr(2), 16, out);
        if (s[1] == 'O' || s[1] == 'o') return parseRadix(s.substr(2), 8, out);
        return false;
    }
    bool negative = false;
    if (s.front() == '+' || s.front() == '-') {
        negative = s.front() == '-';
        s.remove_prefix(1);
        s = trimBlanks(s);
    }
    // A leading digit or point is required, which rules out from_chars' own "inf" and "nan"
    // spellings and a second sign.
    if (s.empty() || !(std::isdigit(static_cast<unsigned char>(s.front())) || s.front() == '.')) return false;
    double v = 0;
    const auto res = std::from_chars(s.data(), s.data() + s.size(), v, std::chars_format::general);
    if (res.ec == std::errc::result_out_of_range) return false;
    if (res.ec != std::errc() || res.ptr != s.data() + s.size()) return false;
    *out = negative ? -v : v;
    return true;
}

// %G with 15 significant digits drops trailing zeros and switches to an exponent for extreme
// magnitudes: 0.1 gives "0.1", 1e20 gives "1E+20". Negative zero equals 0 and so prints "0".
std::string formatDouble(double v)
{
    if (std::isnan(v)) return "NaN";
    if (std::isinf(v)) return v < 0 ? "-Infinity" : "Infinity";
    if (v == 0) return "0";
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.15G", v);
    return buf;
}

// Seven significant digits hide the widening to double: 0.1f prints "0.1", not 0.100000001.
std::string formatFloat(float v)
{
    if (std::isnan(v)) return "NaN";
    if (std::isinf(v)) return v < 0 ? "-Infinity" : "Infinity";
    if (v == 0) return "0";
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.7G", static_cast<double>(v));
    return buf;
}

} // namespace vb

Variant::Variant(ComPtr<IDispatch> object)
    : m_type(VarType::Dispatch)
    , m_obj(std::move(object))
{
}

Variant::Variant(IDispatch* object)
    : m_type(VarType::Dispatch)
    , m_obj(object)
{
}

// m_ref points at target.deref() rather than at target, so a reference to a reference aims at the
// same storage. Being a raw pointer, it must not outlive that storage.
Variant Variant::byRef(Variant& target)
{
    Variant v;
    v.m_ref = &target.deref();
    return v;
}

// Through a reference, a target typed Empty, Null or Error takes the value as it is. Any other
// target keeps its type and gets the value coerced by changeType, and on failure it is left
// unchanged: a target holding I2 5 that is assigned the text "40000" returns DISP_E_OVERFLOW and
// still holds 5.
HRESULT Variant::assign(const Variant& value)
{
    if (!m_ref) {
        *this = value.deref();
        return S_OK;
    }
    Variant& target = *m_ref;
    const VarType t = target.m_type;
    if (t == VarType::Empty || t == VarType::Null || t == VarType::Error) {
        target = value.deref();
        return S_OK;
    }
    Variant converted;
    const HRESULT h = value.changeType(t, &converted);
    if (failed(h)) return h;
    target = std::move(converted);
    return S_OK;
}

namespace {

bool isTrueText(std::string_view s)
{
    return s.size() == 4 && strncasecmp(s.data(), "true", 4) == 0;
}
bool isFalseText(std::string_view s)
{
    return s.size() == 5 && strncasecmp(s.data(), "false", 5) == 0;
}

} // namespace

// The result is built in r and moved into out only at the end, so out is untouched on every
// failure. A target of Variant or of the source's own type copies the referent unchanged, and
// unlisted targets give DISP_E_BADVARTYPE.
HRESULT Variant::changeType(VarType to, Variant* out) const
{
    const Variant& s = deref();
    if (to == VarType::Variant || to == s.m_type) {
        *out = s;
        return S_OK;
    }

    // The source as a double, for every numeric target.
    auto number = [&](double* d) -> HRESULT {
        switch (s.m_type) {
        case VarType::Empty:
            *d = 0;
            return S_OK;
        case VarType::I2:
            *d = s.m_num.i2;
            return S_OK;
        case VarType::I4:
            *d = s.m_num.i4;
            return S_OK;
        case VarType::UI4:
            *d = s.m_num.ui4;
            return S_OK;
        case VarType::UI1:
            *d = s.m_num.ui1;
            return S_OK;
        case VarType::R4:
            *d = s.m_num.r4;
            return S_OK;
        case VarType::R8:
            *d = s.m_num.r8;
            return S_OK;
        case VarType::Bool:
            *d = s.m_num.b ? -1 : 0;
            return S_OK;
        case VarType::Bstr: {
            return vb::parseNumber(s.m_str, d) ? S_OK : DISP_E_TYPEMISMATCH;
        }
        default:
            return DISP_E_TYPEMISMATCH;
        }
    };

    Variant r;
    switch (to) {
    case VarType::Empty:
        if (s.m_type != VarType::Empty) return DISP_E_TYPEMISMATCH;
        break;
    case VarType::Null:
        return DISP_E_TYPEMISMATCH;
    case VarType::I2:
    case VarType::I4:
    case VarType::UI4:
    case VarType::UI1: {
        double d = 0;
        if (const HRESULT h = number(&d); failed(h)) return h;
        // Out-of-range values fail with DISP_E_OVERFLOW instead of wrapping, which also makes the
        // narrowing casts below exact: "-1" to UI4 fails, and 255.5 to UI1 rounds to 256 and
        // fails.
        double lo = 0, hi = 0;
        switch (to) {
        case VarType::I2:
            lo = -32768;
            hi = 32767;
            break;
        case VarType::I4:
            lo = -2147483648.0;
            hi = 2147483647.0;
            break;
        case VarType::UI4:
            lo = 0;
            hi = 4294967295.0;
            break;
        default:
            lo = 0;
            hi = 255;
            break;
        }
        int64_t n = 0;
        if (!vb::roundToInteger(d, lo, hi, &n)) return DISP_E_OVERFLOW;
        if (to == VarType::I2)
            r = Variant(static_cast<int16_t>(n));
        else if (to == VarType::I4)
            r = Variant(static_cast<int32_t>(n));
        else if (to == VarType::UI4)
            r = Variant(static_cast<uint32_t>(n));
        else
            r = Variant(static_cast<uint8_t>(n));
        break;
    }
    case VarType::R4: {
        double d = 0;
        if (const HRESULT h = number(&d); failed(h)) return h;
        // Only finite values beyond the float range overflow; an infinity or NaN passes through
        // unchanged.
        if (std::isfinite(d) && std::fabs(d) > FLT_MAX) return DISP_E_OVERFLOW;
        r = Variant(static_cast<float>(d));
        break;
    }
    case VarType::R8: {
        double d = 0;
        if (const HRESULT h = number(&d); failed(h)) return h;
        r = Variant(d);
        break;
    }
    case VarType::Bool: {
        // Text "True" or "false" in any letter case, padded only with spaces, maps directly. Other
        // text must parse as a number, nonzero meaning True, so "2" gives True and "yes" is a
        // mismatch.
        if (s.m_type == VarType::Bstr) {
            std::string_view t = s.m_str;
            while (!t.empty() && t.front() == ' ')
                t.remove_prefix(1);
            while (!t.empty() && t.back() == ' ')
                t.remove_suffix(1);
            if (isTrueText(t)) {
                r = Variant(true);
                break;
            }
            if (isFalseText(t)) {
                r = Variant(false);
                break;
            }
        }
        double d = 0;
        if (const HRESULT h = number(&d); failed(h)) return h;
        r = Variant(d != 0);
        break;
    }
    // Empty becomes empty text and Bytes are copied byte for byte; Null, Error and objects have no
    // text form.
    case VarType::Bstr:
        switch (s.m_type) {
        case VarType::Empty:
            r = Variant(std::string());
            break;
        case VarType::I2:
            r = Variant(std::to_string(s.m_num.i2));
            break;
        case VarType::I4:
            r = Variant(std::to_string(s.m_num.i4));
            break;
        case VarType::UI4:
            r = Variant(std::to_string(s.m_num.ui4));
            break;
        case VarType::UI1:
            r = Variant(std::to_string(s.m_num.ui1));
            break;
        case VarType::R4:
            r = Variant(vb::formatFloat(s.m_num.r4));
            break;
        case VarType::R8:
            r = Variant(vb::formatDouble(s.m_num.r8));
            break;
        case VarType::Bool:
            r = Variant(std::string(s.m_num.b ? "True" : "False"));
            break;
        case VarType::Bytes:
            r = Variant(std::string(s.m_bytes.begin(), s.m_bytes.end()));
            break;
        default:
            return DISP_E_TYPEMISMATCH;
        }
        break;
    case VarType::Dispatch:
    case VarType::Unknown:
        // Empty becomes an object variant with no object, which stands for Nothing. An object
        // source is copied and relabelled between Dispatch and Unknown with no interface query.
        if (s.m_type == VarType::Empty) {
            r.m_type = to; // Nothing
            break;
        }
        if (s.m_type != VarType::Dispatch && s.m_type != VarType::Unknown) return DISP_E_TYPEMISMATCH;
        r = s;
        r.m_type = to;
        break;
    case VarType::Bytes:
        if (s.m_type == VarType::Empty)
            r = Variant(std::vector<uint8_t>());
        else if (s.m_type == VarType::Bstr)
            r = Variant(std::vector<uint8_t>(s.m_str.begin(), s.m_str.end()));
        else
            return DISP_E_TYPEMISMATCH;
        break;
    case VarType::Error:
        return DISP_E_TYPEMISMATCH;
    default:
        return DISP_E_BADVARTYPE;
    }
    *out = std::move(r);
    return S_OK;
}

namespace {
// Stores the HRESULT only when result is non-null and returns neutral on failure, so a caller
// passing no result cannot tell a failed conversion from a real zero or false.
template <class T> T convertTo(const Variant& v, VarType to, HRESULT* result, T (*pick)(const Variant&), T neutral)
{
    Variant out;
    const HRESULT h = v.changeType(to, &out);
    if (result) *result = h;
    return failed(h) ? neutral : pick(out);
}
} // namespace

int32_t Variant::toInt32(HRESULT* result) const
{
    return convertTo<int32_t>(
        *this, VarType::I4, result, [](const Variant& v) { return v.m_num.i4; }, 0);
}
int16_t Variant::toInt16(HRESULT* result) const
{
    return convertTo<int16_t>(
        *this, VarType::I2, result, [](const Variant& v) { return v.m_num.i2; }, 0);
}
uint32_t Variant::toUInt32(HRESULT* result) const
{
    return convertTo<uint32_t>(
        *this, VarType::UI4, result, [](const Variant& v) { return v.m_num.ui4; }, 0u);
}
uint8_t Variant::toByte(HRESULT* result) const
{
    return convertTo<uint8_t>(
        *this, VarType::UI1, result, [](const Variant& v) { return v.m_num.ui1; }, uint8_t(0));
}
float Variant::toFloat(HRESULT* result) const
{
    return convertTo<float>(
        *this, VarType::R4, result, [](const Variant& v) { return v.m_num.r4; }, 0.0f);
}
double Variant::toDouble(HRESULT* result) const
{
    return convertTo<double>(
        *this, VarType::R8, result, [](const Variant& v) { return v.m_num.r8; }, 0.0);
}
bool Variant::toBool(HRESULT* result) const
{
    return convertTo<bool>(
        *this, VarType::Bool, result, [](const Variant& v) { return v.m_num.b != 0; }, false);
}
std::string Variant::toString(HRESULT* result) const
{
    Variant out;
    const HRESULT h = changeType(VarType::Bstr, &out);
    if (result) *result = h;
    return failed(h) ? std::string() : std::move(out.m_str);
}
std::vector<uint8_t> Variant::toBytes(HRESULT* result) const
{
    Variant out;
    const HRESULT h = changeType(VarType::Bytes, &out);
    if (result) *result = h;
    return failed(h) ? std::vector<uint8_t>() : std::move(out.m_bytes);
}
// Unlike the other getters this bypasses changeType. Empty gives a null pointer with S_OK, and an
// Unknown holding an object is queried for IDispatch. Anything else, an Unknown holding nothing
// included, is DISP_E_TYPEMISMATCH.
ComPtr<IDispatch> Variant::toObject(HRESULT* result) const
{
    const Variant& s = deref();
    if (s.m_type == VarType::Empty) {
        if (result) *result = S_OK;
        return {};
    }
    if (s.m_type == VarType::Dispatch) {
        if (result) *result = S_OK;
        return ComPtr<IDispatch>(static_cast<IDispatch*>(s.m_obj.get()));
    }
    if (s.m_type == VarType::Unknown && s.m_obj) {
        auto d = s.m_obj.query<IDispatch>(IID_IDispatch);
        if (result) *result = d ? S_OK : DISP_E_TYPEMISMATCH;
        return d;
    }
    if (result) *result = DISP_E_TYPEMISMATCH;
    return {};
}

// Compares referents, and values of different types are never equal: I4 5 differs from I2 5, and
// R8 1 from the text "1". Error codes compare as i4 and objects by pointer identity. NaN never
// equals itself, and an unlisted type is unequal even to itself.
bool Variant::operator==(const Variant& other) const
{
    const Variant& a = deref();
    const Variant& b = other.deref();
    if (a.m_type != b.m_type) return false;
    switch (a.m_type) {
    case VarType::Empty:
    case VarType::Null:
        return true;
    case VarType::I2:
        return a.m_num.i2 == b.m_num.i2;
    case VarType::I4:
    case VarType::Error:
        return a.m_num.i4 == b.m_num.i4;
    case VarType::UI4:
        return a.m_num.ui4 == b.m_num.ui4;
    case VarType::UI1:
        return a.m_num.ui1 == b.m_num.ui1;
    case VarType::R4:
        return a.m_num.r4 == b.m_num.r4;
    case VarType::R8:
        return a.m_num.r8 == b.m_num.r8;
    case VarType::Bool:
        return a.m_num.b == b.m_num.b;
    case VarType::Bstr:
        return a.m_str == b.m_str;
    case VarType::Bytes:
        return a.m_bytes == b.m_bytes;
    case VarType::Dispatch:
    case VarType::Unknown:
        return a.m_obj.get() == b.m_obj.get();
    default:
        return false;
    }
}

} // namespace automation
