// Conversions with the program's own rules, independent of the user's locale.
#include "vb/vb_conv.h"

#include <cmath>
#include <limits>

namespace app::vb {

namespace {

// Only ASCII digits count, so digits from other scripts end a number.
bool isDigit(QChar c)
{
    return c >= QLatin1Char('0') && c <= QLatin1Char('9');
}

// Gives -1 for anything that is not a hexadecimal digit; the caller also rejects digits at or
// above the radix.
int hexValue(QChar c)
{
    const char16_t u = c.unicode();
    if (u >= u'0' && u <= u'9') return u - u'0';
    if (u >= u'a' && u <= u'f') return u - u'a' + 10;
    if (u >= u'A' && u <= u'F') return u - u'A' + 10;
    return -1;
}

// "&H..." or "&O..." at `pos`: reads the digits that follow. Up to 4 hex (or 6 octal) digits make a
// 16-bit value, longer ones a 32-bit value, as the language reads such literals. Returns the index
// after the digits, or -1 when there is no such literal.
int readRadixLiteral(const QString& s, int pos, bool* overflow, double* out)
{
    *overflow = false;
    if (pos >= s.size() || s[pos] != QLatin1Char('&')) return -1;
    int i = pos + 1;
    // An "&" followed by neither "H" nor "O" is read as octal from the next character, so "&17"
    // gives 15.
    int radix = 8;
    if (i < s.size() && (s[i] == QLatin1Char('H') || s[i] == QLatin1Char('h'))) {
        radix = 16;
        ++i;
    } else if (i < s.size() && (s[i] == QLatin1Char('O') || s[i] == QLatin1Char('o'))) {
        ++i;
    }
    uint64_t value = 0;
    int digits = 0;
    while (i < s.size()) {
        const int d = hexValue(s[i]);
        if (d < 0 || d >= radix) break;
        value = value * static_cast<uint64_t>(radix) + static_cast<uint64_t>(d);
        // The flag stays set once the value passes 32 bits, even though the loop keeps reading
        // digits.
        if (value > 0xFFFFFFFFull) *overflow = true;
        ++digits;
        ++i;
    }
    // "&H" or "&O" without digits still counts as a literal of value 0; Val returns that 0, and
    // parseNumber rejects it by its length check.
    if (digits == 0) {
        *out = 0;
        return i;
    }
    const uint64_t shortLimit = radix == 16 ? 0xFFFF : 0177777;
    // Up to four hexadecimal digits that fit 16 bits are read as a signed 16-bit value, so
    // "&HFFFF" gives -1, while "&H0FFFF" has five digits and gives 65535; "&HFFFFFFFF" gives -1
    // through the 32-bit cast.
    if (value <= shortLimit && (radix == 16 ? digits <= 4 : digits <= 6))
        *out = static_cast<int16_t>(static_cast<uint16_t>(value));
    else
        *out = static_cast<int32_t>(static_cast<uint32_t>(value));
    return i;
}

// A decimal number at `pos`: sign, digits, ".", digits, exponent. Returns the index after what was
// taken (pos when nothing numeric is there) and the normalized text in `number`.
int readDecimal(const QString& s, int pos, QString* number)
{
    int i = pos;
    QString n;
    if (i < s.size() && (s[i] == QLatin1Char('+') || s[i] == QLatin1Char('-'))) n += s[i++];
    int mantissaDigits = 0;
    while (i < s.size() && isDigit(s[i])) {
        n += s[i++];
        ++mantissaDigits;
    }
    if (i < s.size() && s[i] == QLatin1Char('.')) {
        n += s[i++];
        while (i < s.size() && isDigit(s[i])) {
            n += s[i++];
            ++mantissaDigits;
        }
    }
    // A lone sign or "." has no digits and is no number; returning pos tells parseNumber that
    // nothing was taken.
    if (mantissaDigits == 0) {
        number->clear();
        return pos;
    }
    if (i < s.size() && QStringLiteral("EeDd").contains(s[i])) {
        int j = i + 1;
        QString e = QStringLiteral("e");
        if (j < s.size() && (s[j] == QLatin1Char('+') || s[j] == QLatin1Char('-'))) e += s[j++];
        int expDigits = 0;
        while (j < s.size() && isDigit(s[j])) {
            e += s[j++];
            ++expDigits;
        }
        if (expDigits > 0) {
            n += e;
            i = j;
        }
    }
    *number = n;
    return i;
}

double toDoubleChecked(const QString& number)
{
    bool ok = false;
    const double v = number.toDouble(&ok); // QString::toDouble always uses the C locale
    if (!ok || !std::isfinite(v)) throw VbError::standard(kErrOverflow);
    return v;
}

} // namespace

double roundHalfEven(double v)
{
    const double r = std::round(v);
    // std::round moves halves away from zero; for an exact .5 fraction, rounding half the value
    // and doubling it lands on the even neighbour: 2.5 gives 2*round(1.25) = 2, 3.5 gives 4, and
    // -2.5 gives -2.
    if (std::fabs(v - std::trunc(v)) == 0.5) return 2.0 * std::round(v / 2.0);
    return r;
}

double Val(const QString& text)
{
    QString s;
    s.reserve(text.size());
    // Blanks are removed anywhere before parsing, so "1 2" reads as 12.
    for (QChar c : text)
        if (c != QLatin1Char(' ') && c != QLatin1Char('\t') && c != QLatin1Char('\n')) s += c;
    bool overflow = false;
    double radixValue = 0;
    // A radix literal is tried first because it starts with "&", which readDecimal would not take.
    if (readRadixLiteral(s, 0, &overflow, &radixValue) >= 0) {
        if (overflow) throw VbError::standard(kErrOverflow);
        return radixValue;
    }
    QString number;
    readDecimal(s, 0, &number);
    // No digits at the start gives 0 and not an error.
    if (number.isEmpty()) return 0;
    return toDoubleChecked(number);
}

bool parseNumber(const QString& text, double* out)
{
    // Only spaces and tabs are trimmed at the ends; a blank inside the number leaves text untaken,
    // and the whole-text check rejects it.
    int start = 0;
    int end = static_cast<int>(text.size());
    auto blank = [](QChar c) { return c == QLatin1Char(' ') || c == QLatin1Char('\t'); };
    while (start < end && blank(text[start]))
        ++start;
    while (end > start && blank(text[end - 1]))
        --end;
    const QString s = text.mid(start, end - start);
    if (s.isEmpty()) return false;
    bool overflow = false;
    double v = 0;
    const int radixEnd = readRadixLiteral(s, 0, &overflow, &v);
    if (radixEnd >= 0) {
        // The literal must take the whole text and reach past index 2, so "&H" or "&O" alone
        // fails.
        if (radixEnd != s.size() || radixEnd <= 2 || overflow) return false;
        *out = v;
        return true;
    }
    QString number;
    const int taken = readDecimal(s, 0, &number);
    // The whole text must be taken: "12abc" fails here, although Val reads 12 from it.
    if (number.isEmpty() || taken != s.size()) return false;
    bool ok = false;
    v = number.toDouble(&ok);
    // A number too large for a double is still a number: its conversions raise Overflow, as they
    // do for any number beyond their range.
    if (!ok && !std::isinf(v)) return false;
    *out = v;
    return true;
}

double CDbl(const QString& text)
{
    double v = 0;
    if (!parseNumber(text, &v)) throw VbError::standard(kErrTypeMismatch);
    // An infinity that parseNumber accepted becomes Overflow here, not Type mismatch.
    if (!std::isfinite(v)) throw VbError::standard(kErrOverflow);
    return v;
}

int32_t CLng(double v)
{
    // NaN compares false with both bounds, so it has to be caught before the range check.
    if (std::isnan(v)) throw VbError::standard(kErrOverflow);
    const double r = roundHalfEven(v);
    // The range is checked after rounding: 2147483647.5 rounds to the even 2147483648 and
    // overflows, while -2147483648.5 rounds to -2147483648 and fits.
    if (r < -2147483648.0 || r > 2147483647.0) throw VbError::standard(kErrOverflow);
    return static_cast<int32_t>(r);
}

int32_t CLng(const QString& text)
{
    return CLng(CDbl(text));
}

int16_t CInt(double v)
{
    if (std::isnan(v)) throw VbError::standard(kErrOverflow);
    const double r = roundHalfEven(v);
    // 32767.5 rounds to 32768 and overflows; 32766.5 rounds to 32766.
    if (r < -32768.0 || r > 32767.0) throw VbError::standard(kErrOverflow);
    return static_cast<int16_t>(r);
}

int16_t CInt(const QString& text)
{
    return CInt(CDbl(text));
}

bool CBool(const QString& text)
{
    const QString t = text.trimmed();
    // trimmed() removes every kind of whitespace around the word, but the numeric case passes the
    // untrimmed text to CDbl, which accepts only spaces and tabs around the number.
    if (t.compare(QLatin1String("True"), Qt::CaseInsensitive) == 0) return true;
    if (t.compare(QLatin1String("False"), Qt::CaseInsensitive) == 0) return false;
    return CDbl(text) != 0.0;
}

QString CStr(double v)
{
    // -0.0 also equals 0, so it is written as "0" and never as "-0".
    if (v == 0) return QStringLiteral("0");
    QString s = QString::number(v, 'g', 15); // C locale, shortest of fixed and exponent form
    const int e = static_cast<int>(s.indexOf(QLatin1Char('e')));
    if (e >= 0) {
        QString mantissa = s.left(e);
        // The exponent is padded to at least two digits and its "e" becomes "E": 1e20 gives
        // "1E+20", and 1.5e-7 gives "1.5E-07".
        QString exponent = s.mid(e + 1); // "+15", "-07"
        const QChar sign = exponent.isEmpty() ? QLatin1Char('+') : exponent[0];
        QString digits = exponent.mid(1);
        while (digits.size() < 2)
            digits.prepend(QLatin1Char('0'));
        s = mantissa + QLatin1Char('E') + sign + digits;
    }
    return s;
}

QString CStr(int64_t v)
{
    return QString::number(v);
}

QString CStr(bool v)
{
    return v ? QStringLiteral("True") : QStringLiteral("False");
}

QString LTrim(const QString& text)
{
    // Only the space character is removed; tabs and line ends stay.
    int i = 0;
    while (i < text.size() && text[i] == QLatin1Char(' '))
        ++i;
    return text.mid(i);
}

QString RTrim(const QString& text)
{
    int n = static_cast<int>(text.size());
    while (n > 0 && text[n - 1] == QLatin1Char(' '))
        --n;
    return text.left(n);
}

QString Trim(const QString& text)
{
    return LTrim(RTrim(text));
}

} // namespace app::vb
