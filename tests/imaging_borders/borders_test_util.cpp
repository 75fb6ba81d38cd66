// Pictures, pixel access and progress capture for the border and composition tests.
#include "borders_test_util.h"

namespace borderstest {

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

QImage patternImage(int width, int height)
{
    static const int kValues[] = {0, 1, 127, 128, 254, 255};
    return makeImage(width, height, [](int x, int y) {
        return Rgb {kValues[(x + 2 * y) % 6], kValues[(3 * x + y + 1) % 6], kValues[(x + y + 4) % 6]};
    });
}

QImage solidImage(int width, int height, Rgb colour)
{
    return makeImage(width, height, [colour](int, int) { return colour; });
}

Rgb at(const QImage& image, int x, int y)
{
    const QRgb c = image.pixel(x, y);
    return {qRed(c), qGreen(c), qBlue(c)};
}

std::vector<std::string> maskOf(const QImage& image, Rgb colour)
{
    std::vector<std::string> rows;
    for (int y = 0; y < image.height(); ++y) {
        std::string line;
        for (int x = 0; x < image.width(); ++x)
            line += at(image, x, y) == colour ? '#' : '.';
        rows.push_back(line);
    }
    return rows;
}

ProgressLog::ProgressLog(mirovex::TImageProcessor& p)
{
    p.setOnProgress(&ProgressLog::record, this);
}

void ProgressLog::record(void* context, int32_t progress)
{
    static_cast<ProgressLog*>(context)->m_values.push_back(progress);
}

} // namespace borderstest
