// Integer rounding of the fixed-kernel filters.
#pragma once

#include <algorithm>
#include <cstdint>
#include <utility>

namespace mirovex::filters {

/// Multiplier and shift with n / d == (n x multiplier) >> (16 + shift) for every n in 0..32767,
/// checked here at compile time, so the division is a high multiply a vector unit has.
template <int Divisor> struct Reciprocal {
    static constexpr bool exact(uint32_t m, int s)
    {
        for (uint32_t n = 0; n < 32768; ++n)
            if ((n * m) >> (16 + s) != n / Divisor) return false;
        return true;
    }
    static constexpr std::pair<uint32_t, int> find()
    {
        for (int s = 0; s < 16; ++s) {
            const uint32_t m = static_cast<uint32_t>(((uint64_t(1) << (16 + s)) + Divisor - 1) / Divisor);
            if (m < 65536 && exact(m, s)) return {m, s};
        }
        return {0, -1};
    }
    static constexpr std::pair<uint32_t, int> kValue = find();
    static_assert(kValue.second >= 0, "no sixteen-bit reciprocal");
    static constexpr uint32_t kMultiplier = kValue.first;
    static constexpr int kShift = kValue.second;
};

/// t / D (D > 0) rounded half to even and limited to 0..255, for t in -32768..16383. For a kernel
/// sum t = S + bias x D with a small integer divisor this is the byte of S / D + bias taken to
/// single precision: the quotient's fraction is a multiple of 1 / D, never within single
/// precision's rounding of a half, and no quotient lies in (0, 0.000001).
template <int D> constexpr uint8_t roundedQuotient(int16_t t)
{
    static_assert(D > 0 && D < 128);
    if constexpr (D == 1) {
        return static_cast<uint8_t>(std::clamp<int16_t>(t, 0, 255));
    } else {
        // Half up first: (2t + D) div 2D, on non-negative sixteen-bit values.
        const auto n = static_cast<uint16_t>(2 * std::max<int16_t>(t, 0) + D);
        using R = Reciprocal<2 * D>;
        auto q = static_cast<uint16_t>(static_cast<uint16_t>((uint32_t(n) * R::kMultiplier) >> 16) >> R::kShift);
        if constexpr (D % 2 == 0) {
            // An exact half (n a multiple of 2D) goes to the even neighbour instead.
            const auto tie = static_cast<uint16_t>(n == static_cast<uint16_t>(q * (2 * D)));
            q = static_cast<uint16_t>(q - (q & tie));
        }
        return static_cast<uint8_t>(std::min<uint16_t>(q, 255));
    }
}

} // namespace mirovex::filters
