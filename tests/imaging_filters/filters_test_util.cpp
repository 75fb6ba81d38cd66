// Pictures for the filter tests.
#include "filters_test_util.h"

namespace filtertest {

QImage randomImage(int width, int height, uint32_t seed)
{
    // Or-ing in 1 keeps the state nonzero, so seeds 2 and 3 give the same picture.
    uint32_t state = seed | 1u;
    return makeImage(width, height, [&](int, int) {
        const uint32_t v = imagingtest::xorshift(state);
        // Each draw's lowest three bytes become red, green and blue; the top byte is unused.
        return Rgb {int(v & 0xFF), int((v >> 8) & 0xFF), int((v >> 16) & 0xFF)};
    });
}

QImage fewValuesImage(int width, int height, uint32_t seed)
{
    static const int kValues[] = {0, 1, 127, 128, 255};
    uint32_t state = seed | 1u;
    return makeImage(width, height, [&](int, int) {
        const uint32_t v = imagingtest::xorshift(state);
        // Blue uses % 3, so it only takes 0, 1 or 127, while red and green take all five values.
        return Rgb {kValues[v % 5], kValues[(v >> 8) % 5], kValues[(v >> 16) % 3]};
    });
}

} // namespace filtertest
