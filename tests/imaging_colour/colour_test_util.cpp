// Pictures, pixel access and the byte rule for the colour tests.
#include "colour_test_util.h"

#include <cfenv>
#include <cmath>

namespace colourtest {

std::vector<Rgb> testColours()
{
    // Gives 256 greys + 6^3 = 216 mixes + 40 generated colours, 512 in all. Some greys appear
    // twice, for example (0, 0, 0) is in both sets.
    std::vector<Rgb> out;
    for (int v = 0; v < 256; ++v)
        out.push_back({v, v, v});
    const int levels[] = {0, 1, 127, 128, 254, 255};
    for (int r : levels)
        for (int g : levels)
            for (int b : levels)
                out.push_back({r, g, b});
    // The fixed seed makes the 40 generated colours the same on every run.
    uint32_t state = 0x2545F491u;
    for (int i = 0; i < 40; ++i) {
        const uint32_t v = imagingtest::xorshift(state);
        out.push_back({int(v & 0xFF), int((v >> 8) & 0xFF), int((v >> 16) & 0xFF)});
    }
    return out;
}

QImage pictureOf(const std::vector<Rgb>& colours, int width)
{
    // Rounds up: 512 colours at width 31 need 17 rows, and the last row is only partly filled.
    const int height = int((colours.size() + size_t(width) - 1) / size_t(width));
    QImage image(width, height, QImage::Format_BGR888);
    image.fill(Qt::black);
    for (size_t i = 0; i < colours.size(); ++i)
        image.setPixel(int(i % size_t(width)), int(i / size_t(width)), qRgb(colours[i].r, colours[i].g, colours[i].b));
    return image;
}

int toByte(double value)
{
    const float held = static_cast<float>(value);
    if (held > 255.0f) return 255;
    // The negated test also sends NaN to 0, since every comparison with NaN is false.
    if (!(held >= 0.000001f)) return 0;
    // nearbyint follows the current rounding mode; in the default mode, halves go to even, so 2.5
    // gives 2 and 127.5 gives 128.
    return static_cast<int>(std::nearbyint(held));
}

int luma(const Rgb& c)
{
    // The division truncates: white gives 255000 / 1000 = 255, and (1, 0, 0) gives 0.
    return (299 * c.r + 587 * c.g + 114 * c.b) / 1000;
}

} // namespace colourtest
