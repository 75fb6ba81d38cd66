// Windows-1252 bytes of UTF-8 text.
#include "md5/text_bytes.h"

#include <array>
#include <cstddef>
#include <optional>

namespace md5 {

namespace {

/// The characters of Windows-1252 at 0x80..0x9F; 0 where the code page maps the byte to the C1
/// control of the same number.
constexpr std::array<char32_t, 32> kHighControls = {0x20AC, 0, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6,
    0x2030, 0x0160, 0x2039, 0x0152, 0, 0x017D, 0, 0, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014, 0x02DC,
    0x2122, 0x0161, 0x203A, 0x0153, 0, 0x017E, 0x0178};

/// The Windows-1252 byte of a character, or nothing.
std::optional<char> cp1252(char32_t c)
{
    if (c < 0x80 || (c >= 0xA0 && c <= 0xFF)) return char(c);
    for (std::size_t i = 0; i < kHighControls.size(); ++i) {
        const char32_t mapped = kHighControls[i] ? kHighControls[i] : char32_t(0x80 + i);
        if (mapped == c) return char(0x80 + i);
    }
    return std::nullopt;
}

/// The next character of UTF-8 text, or nothing when the text is not UTF-8 there.
std::optional<char32_t> nextUtf8(std::string_view s, std::size_t& i)
{
    const auto b = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
    const unsigned char lead = b(i);
    std::size_t n = 0;
    char32_t c = 0;
    if (lead < 0x80) {
        ++i;
        return lead;
    } else if (lead >= 0xC2 && lead <= 0xDF) {
        n = 1;
        c = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        n = 2;
        c = lead & 0x0F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        n = 3;
        c = lead & 0x07;
    } else {
        return std::nullopt;
    }
    if (i + n >= s.size()) return std::nullopt; // cut short
    for (std::size_t k = 1; k <= n; ++k) {
        if ((b(i + k) & 0xC0) != 0x80) return std::nullopt;
        c = c << 6 | (b(i + k) & 0x3F);
    }
    // Overlong forms, surrogates and values past U+10FFFF are not characters.
    if ((n == 2 && c < 0x800) || (n == 3 && (c < 0x10000 || c > 0x10FFFF)) || (c >= 0xD800 && c <= 0xDFFF))
        return std::nullopt;
    i += n + 1;
    return c;
}

} // namespace

std::string windows1252OrUtf8(std::string_view utf8)
{
    std::string out;
    out.reserve(utf8.size());
    for (std::size_t i = 0; i < utf8.size();) {
        const std::optional<char32_t> c = nextUtf8(utf8, i);
        if (!c) return std::string(utf8);
        const std::optional<char> byte = cp1252(*c);
        if (!byte) return std::string(utf8);
        out.push_back(*byte);
    }
    return out;
}

} // namespace md5
