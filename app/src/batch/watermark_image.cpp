// Watermark images decoded once per run near the size they are drawn.
#include "batch/watermark_image.h"

#include "reducedecode/reduce_decode.h"

#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QImageWriter>
#include <QLoggingCategory>

#include <algorithm>
#include <atomic>
#include <cmath>

Q_LOGGING_CATEGORY(lcWatermark, "tavrine.batch.watermark")

namespace app {

namespace {

// Counts every attempt to decode a file across all instances and threads; it goes up before
// decodeReduced runs, so a decode that gives a null image still counts.
std::atomic<int> g_decodes {0};

/// Watermark files are small pictures; anything beyond this is not read whole into memory.
constexpr qint64 kMaxWatermarkFileBytes = qint64(256) * 1024 * 1024;

} // namespace

int watermarkDecodeCount()
{
    return g_decodes.load();
}

QSize fittedWatermarkSize(int32_t width, int32_t height)
{
    // Sizes that already fit, including zero or negative ones, come back unchanged. Otherwise the
    // smaller ratio scales both sides. For example, 8192 x 2048 gives f = 0.5, so the result is
    // 4096 x 1024, and the clamp keeps each side at least 1.
    if (width <= kMaxWatermarkSide && height <= kMaxWatermarkSide) return QSize(width, height);
    const double f = std::min(double(kMaxWatermarkSide) / width, double(kMaxWatermarkSide) / height);
    return QSize(std::clamp(int(std::lround(width * f)), 1, int(kMaxWatermarkSide)),
        std::clamp(int(std::lround(height * f)), 1, int(kMaxWatermarkSide)));
}

WatermarkImages::WatermarkImages(QString folder)
    : m_folder(std::move(folder))
{
}

namespace {

// One key per path and asked size, so the same file asked at two sizes is made twice.
QString keyOf(const QString& path, int32_t width, int32_t height)
{
    return path + QLatin1Char('\n') + QString::number(width) + QLatin1Char('x') + QString::number(height);
}

} // namespace

DrawnWatermark WatermarkImages::drawn(const QString& path, int32_t width, int32_t height)
{
    const QString key = keyOf(path, width, height);
    std::unique_lock lock(m_lock);
    // Another page making the same image: wait for it rather than decode it twice.
    m_ready.wait(lock, [&] { return !m_making.contains(key); });
    if (const auto it = m_made.constFind(key); it != m_made.constEnd()) return *it;
    // Marking the key before unlocking makes later callers for this key wait above instead of
    // decoding. Callers for other keys go on while make() runs without the lock.
    m_making.insert(key);
    lock.unlock();
    const DrawnWatermark out = make(path, width, height);
    lock.lock();
    // The result is kept even when make() fell back to the original path, so this key is never
    // tried again. notify_all is needed because the waiters may be waiting on different keys.
    m_made.insert(key, out);
    m_making.remove(key);
    m_ready.notify_all();
    return out;
}

// Gives nothing while the image is still being made by another caller.
std::optional<DrawnWatermark> WatermarkImages::made(const QString& path, int32_t width, int32_t height)
{
    std::lock_guard guard(m_lock);
    if (const auto it = m_made.constFind(keyOf(path, width, height)); it != m_made.constEnd()) return *it;
    return std::nullopt;
}

bool WatermarkImages::needsReduction(const QString& path, int32_t width, int32_t height)
{
    const QSize drawnSize = fittedWatermarkSize(width, height);
    // An empty drawn size draws nothing, so there is nothing to decode.
    if (drawnSize.isEmpty()) return false;
    QImageReader reader(path);
    const QByteArray format = reader.format();
    if (format != "png" && format != "jpeg" && format != "gif") return false;
    const QSize size = reader.size();
    // Reduction pays only when reducedSize gives something smaller than the file's full size.
    return size.isValid() && reducedecode::reducedSize(size, drawnSize) != size;
}

DrawnWatermark WatermarkImages::make(const QString& path, int32_t width, int32_t height)
{
    DrawnWatermark out {path, width, height};
    const QSize size = fittedWatermarkSize(width, height);
    // A drawn size over the limit is replaced by the fitted one, and that is what the page draws.
    if (size != QSize(width, height)) {
        qCWarning(lcWatermark).noquote() << "the watermark image" << path << "is drawn at" << size.width() << "x"
                                         << size.height() << "instead of" << width << "x" << height
                                         << ": a watermark image is drawn at most" << kMaxWatermarkSide << "x"
                                         << kMaxWatermarkSide << "pixels";
        out.width = size.width();
        out.height = size.height();
    }
    // An image near its drawn size is drawn from its own file, which is then not read here at all.
    const QFileInfo info(path);
    // Every case here keeps the original file: no drawn size, no private folder, not a regular
    // file, a file over the byte limit, or no reduction needed.
    if (size.isEmpty() || m_folder.isEmpty() || !info.isFile() || info.size() > kMaxWatermarkFileBytes
        || !needsReduction(path, out.width, out.height))
        return out;
    QFile file(path);
    const QByteArray bytes = file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    ++g_decodes;
    const reducedecode::Reduced reduced = reducedecode::decodeReduced(bytes, size);
    // A file that could not be opened reaches the decoder with empty bytes; a null image keeps the
    // original path.
    if (reduced.image.isNull()) return out;
    // Written without compression effort: it is read once per page and goes with the run's folder.
    int number = 0;
    {
        std::lock_guard guard(m_lock);
        // The number is taken under the lock, so makes of different keys running at once write
        // different files.
        number = m_files++;
    }
    const QString made = m_folder + QStringLiteral("/watermark-") + QString::number(number) + QStringLiteral(".png");
    QImageWriter writer(made, "png");
    writer.setQuality(100);
    // If the write fails, out.path stays the original file, so the page still draws the watermark.
    if (writer.write(reduced.image))
        out.path = made;
    else
        qCWarning(lcWatermark).noquote() << "the watermark image could not be kept in" << made << "-"
                                         << writer.errorString();
    return out;
}

} // namespace app
