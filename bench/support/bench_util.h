// Helpers shared by the benchmarks.
#pragma once

#include <QImage>
#include <QStringList>
#include <QTemporaryDir>
#include <cstdio>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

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

/// Ours against ImageMagick. A ratio is taken of two figures of different kinds: ours is the fastest
/// of many short calls in this thread's CPU time, which a busy machine hardly moves; ImageMagick's
/// is the difference of two whole runs of a process (with and without the operation), the fastest
/// of several each, which a busy spell of a few seconds slows by 10-20 % or more. And either side of
/// some cases runs up to half as fast again in one process as in the next (where its memory lands).
/// So every case is timed in kComparePasses passes over the whole list of cases, each pass in a
/// process of its own (a busy spell or a slow process falls on a pass or two of a case, seldom on
/// most), and its ratio is the median of the passes' ratios; the range shown leaves out the
/// kCompareOutliers highest and lowest.
inline constexpr int kComparePasses = 5;
inline constexpr int kCompareOutliers = 1;
/// Rounds of turns in one pass of a case, at the least: ours for kOursRoundMs of CPU time,
/// ImageMagick's bare read and write, ImageMagick with the operators.
inline constexpr int kMagickMinRounds = 5;
inline constexpr double kOursRoundMs = 60.0;
inline constexpr int kOursMaxRuns = 1000; ///< calls of ours in one pass, at most
/// Figures below these get no ratio ("(floor)"): ImageMagick's net time of one run (every
/// application of the operators together) moves by a few milliseconds between runs; ours, below
/// half a millisecond, by more than a tenth.
inline constexpr double kMagickFloorMs = 40.0;
inline constexpr double kOursFloorMs = 0.5;
/// A ratio whose passes are further apart than this share of it does not repeat: it is shown as
/// "(unsteady)" with its range.
inline constexpr double kSteadySpread = 0.10;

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

/// ImageMagick's time for one case.
struct MagickTime {
    double ms = -1; ///< one application of the operators, net of the bare read and write; -1: none
    double netMs = 0; ///< every application in one run together, net: what the floor is judged on
    int repeats = 1; ///< applications in one run
    bool measurable() const { return ms >= 0 && netMs >= kMagickFloorMs; }
};

/// One case against ImageMagick: ours (`work`, each call after an untimed `prepare`) and the
/// operators ImageMagick runs between its read and its write (none: no counterpart), `repeats`
/// times in one run. An operation much shorter than ImageMagick's own start, read and write would
/// stay below the floor once: where it costs the same on its own result it is applied several
/// times, a number fixed by the case (its cost per application depends on it: the first one of a
/// run takes fresh memory), so that its net time at the default size passes the floor; its figure
/// is then per application.
struct MagickCase {
    std::string name;
    std::function<void()> prepare, work;
    QStringList ops;
    int repeats = 1;
};

/// A case's figures over the passes: ours (the fastest call and the median call) and theirs are
/// the medians of the passes' figures, the ratio (theirs / ours) the median of the passes' ratios
/// with the lowest and highest; -1 where there is none (no counterpart, below a floor).
struct CaseFigures {
    Timing ours;
    MagickTime theirs;
    double ratio = -1, ratioLow = 0, ratioHigh = 0;
    bool steady() const { return ratio > 0 && ratioHigh - ratioLow <= kSteadySpread * ratio; }
};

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
    /// Every case in kComparePasses passes over the list, `rounds` rounds of turns between ours and
    /// ImageMagick in all (at least kMagickMinRounds in each pass), so that a busy machine weighs on
    /// both alike. ImageMagick is timed in the CPU time of its process (user and system). Each pass
    /// runs in a process of its own, this program started again with the arguments pictureArgs was
    /// given (without them every pass runs here), where each case is first called once untimed (the
    /// first touch of its memory). Without ImageMagick (not enabled)
    /// ours are timed alone, in passes all the same. Says on standard output that it times `what` so.
    std::vector<CaseFigures> compare(int rounds, const std::vector<MagickCase>& cases, const char* what) const;

private:
    QTemporaryDir m_dir;
    bool m_enabled;
    QString m_in;
    QString m_out;
    Timer m_timer;
};

/// MagickBaseline::compare on the cases of a picture benchmark (each with `name`, `magick` and
/// `repeats`), each with an Object of its own: `prepare(object, case)` sets it up before every
/// call, `run(object, case)` is ours (false: it failed). Nothing, and a line on standard error,
/// when a call of ours failed.
template <class Object, class Cases, class Prepare, class Run>
std::optional<std::vector<CaseFigures>> compareCases(
    const MagickBaseline& magick, int rounds, const Cases& cases, const char* what, Prepare prepare, Run run)
{
    std::vector<std::unique_ptr<Object>> objects;
    bool ok = true;
    std::vector<MagickCase> timed;
    for (const auto& c : cases) {
        Object* object = objects.emplace_back(std::make_unique<Object>()).get();
        timed.push_back({c.name, [object, &c, prepare] { prepare(*object, c); },
            [object, &c, &ok, run] { ok = run(*object, c) && ok; }, c.magick, c.repeats});
    }
    std::vector<CaseFigures> figures = magick.compare(rounds, timed, what);
    if (!ok) {
        std::fprintf(stderr, "a %s failed\n", what);
        return std::nullopt;
    }
    return figures;
}

/// The line that shows the bare read and write taken off ImageMagick's figures.
void printMagickBaseline(int nameWidth, int width, int height, double ms);

/// The ImageMagick columns of a row, each after one space: its time, its megapixels per second and
/// its time over ours (above 1: we are faster); "n/a" where it has no figure (`theirs` < 0), and
/// no ratio where either figure is below its floor.
void printMagickColumns(double mpx, double ours, double theirs);
/// The same for a case of MagickBaseline::compare: the ratio with its range over the passes (or
/// "(unsteady)" and the range), and how often ImageMagick applied the operators in one run where
/// that was more than once.
void printMagickColumns(double mpx, const CaseFigures& figures);

/// theirs / ours as text ("%.2fx"), or why there is none: "n/a" without a figure of theirs,
/// "(floor)" when a figure is below its measuring floor.
std::string ratioText(double ours, double theirs);

} // namespace bench
