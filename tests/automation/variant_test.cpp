// Variant coercions as automation and VB apply them.
#include "automation/variant.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace automation;

namespace {

// One changeType case: a source value, a target type, and the HRESULT expected back.
struct CoercionRow {
    const char* name;
    Variant from;
    VarType to;
    HRESULT expect;
    Variant value; // checked when expect is S_OK
};

// Doubles go to integers half to even: 2.5 gives 2 and -3.5 gives -4. Rounding happens before the
// range check, so 32767.5 becomes 32768 and overflows I2. Text is read in the C locale, so "1,5"
// is a type mismatch and "12.5" rounds to 12. &HFFFFFFFF fills all 32 bits and reads as -1 in I4.
// True is -1 as a number.
const CoercionRow kCoercions[] = {
    // Doubles to integers round half to even.
    {"HalfDownToEven", Variant(2.5), VarType::I4, S_OK, Variant(int32_t(2))},
    {"HalfUpToEven", Variant(3.5), VarType::I4, S_OK, Variant(int32_t(4))},
    {"NegativeHalf", Variant(-2.5), VarType::I4, S_OK, Variant(int32_t(-2))},
    {"NegativeHalfOdd", Variant(-3.5), VarType::I2, S_OK, Variant(int16_t(-4))},
    {"NotHalf", Variant(2.51), VarType::I4, S_OK, Variant(int32_t(3))},
    {"SingleHalf", Variant(0.5f), VarType::I4, S_OK, Variant(int32_t(0))},
    // Ranges.
    {"I2Overflow", Variant(int32_t(40000)), VarType::I2, DISP_E_OVERFLOW, {}},
    {"I2Edge", Variant(int32_t(-32768)), VarType::I2, S_OK, Variant(int16_t(-32768))},
    {"I2RoundsOver", Variant(32767.5), VarType::I2, DISP_E_OVERFLOW, {}},
    {"I4Overflow", Variant(3e9), VarType::I4, DISP_E_OVERFLOW, {}},
    {"UI4Negative", Variant(int32_t(-1)), VarType::UI4, DISP_E_OVERFLOW, {}},
    {"ByteOverflow", Variant(int32_t(256)), VarType::UI1, DISP_E_OVERFLOW, {}},
    {"NanToI4", Variant(std::nan("")), VarType::I4, DISP_E_OVERFLOW, {}},
    {"R8ToR4Overflow", Variant(1e300), VarType::R4, DISP_E_OVERFLOW, {}},
    // Text to numbers, C locale.
    {"TextToI4", Variant("  42 "), VarType::I4, S_OK, Variant(int32_t(42))},
    {"TextDecimalPoint", Variant("12.5"), VarType::R8, S_OK, Variant(12.5)},
    {"TextHalfToI4", Variant("12.5"), VarType::I4, S_OK, Variant(int32_t(12))},
    {"TextExponent", Variant("1E3"), VarType::I4, S_OK, Variant(int32_t(1000))},
    {"TextNegative", Variant("-7"), VarType::I2, S_OK, Variant(int16_t(-7))},
    {"TextHex", Variant("&HFF"), VarType::I4, S_OK, Variant(int32_t(255))},
    {"TextHexLong", Variant("&HFFFFFFFF"), VarType::I4, S_OK, Variant(int32_t(-1))},
    {"TextWord", Variant("abc"), VarType::I4, DISP_E_TYPEMISMATCH, {}},
    {"TextTrailingJunk", Variant("12abc"), VarType::I4, DISP_E_TYPEMISMATCH, {}},
    {"TextEmpty", Variant(""), VarType::I4, DISP_E_TYPEMISMATCH, {}},
    {"TextComma", Variant("1,5"), VarType::R8, DISP_E_TYPEMISMATCH, {}},
    {"TextTooBig", Variant("70000"), VarType::I2, DISP_E_OVERFLOW, {}},
    // Booleans.
    {"TrueToI4", Variant(true), VarType::I4, S_OK, Variant(int32_t(-1))},
    {"FalseToI2", Variant(false), VarType::I2, S_OK, Variant(int16_t(0))},
    {"TextTrue", Variant("True"), VarType::Bool, S_OK, Variant(true)},
    {"TextFalseAnyCase", Variant("fALSE"), VarType::Bool, S_OK, Variant(false)},
    {"TextNumberToBool", Variant("5"), VarType::Bool, S_OK, Variant(true)},
    {"TextZeroToBool", Variant("0"), VarType::Bool, S_OK, Variant(false)},
    {"TextYesToBool", Variant("yes"), VarType::Bool, DISP_E_TYPEMISMATCH, {}},
    {"NumberToBool", Variant(int32_t(7)), VarType::Bool, S_OK, Variant(true)},
    {"BoolToText", Variant(true), VarType::Bstr, S_OK, Variant("True")},
    {"FalseToText", Variant(false), VarType::Bstr, S_OK, Variant("False")},
    // Numbers to text.
    {"DoubleToText", Variant(0.1), VarType::Bstr, S_OK, Variant("0.1")},
    {"LongDoubleToText", Variant(1.0 / 3.0), VarType::Bstr, S_OK, Variant("0.333333333333333")},
    {"BigDoubleToText", Variant(1e20), VarType::Bstr, S_OK, Variant("1E+20")},
    {"IntegerDoubleToText", Variant(1280.0), VarType::Bstr, S_OK, Variant("1280")},
    {"SingleToText", Variant(0.1f), VarType::Bstr, S_OK, Variant("0.1")},
    {"I4ToText", Variant(int32_t(-12)), VarType::Bstr, S_OK, Variant("-12")},
    // Empty and Null.
    {"EmptyToI4", Variant(), VarType::I4, S_OK, Variant(int32_t(0))},
    {"EmptyToText", Variant(), VarType::Bstr, S_OK, Variant("")},
    {"EmptyToBool", Variant(), VarType::Bool, S_OK, Variant(false)},
    {"NullToI4", Variant::null(), VarType::I4, DISP_E_TYPEMISMATCH, {}},
    // Byte arrays.
    {"BytesToI4", Variant(std::vector<uint8_t> {1, 2}), VarType::I4, DISP_E_TYPEMISMATCH, {}},
    {"TextToBytes", Variant("AB"), VarType::Bytes, S_OK, Variant(std::vector<uint8_t> {'A', 'B'})},
};

// Every row runs even after an earlier row fails, and SCOPED_TRACE names the failing row.
TEST(VariantTest, CoercionTable)
{
    for (const CoercionRow& row : kCoercions) {
        SCOPED_TRACE(row.name);
        // This sentinel of type I4 lets the test see that a failed conversion left the output as
        // it was.
        Variant out(int32_t(12345));
        const HRESULT h = row.from.changeType(row.to, &out);
        EXPECT_EQ(h, row.expect);
        if (row.expect == S_OK) {
            // The type is checked on its own, not only through the == below.
            EXPECT_EQ(out.type(), row.to);
            EXPECT_TRUE(out == row.value) << out.toString();
        } else {
            EXPECT_TRUE(out == Variant(int32_t(12345))) << "output touched on failure";
        }
    }
}

// A by-reference variant reports the type of its target. assign converts into that type by the
// same rules as changeType: 12.5 is stored as 12, and a failed conversion returns an error and
// leaves the target unchanged.
TEST(VariantTest, ByReferenceWritesConvertToTheTargetType)
{
    Variant width(int32_t(0));
    Variant ref = Variant::byRef(width);
    EXPECT_TRUE(ref.isByRef());
    EXPECT_EQ(ref.type(), VarType::I4);
    ASSERT_EQ(ref.assign(Variant(12.5)), S_OK);
    EXPECT_TRUE(width == Variant(int32_t(12))); // half to even, kept as a long
    EXPECT_EQ(ref.assign(Variant("big")), DISP_E_TYPEMISMATCH);
    EXPECT_TRUE(width == Variant(int32_t(12)));

    // An Empty target has no type to convert to, so it takes the type of the value assigned, here
    // Bstr.
    Variant untyped;
    Variant ref2 = Variant::byRef(untyped);
    ASSERT_EQ(ref2.assign(Variant("text")), S_OK);
    EXPECT_EQ(untyped.type(), VarType::Bstr);
}

// Missing is kept apart from Empty and from an error variant, even one carrying E_FAIL.
TEST(VariantTest, MissingArgumentIsRecognised)
{
    EXPECT_TRUE(Variant::missing().isMissing());
    EXPECT_FALSE(Variant().isMissing());
    EXPECT_FALSE(Variant::error(E_FAIL).isMissing());
}

// parseNumber must read the whole text. A space after the sign is allowed. "1e999" fails because
// it lies beyond the range of a double, "e5" has no digits before the exponent, and "0x10" and a
// bare "&H" are refused.
TEST(VariantTest, ParseNumberRejectsPartialText)
{
    const struct {
        const char* text;
        bool ok;
        double value;
    } rows[] = {
        {"1.5e2", true, 150},
        {"+3", true, 3},
        {".5", true, 0.5},
        {"- 4", true, -4},
        {"1e999", false, 0},
        {"e5", false, 0},
        {"0x10", false, 0},
        {"&H", false, 0},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.text);
        // v starts at -1 and is checked only when the parse succeeds.
        double v = -1;
        EXPECT_EQ(vb::parseNumber(r.text, &v), r.ok);
        if (r.ok) {
            EXPECT_EQ(v, r.value);
        }
    }
}

} // namespace
