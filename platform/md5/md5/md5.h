// MD5 message digest of RFC 1321, with the init/update/final structure the callers expect.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace md5 {

/// The 16 digest bytes: A, B, C and D, each least significant byte first.
using Digest = std::array<std::uint8_t, 16>;

enum class HexCase { Upper, Lower };

/// Two hexadecimal digits per digest byte, in digest order.
std::string toHex(const Digest& digest, HexCase letterCase = HexCase::Upper);

/// Digest of a block of bytes.
Digest digestBytes(std::span<const std::uint8_t> bytes);
Digest digestBytes(std::string_view bytes);

/// Digest of a whole file, read in blocks; nothing when the file cannot be opened or read.
std::optional<Digest> digestFile(const std::string& path);

/// One digest computation. The byte counter is 64 bits wide, so any input length gives the
/// standard digest (the length field of RFC 1321 is the bit count modulo 2^64).
class MD5 {
public:
    MD5() { MD5Init(); }

    /// Sets the chaining state to the initial values of RFC 1321 and the byte counter to 0.
    void MD5Init();
    /// Feeds bytes; every completed 64-byte block goes through the transform.
    void MD5Update(std::span<const std::uint8_t> input);
    void MD5Update(const void* data, std::size_t length);
    /// Appends the padding and the length. The state then holds the digest.
    void MD5Final();

    /// The state as 32 upper-case hexadecimal digits (the digest after MD5Final).
    std::string GetValues() const;
    Digest digest() const;

    /// Decimal text of one state word, read as a signed 32-bit number.
    std::string RegisterA() const { return registerText(m_state[0]); }
    std::string RegisterB() const { return registerText(m_state[1]); }
    std::string RegisterC() const { return registerText(m_state[2]); }
    std::string RegisterD() const { return registerText(m_state[3]); }

    /// value rotated left by bits (taken modulo 32) within 32 bits.
    static std::int32_t LongLeftRotate(std::int32_t value, std::int32_t bits);

    /// Fresh digest of the given bytes, upper-case hexadecimal.
    std::string DigestStrToHexStr(std::string_view bytes);
    /// Fresh digest of a file's bytes, upper-case hexadecimal; empty text when the file cannot
    /// be opened or read.
    std::string DigestFileToHexStr(const std::string& fileName);

private:
    static std::string registerText(std::uint32_t word);
    void transform(const std::uint8_t* block);

    std::array<std::uint32_t, 4> m_state {};
    std::uint64_t m_count = 0; // bytes fed since MD5Init
    std::array<std::uint8_t, 64> m_buffer {};
};

} // namespace md5
