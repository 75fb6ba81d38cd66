// Helpers of the distortion and undo tests.
#include "distort_test_util.h"

#include <array>

namespace distorttest {

std::ostream& operator<<(std::ostream& os, const Rgb& c)
{
    return os << "(" << c.r << ", " << c.g << ", " << c.b << ")";
}

QImage makeImage(int width, int height, const std::function<Rgb(int, int)>& colour)
{
    QImage image(width, height, QImage::Format_BGR888);
    for (int y = 0; y < height; ++y) {
        uchar* line = image.scanLine(y);
        for (int x = 0; x < width; ++x, line += 3) {
            const Rgb c = colour(x, y);
            line[0] = uchar(c.b);
            line[1] = uchar(c.g);
            line[2] = uchar(c.r);
        }
    }
    return image;
}

QImage positionImage(int width, int height)
{
    return makeImage(width, height, [](int x, int y) { return Rgb {x, y, 200}; });
}

QImage levelsImage(int width, int height)
{
    static constexpr std::array<int, 6> kLevels = {0, 1, 127, 128, 254, 255};
    return makeImage(width, height, [&](int x, int y) {
        const int i = x + y * width;
        return Rgb {kLevels[i % 6], kLevels[(i / 6 + 2 * i) % 6], kLevels[(5 * i + 3) % 6]};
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

std::string mapText(const QImage& image)
{
    std::string out;
    for (int y = 0; y < image.height(); ++y) {
        if (y) out += "|";
        for (int x = 0; x < image.width(); ++x) {
            if (x) out += " ";
            const Rgb c = at(image, x, y);
            out += c.b == 200 ? std::to_string(c.r) + "." + std::to_string(c.g) : std::string("#");
        }
    }
    return out;
}

EngineState stateOf(const mirovex::TImageProcessor& p)
{
    EngineState s;
    s.picture = p.Picture();
    s.width = p.width();
    s.height = p.height();
    for (int32_t y = 0; y < p.height(); ++y) {
        s.grid.append(reinterpret_cast<const char*>(p.row(y)), p.rowBytes());
        s.cells.append(reinterpret_cast<const char*>(p.selection().row(y)), size_t(p.width()));
    }
    return s;
}

} // namespace distorttest
