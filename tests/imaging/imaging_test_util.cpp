// Shared helpers of the imaging tests.
#include "imaging_test_util.h"

#include "support/test_env.h"

#include <QFile>
#include <cstdlib>

namespace imagingtest {

Rgb pixelAt(const QImage& image, int x, int y)
{
    const QRgb c = image.pixel(x, y);
    return {qRed(c), qGreen(c), qBlue(c)};
}

QImage patternImage(int width, int height)
{
    static constexpr std::array<int, 6> kLevels = {0, 1, 127, 128, 254, 255};
    QImage image(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const int i = x + y * width;
            image.setPixel(x, y, qRgb(kLevels[i % 6], kLevels[(i / 6 + 2 * i) % 6], kLevels[(5 * i + 3) % 6]));
        }
    return image;
}

QImage solidImage(int width, int height, Rgb colour)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(qRgb(colour.r, colour.g, colour.b));
    return image;
}

std::string freeImagePath()
{
    if (const char* env = std::getenv("TAVRINE_FREEIMAGE")) return env;
    return "/usr/lib/x86_64-linux-gnu/libfreeimage.so.3";
}

std::string tempFile(const QString& name)
{
    return (testenv::makeTempDir() + QLatin1Char('/') + name).toStdString();
}

QByteArray readFile(const std::string& path)
{
    QFile f(QString::fromStdString(path));
    if (!f.open(QIODevice::ReadOnly)) return {};
    return f.readAll();
}

} // namespace imagingtest
