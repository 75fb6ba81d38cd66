// Helpers shared by the benchmarks.
#pragma once

#include <QImage>
#include <QStringList>
#include <QTemporaryDir>
#include <functional>
#include <string>

namespace bench {

/// For a benchmark of the program's windows: the offscreen platform unless another is asked for,
/// and a registry store and program folder of its own inside `scratch`. Call before the
/// application object exists.
void usePrivateProgramFolders(const QTemporaryDir& scratch);

/// Median wall time of `runs` calls of `work`, in milliseconds.
double medianMs(int runs, const std::function<void()>& work);
/// The same, with `prepare` run untimed before each call of `work`.
double medianMs(int runs, const std::function<void()>& prepare, const std::function<void()>& work);

/// A page-like picture: smooth gradients with text-like hard edges, the same on every run.
QImage pagePicture(int width, int height);

/// ImageMagick's `convert` program itself, resolved once and named on standard output the first
/// time: $TAVRINE_MAGICK when set, else `convert` from PATH followed through its links, else the
/// binaries the system's alternatives point at (/usr/bin/convert-im6.q16, ...). A script is passed
/// over wherever it is found: a wrapper may do more than ImageMagick, and its own start-up would be
/// timed with it. Empty when there is none.
QString magickBinary();

/// Figures below these are not told apart from nothing, and get no ratio. ImageMagick's are whole
/// runs of a process less its bare read and write, medians whose run-to-run spread is about a
/// millisecond; ours are timed in the process by a clock of microseconds.
inline constexpr double kMagickFloorMs = 1.0;
inline constexpr double kOursFloorMs = 0.005;

/// Runs ImageMagick (magickBinary()) with these arguments; true when it succeeded within the time.
bool runConvert(const QStringList& args, int timeoutMs = 120000);

/// Median time of `convert` with these arguments over `runs` runs (-1 when it failed).
double convertMedianMs(int runs, const QStringList& args);

/// Megapixels per second for `pixels` processed in `ms`.
inline double mpxPerSecond(double pixels, double ms)
{
    return ms > 0 ? pixels / 1e6 / (ms / 1000.0) : 0;
}

/// What a clock measures: wall time, or the CPU time of this thread plus that of every child that
/// has finished (so a busy machine skews the figures less).
enum class Clock { Wall, Cpu };

/// The fastest and the median of a series of timed runs, in milliseconds.
struct Timing {
    double best = 0; // the fastest run: what one core does when the machine leaves it alone
    double median = 0;
};

/// `runs` (at least one) timed calls of `work`, each after an untimed call of `prepare`.
Timing timeRuns(
    int runs, const std::function<void()>& prepare, const std::function<void()>& work, Clock clock = Clock::Wall);

/// The arguments of the picture benchmarks: [runs] [width] [height] [ours] ("ours": without
/// ImageMagick, as also when it is not installed).
struct PictureArgs {
    int runs = 5;
    int width = 1280;
    int height = 2000;
    bool magick = false;
    double mpx() const { return double(width) * height / 1e6; }
};
PictureArgs pictureArgs(int argc, char** argv, int defaultRuns = 5);

/// A page-like picture in 24-bit BGR: smooth gradients, text-like hard edges and a flat light area
/// (the lower left), the same on every run.
QImage flatPagePicture(int width, int height);

/// Runs ImageMagick's `convert` on one thread, as our operations run; true when it succeeded.
bool runMagick(const QStringList& args);

/// ImageMagick on the same pixels as ours: the picture is written once as PPM into a temporary
/// folder, each case runs `convert in <ops> out`, and its bare read and write of the file is timed
/// apart so that it can be taken off its figures. When not `enabled` (or the folder failed) it
/// times nothing and every figure is 0.
class MagickBaseline {
public:
    /// How the benchmark times one series of `work`: the single figure it reports for it.
    using Timer = std::function<double(const std::function<void()>& work)>;

    MagickBaseline(const QImage& picture, bool enabled, Timer timer);

    bool enabled() const { return m_enabled; }
    /// A path in the temporary folder, for the extra files a case reads.
    QString filePath(const QString& name) const { return m_dir.filePath(name); }
    /// The bare read and write.
    double readWriteMs() const;
    /// `ops` between the read and the write, all of it; -1 when `convert` failed.
    double grossMs(const QStringList& ops) const;
    /// `ops` net of `baseline` (at least 0); -1 (no figure) when `ops` is empty or failed.
    double netMs(const QStringList& ops, double baseline) const;

private:
    QTemporaryDir m_dir;
    bool m_enabled;
    QString m_in;
    QString m_out;
    Timer m_timer;
};

/// The line that shows the bare read and write taken off ImageMagick's figures.
void printMagickBaseline(int nameWidth, int width, int height, double ms);

/// The ImageMagick columns of a row, each after one space: its time, its megapixels per second and
/// its time over ours (above 1: we are faster); "n/a" where it has no figure (`theirs` < 0), and
/// no ratio where either figure is below its floor.
void printMagickColumns(double mpx, double ours, double theirs);

/// theirs / ours as text ("%.2fx"), or why there is none: "n/a" without a figure of theirs,
/// "(floor)" when a figure is below its measuring floor.
std::string ratioText(double ours, double theirs);

} // namespace bench
