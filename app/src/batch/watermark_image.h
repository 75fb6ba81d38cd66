// The watermark image of a run: decoded once, near the size it is drawn, instead of whole for every
// page on every worker.
#pragma once

#include <QHash>
#include <QSet>
#include <QSize>
#include <QString>

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <optional>

namespace app {

/// A watermark image is drawn at most this many pixels a side; a larger drawn size is scaled down
/// to fit, keeping its proportions.
inline constexpr int32_t kMaxWatermarkSide = 4096;

/// The drawn size of a watermark asked to be width x height, within kMaxWatermarkSide a side; the
/// size itself when it fits (or is not a size at all).
QSize fittedWatermarkSize(int32_t width, int32_t height);

/// What DrawWaterMarkImage is given for one page.
struct DrawnWatermark {
    QString path;
    int32_t width = 0;
    int32_t height = 0;
};

/// The watermark images of one run, each made once: a JPEG, PNG or GIF much larger than its drawn
/// size is decoded at a size that still covers it (never whole) into a file in the run's private
/// folder, which every page then draws; an image near its drawn size, or of another format, is
/// drawn from its own file. Safe to use from several threads: the first page that needs an image
/// makes it while the others wait.
class WatermarkImages {
public:
    explicit WatermarkImages(QString folder);

    DrawnWatermark drawn(const QString& path, int32_t width, int32_t height);
    /// What drawn() gives, when it has been made already; never waits.
    std::optional<DrawnWatermark> made(const QString& path, int32_t width, int32_t height);
    /// Whether drawn() has to decode the image for this size (a JPEG, PNG or GIF much larger
    /// than it); read from the file's header.
    static bool needsReduction(const QString& path, int32_t width, int32_t height);

private:
    DrawnWatermark make(const QString& path, int32_t width, int32_t height);

    QString m_folder;
    std::mutex m_lock;
    std::condition_variable m_ready;
    QHash<QString, DrawnWatermark> m_made;
    QSet<QString> m_making;
    int m_files = 0;
};

/// Watermark images decoded (to their reduced size) so far in this process (for tests).
int watermarkDecodeCount();

} // namespace app
