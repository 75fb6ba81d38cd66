// Helpers shared by the imaging tests of every folder.
#include "imaging_test_util.h"

#include "support/test_env.h"

#include <QFile>

#include <array>
#include <cstdlib>

namespace imagingtest {

// Lets gtest print an Rgb in failure messages.
std::ostream& operator<<(std::ostream& os, const Rgb& c)
{
    return os << "(" << c.r << ", " << c.g << ", " << c.b << ")";
}

Rgb at(const QImage& image, int x, int y)
{
    // QImage::pixel converts from any format, so at reads BGR888 and RGB32 images alike.
    const QRgb c = image.pixel(x, y);
    return {qRed(c), qGreen(c), qBlue(c)};
}

QImage makeImage(int width, int height, const std::function<Rgb(int, int)>& colour)
{
    // Format_BGR888 stores three bytes per pixel in blue, green, red order, which is why the loop
    // writes b first. Rows are reached through scanLine because rows may be padded.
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

QImage levelsImage(int width, int height)
{
    // The levels cover both ends of the byte range and both sides of its midpoint. Each channel
    // picks a level by a different formula of the linear index i. For i = 1 that gives red 1,
    // green kLevels[2] = 127 and blue kLevels[8 % 6] = 127.
    static constexpr std::array<int, 6> kLevels = {0, 1, 127, 128, 254, 255};
    return makeImage(width, height, [&](int x, int y) {
        const int i = x + y * width;
        return Rgb {kLevels[i % 6], kLevels[(i / 6 + 2 * i) % 6], kLevels[(5 * i + 3) % 6]};
    });
}

QImage patternImage(int width, int height)
{
    return levelsImage(width, height).convertToFormat(QImage::Format_RGB32);
}

QImage solidImage(int width, int height, Rgb colour)
{
    return makeImage(width, height, [colour](int, int) { return colour; });
}

QImage solidImage32(int width, int height, Rgb colour)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(qRgb(colour.r, colour.g, colour.b));
    return image;
}

QImage result(const mirovex::TImageProcessor& p)
{
    return p.Picture().convertToFormat(QImage::Format_BGR888);
}

void selectChecker(mirovex::TImageProcessor& p)
{
    // The refresh comes first so that width, height and the selection match the current picture.
    // Cells where x + y is even get 1.
    p.RefreshImageData();
    for (int y = 0; y < p.height(); ++y)
        for (int x = 0; x < p.width(); ++x)
            p.selection().SelectionSetCell(x, y, (x + y) % 2 == 0 ? 1 : 0);
}

// Advances state in place with shifts of 13, 17 and 5 and returns the new value. A state of 0
// stays 0.
uint32_t xorshift(uint32_t& state)
{
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    return state;
}

std::string freeImagePath()
{
    // TAVRINE_FREEIMAGE, when set, overrides the default library path.
    if (const char* env = std::getenv("TAVRINE_FREEIMAGE")) return env;
    return "/usr/lib/x86_64-linux-gnu/libfreeimage.so.3";
}

std::string tempFile(const QString& name)
{
    // Only builds the path inside the directory testenv::makeTempDir returns; no file is written
    // here.
    return (testenv::makeTempDir() + QLatin1Char('/') + name).toStdString();
}

QByteArray readFile(const std::string& path)
{
    QFile f(QString::fromStdString(path));
    // A file that cannot be opened gives an empty array, so the callers' size and content checks
    // fail.
    if (!f.open(QIODevice::ReadOnly)) return {};
    return f.readAll();
}

} // namespace imagingtest
