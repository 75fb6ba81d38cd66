// Conversions with the rules the program's texts and settings follow: Val, CLng, CInt, CBool, CStr,
// Trim. Always the C locale ("." as the decimal separator), whatever the user's locale is.
#pragma once

#include "vb/vb_error.h"

#include <QString>
#include <cstdint>

namespace app::vb {

/// The numeric prefix of a text: spaces, tabs and line feeds are ignored anywhere, then an
/// optional sign, digits, a "." and an exponent ("E" or "D") are taken as far as they go;
/// "&H" and "&O" read hexadecimal and octal. No number at the start gives 0 ("12abc" -> 12,
/// "abc" -> 0). A value beyond the range of a double raises Overflow (6).
double Val(const QString& text);

/// Round half to even, the rule of every conversion to an integer.
double roundHalfEven(double v);

/// Text to a 32-bit integer: blanks around the number allowed, a fraction rounds half to even.
/// Text that is not a number raises Type mismatch (13); out of range raises Overflow (6).
int32_t CLng(const QString& text);
int32_t CLng(double v);
/// The same into 16 bits.
int16_t CInt(const QString& text);
int16_t CInt(double v);
/// Text to a double with the rules of CLng (no rounding); Type mismatch (13) when not a number.
double CDbl(const QString& text);
/// "True"/"False" (any case, blanks around allowed) or a number (nonzero is True); else Type mismatch.
bool CBool(const QString& text);

/// A double as text: up to 15 significant digits, "." as separator, "E+nn"/"E-nn" beyond the
/// fixed range, no trailing zeros.
QString CStr(double v);
QString CStr(int64_t v);
/// A Boolean as "True" or "False".
QString CStr(bool v);

/// Removes leading and trailing spaces (only the space character).
QString Trim(const QString& text);
QString LTrim(const QString& text);
QString RTrim(const QString& text);

/// Parses a whole text as a number the way CLng does; false when it is not one. A number beyond
/// the range of a double gives an infinity of its sign.
bool parseNumber(const QString& text, double* out);

} // namespace app::vb
