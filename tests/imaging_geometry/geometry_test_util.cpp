// Pictures for the geometry tests.
#include "geometry_test_util.h"

#include <array>

namespace geomtest {

namespace {

/// 0, 1, 127, 128, 254, 255 first, then the other bytes in order: a one-to-one map of 0..255.
const std::array<int, 256>& channelTable()
{
    // The table is built once, on the first call. The six listed values take positions 0 to 5, and
    // the other 250 follow in ascending order, so position 6 holds 2 and position 255 holds 253.
    static const std::array<int, 256> table = [] {
        std::array<int, 256> t {};
        const int first[] = {0, 1, 127, 128, 254, 255};
        int n = 0;
        for (int v : first)
            t[size_t(n++)] = v;
        for (int v = 0; v < 256; ++v)
            if (v != 0 && v != 1 && v != 127 && v != 128 && v != 254 && v != 255) t[size_t(n++)] = v;
        return t;
    }();
    return table;
}

// This is a linear search of the 256 entries. Because the table holds each of 0..255 exactly once,
// it returns -1 only for a channel outside that range.
int positionOf(int channel)
{
    const auto& t = channelTable();
    for (size_t i = 0; i < t.size(); ++i)
        if (t[i] == channel) return int(i);
    return -1;
}

} // namespace

QImage indexImage(int width, int height)
{
    const auto& t = channelTable();
    return makeImage(width, height, [&](int x, int y) {
        // x and y index the 256-entry table directly, so width and height must not exceed 256.
        // Blue is a checksum of the position, so a pixel whose channels were swapped or mixed
        // fails it.
        return Rgb {t[size_t(x)], t[size_t(y)], (x * 7 + y * 13 + 200) & 255};
    });
}

bool indexOf(Rgb c, int width, int height, int& x, int& y)
{
    x = positionOf(c.r);
    y = positionOf(c.g);
    // Red and green give the position back. The blue check then rejects pixels that indexImage
    // could not have painted at that position.
    return x >= 0 && x < width && y >= 0 && y < height && c.b == ((x * 7 + y * 13 + 200) & 255);
}

QImage randomImage(int width, int height, uint32_t seed)
{
    uint32_t s = seed;
    // The generator state is shared by all three draws of every pixel, so the same seed and size
    // always give the same picture.
    auto next = [&] { return int(imagingtest::xorshift(s) & 255); };
    return makeImage(width, height, [&](int, int) {
        const int r = next(), g = next(), b = next();
        return Rgb {r, g, b};
    });
}

QImage transposed(const QImage& image)
{
    // Width and height are exchanged, and output (x, y) reads input (y, x).
    return makeImage(image.height(), image.width(), [&](int x, int y) { return at(image, y, x); });
}

} // namespace geomtest
