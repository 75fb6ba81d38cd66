// The program's text and number conversions.
#include "qt_print.h"
#include "vb/vb_conv.h"

#include <QLocale>
#include <cmath>
#include <gtest/gtest.h>
#include <limits>

using namespace app;

namespace {

// Val reads digits as far as it can and ignores spaces, tabs and newlines between them, so "1 2 3"
// gives 123. It also reads &H hex, &O octal and D as an exponent. It stops at the first character
// it cannot use, so "0x10" gives 0, "12,5" gives 12 and "1.2.3" gives 1.2.
TEST(ValTest, TakesTheLeadingNumber)
{
    const struct {
        const char* text;
        double expected;
    } cases[] = {
        {"12abc", 12},
        {"abc", 0},
        {"", 0},
        {"  -3.5e2xyz", -350},
        {"1 2 3", 123},
        {"\t4\n5", 45},
        {"&HFF", 255},
        {"&h10", 16},
        {"&O17", 15},
        {"1.2.3", 1.2},
        {".5", 0.5},
        {"1e", 1},
        {"+7", 7},
        {"12,5", 12},
        {"2D3", 2000},
        {"-", 0},
        {"0x10", 0},
        {"007", 7},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_DOUBLE_EQ(vb::Val(QString::fromUtf8(c.text)), c.expected);
    }
}

// A literal beyond the double range raises overflow instead of giving infinity.
TEST(ValTest, NumberBeyondDoubleRangeOverflows)
{
    try {
        vb::Val(QStringLiteral("1e400"));
        FAIL() << "no error";
    } catch (const VbError& e) {
        EXPECT_EQ(e.number(), kErrOverflow);
    }
}

// Ties go to the even neighbour: 12.5 gives 12 and 13.5 gives 14. "-2147483648.5" therefore lands
// on the even -2147483648, still in range; it is written as -2147483647 - 1 because the literal
// 2147483648 does not fit an int.
TEST(CLngTest, TextRoundsHalfToEven)
{
    const struct {
        const char* text;
        int32_t expected;
    } cases[] = {
        {"12.5", 12},
        {"13.5", 14},
        {"-2.5", -2},
        {"-3.5", -4},
        {"2.4999", 2},
        {" 40000 ", 40000},
        {"2147483647", 2147483647},
        {"-2147483648.5", -2147483647 - 1},
        {"1e3", 1000},
        {"&H10", 16},
        {"0.5", 0},
        {"1.5", 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(vb::CLng(QString::fromUtf8(c.text)), c.expected);
    }
}

// Unlike Val, CLng rejects blank text and any trailing text. "2147483647.5" rounds to the even
// 2147483648, one past the range, so it overflows.
TEST(CLngTest, BadTextAndRangeRaiseNumberedErrors)
{
    const struct {
        const char* text;
        int32_t error;
    } cases[] = {
        {"abc", kErrTypeMismatch},
        {"", kErrTypeMismatch},
        {"   ", kErrTypeMismatch},
        {"12abc", kErrTypeMismatch},
        {"1,5", kErrTypeMismatch},
        {"2147483648", kErrOverflow},
        {"2147483647.5", kErrOverflow},
        {"-2147483649", kErrOverflow},
        {"1e10", kErrOverflow},
        {"1e400", kErrOverflow},
        {"-99999999999999999999999999999999999999999999999999e300", kErrOverflow},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        try {
            vb::CLng(QString::fromUtf8(c.text));
            ADD_FAILURE() << "no error";
        } catch (const VbError& e) {
            EXPECT_EQ(e.number(), c.error);
            // The error carries the standard text for its number as well as the number itself.
            EXPECT_EQ(e.description(), VbError::standardDescription(c.error));
        }
    }
}

// The same half-to-even rule applies within -32768..32767: 32767.5 rounds up to 32768 and
// overflows, while -32768.5 stays on -32768.
TEST(CIntTest, SixteenBitRange)
{
    EXPECT_EQ(vb::CInt(QStringLiteral("32766.5")), 32766);
    EXPECT_EQ(vb::CInt(QStringLiteral("-32768.5")), -32768);
    EXPECT_EQ(vb::CInt(-0.5), 0);
    for (double v : {32767.5, -32769.0, 1e9}) {
        SCOPED_TRACE(v);
        EXPECT_THROW(vb::CInt(v), VbError);
    }
}

TEST(CLngTest, DoublesRoundHalfToEven)
{
    const struct {
        double v;
        int32_t expected;
    } cases[] = {{2.5, 2}, {3.5, 4}, {-0.5, 0}, {-1.5, -2}, {0.49999999999999994, 0}, {1e9, 1000000000}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.v);
        EXPECT_EQ(vb::CLng(c.v), c.expected);
    }
    // Values that are not numbers or are infinite cannot be rounded, so both raise.
    EXPECT_THROW(vb::CLng(std::numeric_limits<double>::quiet_NaN()), VbError);
    EXPECT_THROW(vb::CLng(std::numeric_limits<double>::infinity()), VbError);
}

// Words are matched in any case with spaces around them; other text is read as a number, where any
// nonzero value is true.
TEST(CBoolTest, WordsAndNumbers)
{
    const struct {
        const char* text;
        bool expected;
    } cases[] = {
        {"True", true}, {"false", false}, {" TRUE ", true}, {"0", false}, {"-1", true}, {"2.5", true}, {"0.0", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(vb::CBool(QString::fromUtf8(c.text)), c.expected);
    }
    EXPECT_THROW(vb::CBool(QStringLiteral("yes")), VbError);
}

// Up to 15 significant digits print plainly. 1e15 needs 16 digits, so it switches to exponent
// form, with at least two exponent digits ("1E-07").
TEST(CStrTest, FifteenSignificantDigits)
{
    const struct {
        double v;
        const char* expected;
    } cases[] = {
        {0.1 + 0.2, "0.3"},
        {1.0 / 3.0, "0.333333333333333"},
        {1e15, "1E+15"},
        {123456789012345.0, "123456789012345"},
        {-2.5, "-2.5"},
        {1e-7, "1E-07"},
        {100.0, "100"},
        {0.0, "0"},
        {2.0 / 3.0, "0.666666666666667"},
        {1.5e300, "1.5E+300"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.expected);
        EXPECT_EQ(vb::CStr(c.v), QString::fromUtf8(c.expected));
    }
    EXPECT_EQ(vb::CStr(true), QStringLiteral("True"));
    EXPECT_EQ(vb::CStr(int64_t(-40000)), QStringLiteral("-40000"));
}

TEST(CStrTest, UserLocaleDoesNotChangeTheSeparator)
{
    // The default is restored at the end. EXPECT failures do not return early, so a German default
    // never leaks into later tests.
    const QLocale previous;
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    EXPECT_EQ(vb::CStr(1.5), QStringLiteral("1.5"));
    EXPECT_DOUBLE_EQ(vb::Val(QStringLiteral("1.5")), 1.5);
    EXPECT_EQ(vb::CLng(QStringLiteral("2.5")), 2);
    QLocale::setDefault(previous);
}

// Only the space character is trimmed, so tabs stay. All-space text gives a null QString.
TEST(TrimTest, OnlySpaces)
{
    EXPECT_EQ(vb::Trim(QStringLiteral("  a b  ")), QStringLiteral("a b"));
    EXPECT_EQ(vb::Trim(QStringLiteral("\ta\t")), QStringLiteral("\ta\t"));
    EXPECT_EQ(vb::LTrim(QStringLiteral("  x ")), QStringLiteral("x "));
    EXPECT_EQ(vb::RTrim(QStringLiteral("  x ")), QStringLiteral("  x"));
    EXPECT_EQ(vb::Trim(QStringLiteral("   ")), QString());
}

} // namespace
