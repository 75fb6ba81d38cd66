// MD5 of RFC 1321: block transform, update, padding, and the hexadecimal and file front ends.
#include "md5/md5.h"

#include <cstring>
#include <fstream>
#include <vector>

namespace md5 {

namespace {

// One additive constant per step of the 64 steps, indexed in transform by the step number i.
constexpr std::array<std::uint32_t, 64> kSine = {
    0xd76aa478,
    0xe8c7b756,
    0x242070db,
    0xc1bdceee,
    0xf57c0faf,
    0x4787c62a,
    0xa8304613,
    0xfd469501,
    0x698098d8,
    0x8b44f7af,
    0xffff5bb1,
    0x895cd7be,
    0x6b901122,
    0xfd987193,
    0xa679438e,
    0x49b40821,
    0xf61e2562,
    0xc040b340,
    0x265e5a51,
    0xe9b6c7aa,
    0xd62f105d,
    0x02441453,
    0xd8a1e681,
    0xe7d3fbc8,
    0x21e1cde6,
    0xc33707d6,
    0xf4d50d87,
    0x455a14ed,
    0xa9e3e905,
    0xfcefa3f8,
    0x676f02d9,
    0x8d2a4c8a,
    0xfffa3942,
    0x8771f681,
    0x6d9d6122,
    0xfde5380c,
    0xa4beea44,
    0x4bdecfa9,
    0xf6bb4b60,
    0xbebfbc70,
    0x289b7ec6,
    0xeaa127fa,
    0xd4ef3085,
    0x04881d05,
    0xd9d4d039,
    0xe6db99e5,
    0x1fa27cf8,
    0xc4ac5665,
    0xf4292244,
    0x432aff97,
    0xab9423a7,
    0xfc93a039,
    0x655b59c3,
    0x8f0ccc92,
    0xffeff47d,
    0x85845dd1,
    0x6fa87e4f,
    0xfe2ce6e0,
    0xa3014314,
    0x4e0811a1,
    0xf7537e82,
    0xbd3af235,
    0x2ad7d2bb,
    0xeb86d391,
};

// Shift amounts per round, four per round, repeated over the round's sixteen steps.
constexpr std::array<int, 16> kShift = {7, 12, 17, 22, 5, 9, 14, 20, 4, 11, 16, 23, 6, 10, 15, 21};

constexpr std::uint32_t rotl(std::uint32_t x, int n)
{
    // Masking keeps n in 0..31, and n == 0 returns x directly, because shifting a 32-bit value by
    // 32 is undefined; for example rotl(x, 32) returns x.
    n &= 31;
    return n == 0 ? x : (x << n) | (x >> (32 - n));
}

} // namespace

std::string toHex(const Digest& digest, HexCase letterCase)
{
    const char* digits = letterCase == HexCase::Upper ? "0123456789ABCDEF" : "0123456789abcdef";
    std::string out;
    out.reserve(32);
    for (std::uint8_t b : digest) {
        // High nibble first, so byte 0x3A becomes "3A" or "3a"; sixteen bytes give the 32
        // characters reserved above.
        out.push_back(digits[b >> 4]);
        out.push_back(digits[b & 15]);
    }
    return out;
}

Digest digestBytes(std::span<const std::uint8_t> bytes)
{
    // Update, then Final, then digest: reading the digest before MD5Final would give the state
    // without padding and length.
    MD5 m;
    m.MD5Update(bytes);
    m.MD5Final();
    return m.digest();
}

Digest digestBytes(std::string_view bytes)
{
    // Views the same characters as unsigned bytes without copying, so the digest covers exactly
    // the string's bytes, including any embedded zeros.
    return digestBytes(std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
}

namespace {

// Feeds a whole file; false when it cannot be opened or a read fails before its end (a folder,
// an I/O error).
bool feedFile(MD5& m, const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in.is_open()) return false;
    std::vector<char> block(64 * 1024);
    // A short last read sets eof and fail together, which ends the loop; the partial block it read
    // is still fed through gcount.
    while (in) {
        in.read(block.data(), static_cast<std::streamsize>(block.size()));
        const std::streamsize got = in.gcount();
        if (got > 0) m.MD5Update(block.data(), static_cast<std::size_t>(got));
    }
    // True only when the end of the file was reached without a hard error, so a stream that stops
    // early for another reason also counts as a failure.
    return !in.bad() && in.eof();
}

} // namespace

std::optional<Digest> digestFile(const std::string& path)
{
    MD5 m;
    // On failure the partly fed state is dropped and no digest is produced.
    if (!feedFile(m, path)) return std::nullopt;
    m.MD5Final();
    return m.digest();
}

void MD5::MD5Init()
{
    m_state = {0x67452301u, 0xEFCDAB89u, 0x98BADCFEu, 0x10325476u};
    m_count = 0;
    m_buffer.fill(0);
}

void MD5::MD5Update(const void* data, std::size_t length)
{
    MD5Update(std::span(static_cast<const std::uint8_t*>(data), length));
}

void MD5::MD5Update(std::span<const std::uint8_t> input)
{
    // index is the count of bytes already waiting in m_buffer. For example, with m_count 60 and 10
    // new bytes, room is 4: those 4 complete a block, which is transformed, and the other 6 go to
    // the buffer at 0.
    std::size_t index = static_cast<std::size_t>(m_count % 64);
    m_count += input.size();
    std::size_t pos = 0;
    const std::size_t room = 64 - index;
    if (input.size() >= room) {
        std::memcpy(m_buffer.data() + index, input.data(), room);
        transform(m_buffer.data());
        pos = room;
        for (; pos + 64 <= input.size(); pos += 64)
            transform(input.data() + pos);
        index = 0;
    }
    if (pos < input.size()) std::memcpy(m_buffer.data() + index, input.data() + pos, input.size() - pos);
}

void MD5::MD5Final()
{
    // Taken before padding, because the padding updates below also advance m_count.
    const std::uint64_t bits = m_count * 8;
    const std::size_t index = static_cast<std::size_t>(m_count % 64);
    // Pads so the data ends 8 bytes short of a block: index 55 gives 1 byte and index 56 gives 64,
    // so the pad is always 1..64 bytes long.
    const std::size_t padLength = index < 56 ? 56 - index : 120 - index;
    std::array<std::uint8_t, 64> padding {};
    padding[0] = 0x80;
    MD5Update(padding.data(), padLength);
    std::array<std::uint8_t, 8> length {};
    // The bit count goes in least significant byte first, and its last update completes the final
    // block.
    for (int i = 0; i < 8; ++i)
        length[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(bits >> (8 * i));
    MD5Update(length.data(), length.size());
}

Digest MD5::digest() const
{
    Digest d {};
    for (std::size_t w = 0; w < 4; ++w)
        for (std::size_t b = 0; b < 4; ++b)
            d[w * 4 + b] = static_cast<std::uint8_t>(m_state[w] >> (8 * b));
    return d;
}

std::string MD5::GetValues() const
{
    return toHex(digest(), HexCase::Upper);
}

std::string MD5::registerText(std::uint32_t word)
{
    // Signed decimal of the word, so 0xFFFFFFFF gives "-1".
    return std::to_string(static_cast<std::int32_t>(word));
}

std::int32_t MD5::LongLeftRotate(std::int32_t value, std::int32_t bits)
{
    return static_cast<std::int32_t>(rotl(static_cast<std::uint32_t>(value), bits & 31));
}

std::string MD5::DigestStrToHexStr(std::string_view bytes)
{
    // Resets first, so each call digests only its own input.
    MD5Init();
    MD5Update(bytes.data(), bytes.size());
    MD5Final();
    return GetValues();
}

std::string MD5::DigestFileToHexStr(const std::string& fileName)
{
    MD5Init();
    if (!feedFile(*this, fileName)) {
        // Resets again, so a failed file leaves no partly fed state, and the empty string marks
        // the failure.
        MD5Init();
        return {};
    }
    MD5Final();
    return GetValues();
}

void MD5::transform(const std::uint8_t* block)
{
    std::uint32_t x[16];
    for (int i = 0; i < 16; ++i)
        x[i] = std::uint32_t(block[i * 4]) | std::uint32_t(block[i * 4 + 1]) << 8
            | std::uint32_t(block[i * 4 + 2]) << 16 | std::uint32_t(block[i * 4 + 3]) << 24;

    std::uint32_t a = m_state[0], b = m_state[1], c = m_state[2], d = m_state[3];
    for (int i = 0; i < 64; ++i) {
        std::uint32_t f;
        int g;
        const int round = i / 16;
        if (round == 0) { // FF
            f = (b & c) | (~b & d);
            g = i;
        } else if (round == 1) { // GG
            f = (b & d) | (c & ~d);
            // Picks the message word for the step; for i = 16, (5 * 16 + 1) % 16 gives word 1.
            g = (5 * i + 1) % 16;
        } else if (round == 2) { // HH
            f = b ^ c ^ d;
            g = (3 * i + 5) % 16;
        } else { // II
            f = c ^ (b | ~d);
            g = (7 * i) % 16;
        }
        // Rotates the registers: old d becomes a, and only b takes the newly mixed value.
        const std::uint32_t t = d;
        d = c;
        c = b;
        b = b
            + rotl(
                a + f + kSine[static_cast<std::size_t>(i)] + x[g], kShift[static_cast<std::size_t>(round * 4 + i % 4)]);
        a = t;
    }
    // The block's result is added onto the chaining state, not stored in its place.
    m_state[0] += a;
    m_state[1] += b;
    m_state[2] += c;
    m_state[3] += d;
}

} // namespace md5
