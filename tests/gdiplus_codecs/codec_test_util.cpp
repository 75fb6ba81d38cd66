// Helpers of the encoder tests.
#include "codec_test_util.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <cmath>

namespace codectest {

// Pixel n counts across rows like a base-6 number: red is digit 0, green digit 1 and blue digit 2,
// so n = 7 gives red 1, green 1, blue 0; alpha uses digit 3.
QImage channelImage(int width, int height, bool withAlpha)
{
    QImage img(width, height, QImage::Format_ARGB32);
    int n = 0;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x, ++n) {
            const int r = kChannels[n % 6], g = kChannels[(n / 6) % 6], b = kChannels[(n / 36) % 6];
            const int a = withAlpha ? kChannels[(n / 216) % 6] : 255;
            img.setPixel(x, y, qRgba(r, g, b, a));
        }
    return img;
}

// max(1, ...) keeps a 1-pixel width or height from dividing by zero.
QImage gradientImage(int width, int height)
{
    QImage img(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            img.setPixel(x, y,
                qRgb(x * 255 / std::max(1, width - 1), y * 255 / std::max(1, height - 1),
                    (x + y) * 255 / std::max(1, width + height - 2)));
    return img;
}

QString runTool(const QString& program, const QStringList& arguments, bool* ok)
{
    QProcess p;
    p.start(program, arguments);
    // Waits at most 30 seconds; an unfinished process is killed and ok is false, but the output
    // read so far is still returned.
    const bool finished = p.waitForFinished(30000);
    if (ok) *ok = finished && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
    if (!finished) p.kill();
    return QString::fromUtf8(p.readAllStandardOutput());
}

int maxDifference(const QImage& a, const QImage& b)
{
    // Converting both images to ARGB32 lets different formats compare channel by channel;
    // identical pixels give 0.
    if (a.size() != b.size()) return -1;
    const QImage x = a.convertToFormat(QImage::Format_ARGB32), y = b.convertToFormat(QImage::Format_ARGB32);
    int worst = 0;
    for (int row = 0; row < x.height(); ++row)
        for (int col = 0; col < x.width(); ++col) {
            const QRgb p = x.pixel(col, row), q = y.pixel(col, row);
            worst = std::max({worst, std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)),
                std::abs(qBlue(p) - qBlue(q)), std::abs(qAlpha(p) - qAlpha(q))});
        }
    return worst;
}

double psnr(const QImage& a, const QImage& b)
{
    const QImage x = a.convertToFormat(QImage::Format_RGB32), y = b.convertToFormat(QImage::Format_RGB32);
    double sum = 0;
    for (int row = 0; row < x.height(); ++row)
        for (int col = 0; col < x.width(); ++col) {
            const QRgb p = x.pixel(col, row), q = y.pixel(col, row);
            for (int d : {qRed(p) - qRed(q), qGreen(p) - qGreen(q), qBlue(p) - qBlue(q)})
                sum += double(d) * d;
        }
    const double mse = sum / (3.0 * x.width() * x.height());
    return mse == 0 ? 99.0 : 10.0 * std::log10(255.0 * 255.0 / mse);
}

QStringList folderEntries(const QString& path)
{
    // Hidden and system entries count too, so the list is empty only for a folder with nothing in
    // it.
    return QDir(path).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
}

} // namespace codectest
