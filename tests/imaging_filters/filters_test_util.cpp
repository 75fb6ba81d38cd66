// Pictures and pixel access for the filter tests.
#include "filters_test_util.h"

namespace filtertest {

std::ostream& operator<<(std::ostream& os, const Rgb& c)
{
    return os << "(" << c.r << ", " << c.g << ", " << c.b << ")";
}

QImage makeImage(int width, int height, const std::function<Rgb(int, int)>& colour)
{
    QImage image(width, height, QImage::Format_BGR888);
    for (int y = 0; y < height; ++y) {
        uchar* line = image.scanLine(y);
        for (int x = 0; x < width; ++x) {
            const Rgb c = colour(x, y);
            line[3 * x] = static_cast<uchar>(c.b);
            line[3 * x + 1] = static_cast<uchar>(c.g);
            line[3 * x + 2] = static_cast<uchar>(c.r);
        }
    }
    return image;
}

namespace {
uint32_t next(uint32_t& state)
{
    // xorshift32: independent of the engine's generator.
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    return state;
}
} // namespace

QImage randomImage(int width, int height, uint32_t seed)
{
    uint32_t state = seed | 1u;
    return makeImage(width, height, [&](int, int) {
        const uint32_t v = next(state);
        return Rgb {int(v & 0xFF), int((v >> 8) & 0xFF), int((v >> 16) & 0xFF)};
    });
}

QImage fewValuesImage(int width, int height, uint32_t seed)
{
    static const int kValues[] = {0, 1, 127, 128, 255};
    uint32_t state = seed | 1u;
    return makeImage(width, height, [&](int, int) {
        const uint32_t v = next(state);
        return Rgb {kValues[v % 5], kValues[(v >> 8) % 5], kValues[(v >> 16) % 3]};
    });
}

Rgb at(const QImage& image, int x, int y)
{
    const QRgb c = image.pixel(x, y);
    return {qRed(c), qGreen(c), qBlue(c)};
}

QImage result(const mirovex::TImageProcessor& p)
{
    return p.Picture().convertToFormat(QImage::Format_BGR888);
}

void selectChecker(mirovex::TImageProcessor& p)
{
    p.RefreshImageData();
    for (int y = 0; y < p.height(); ++y)
        for (int x = 0; x < p.width(); ++x)
            p.selection().SelectionSetCell(x, y, (x + y) % 2 == 0 ? 1 : 0);
}

} // namespace filtertest
