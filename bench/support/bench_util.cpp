// Helpers shared by the benchmarks.
#include "bench_util.h"

#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>

#include <sys/resource.h>
#include <time.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

namespace bench {

void usePrivateProgramFolders(const QTemporaryDir& scratch)
{
    // The offscreen platform is set only when QT_QPA_PLATFORM is unset, so a platform the caller
    // chose is kept. The two program variables are overwritten on each call and point inside the
    // scratch folder.
    if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
    setenv("TAVRINE_REGISTRY", (scratch.path() + QStringLiteral("/registry")).toLocal8Bit().constData(), 1);
    setenv("TAVRINE_APP_FOLDER", (scratch.path() + QStringLiteral("/app")).toLocal8Bit().constData(), 1);
}

double medianMs(int runs, const std::function<void()>& work)
{
    // Passes an empty prepare step, so the runs are timed just as in the two-step form.
    return medianMs(
        runs, [] {}, work);
}

double medianMs(int runs, const std::function<void()>& prepare, const std::function<void()>& work)
{
    // Zero or negative runs give 0 without calling work at all. Otherwise the result is the median
    // from timeRuns on its default wall clock.
    return runs > 0 ? timeRuns(runs, prepare, work).median : 0;
}

namespace {

double cpuMs()
{
    // Adds the CPU time of the calling thread to the user and system time of children that have
    // ended and been waited for. A child that is still running adds nothing, so a convert run
    // counts only once it has finished.
    timespec ts {};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    rusage children {};
    getrusage(RUSAGE_CHILDREN, &children);
    const auto ms = [](const timeval& t) { return double(t.tv_sec) * 1000.0 + double(t.tv_usec) / 1000.0; };
    return double(ts.tv_sec) * 1000.0 + double(ts.tv_nsec) / 1e6 + ms(children.ru_utime) + ms(children.ru_stime);
}

double wallMs()
{
    // The steady clock's epoch is arbitrary, so the value only has meaning as the difference of
    // two readings.
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

} // namespace

Timing timeRuns(int runs, const std::function<void()>& prepare, const std::function<void()>& work, Clock clock)
{
    const auto now = clock == Clock::Cpu ? cpuMs : wallMs;
    std::vector<double> times;
    // Makes at least one run even when runs is 0 or negative, so times is never empty and front()
    // and the middle index stay valid.
    for (int i = 0; i < std::max(runs, 1); ++i) {
        prepare();
        const double start = now();
        work();
        times.push_back(now() - start);
    }
    std::sort(times.begin(), times.end());
    // Takes the middle element after sorting, which for an even count is the upper middle. For
    // example, runs of 3, 5, 7 and 9 ms give a median of 7 (index 2).
    return {times.front(), times[times.size() / 2]};
}

namespace {

/// This program's arguments, as pictureArgs saw them: MagickBaseline::compare runs it again with
/// them for each pass.
QStringList& ownArguments()
{
    // compare relaunches this program with these arguments. When the list is empty because
    // pictureArgs was never called, compare runs every pass in-process instead.
    static QStringList arguments;
    return arguments;
}

/// Set in the environment of a pass's process: the pass it makes.
constexpr char kPassVariable[] = "TAVRINE_BENCH_PASS";
/// The start of the line a pass's process writes for each case.
constexpr char kPassLine[] = "@pass-case";

} // namespace

PictureArgs pictureArgs(int argc, char** argv, int defaultRuns)
{
    // Cleared first, so a second call replaces the arguments instead of appending to them.
    ownArguments().clear();
    for (int i = 1; i < argc; ++i)
        ownArguments() << QString::fromLocal8Bit(argv[i]);
    PictureArgs args;
    // atoi gives 0 for text that is not a number, and the max turns that into 1 run. For example,
    // "abc" gives runs 1.
    args.runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : defaultRuns;
    if (argc > 2) args.width = std::atoi(argv[2]);
    if (argc > 3) args.height = std::atoi(argv[3]);
    // The comparison stays on unless the fourth argument is exactly "ours". Calling magickBinary
    // here also resolves and prints the binary the first time.
    args.magick = !(argc > 4 && std::string(argv[4]) == "ours") && !magickBinary().isEmpty();
    return args;
}

QImage flatPagePicture(int width, int height)
{
    // Each pixel is three bytes in BGR order, so line[0] is blue and line[2] is red, and the
    // pointer moves by 3 per pixel.
    QImage image(width, height, QImage::Format_BGR888);
    // A fixed seed and a linear congruential step make the noise, and so the whole picture,
    // identical in every run and in every pass process.
    uint32_t noise = 12345;
    for (int y = 0; y < height; ++y) {
        uchar* line = image.scanLine(y);
        for (int x = 0; x < width; ++x, line += 3) {
            noise = noise * 1103515245u + 12345u;
            // Ink lies on diagonal bands where x/7 + y/11 is a multiple of 5, and only where noise
            // bits 16-17 are not both zero, which is about three pixels in four. For example,
            // x=35, y=0 gives 5, which is on a band.
            const bool ink = ((x / 7 + y / 11) % 5 == 0) && ((noise >> 16) & 3);
            // The flat area is the lower half (y > height/2) within the left third. It is a
            // uniform 240 grey wherever ink does not cover it.
            const bool flat = y > height / 2 && x < width / 3;
            // Blue is 200 to 239 from the noise. Green and red are vertical and horizontal
            // gradients from 0 towards 255.
            line[0] = uchar(ink ? 30 : (flat ? 240 : 200 + int((noise >> 24) % 40)));
            line[1] = uchar(ink ? 20 : (flat ? 240 : (y * 255) / height));
            line[2] = uchar(ink ? 20 : (flat ? 240 : (x * 255) / width));
        }
    }
    return image;
}

bool runMagick(const QStringList& args)
{
    // The single-thread limit is put before every argument list. The timeout is 600000 ms, in
    // place of runConvert's default of 120000.
    return runConvert(
        QStringList {QStringLiteral("-limit"), QStringLiteral("thread"), QStringLiteral("1")} + args, 600000);
}

// m_dir is declared before m_enabled, so it is already constructed when isValid is tested. The
// file paths are built even when disabled, but nothing is written then.
MagickBaseline::MagickBaseline(const QImage& picture, bool enabled, Timer timer)
    : m_enabled(enabled && m_dir.isValid())
    , m_in(m_dir.filePath(QStringLiteral("in.ppm")))
    , m_out(m_dir.filePath(QStringLiteral("out.ppm")))
    , m_timer(std::move(timer))
{
    if (m_enabled) picture.save(m_in, "PPM");
}

double MagickBaseline::readWriteMs() const
{
    // Only the time is returned. Whether convert succeeded is not consulted here, unlike in
    // grossMs.
    return m_enabled ? m_timer([&] { runMagick({m_in, m_out}); }) : 0;
}

double MagickBaseline::grossMs(const QStringList& ops) const
{
    if (!m_enabled) return -1;
    bool ok = true;
    // ok is combined across every run the timer makes, so one failed run turns the whole figure
    // into -1.
    const double ms = m_timer([&] { ok = runMagick(QStringList {m_in} + ops + QStringList {m_out}) && ok; });
    return ok ? ms : -1;
}

double MagickBaseline::netMs(const QStringList& ops, double baseline) const
{
    if (ops.isEmpty()) return -1;
    const double gross = grossMs(ops);
    // A gross time below the baseline is clamped to 0. For example, gross 95 with baseline 100
    // gives 0, and gross 130 gives 30.
    return gross < 0 ? -1 : std::max(gross - baseline, 0.0);
}

namespace {

/// One pass of one case: ours' fastest and median call, ImageMagick's net time.
struct Pass {
    Timing ours;
    MagickTime theirs;
};

std::vector<CaseFigures> figuresOf(const std::vector<std::vector<Pass>>& passes);

double medianOf(std::vector<double> v)
{
    // An empty list gives 0; otherwise the upper middle element. v is taken by value, so sorting
    // leaves the caller's data untouched.
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

} // namespace

std::vector<CaseFigures> MagickBaseline::compare(
    int rounds, const std::vector<MagickCase>& cases, const char* what) const
{
    // How fast a case runs can differ from one process to the next (where its memory lands), by up
    // to a half for some: so each pass runs in a process of its own, this program again, which
    // makes the pass and writes its figures.
    const bool inPassProcess = qEnvironmentVariableIsSet(kPassVariable);
    if (!inPassProcess) {
        std::printf("timing every %s in %d passes, each in a process of its own...\n", what, kComparePasses);
        std::fflush(stdout);
    }
    std::vector<std::vector<Pass>> passes(cases.size());
    // When this is the parent and the arguments are known, it relaunches this executable once per
    // pass and collects each child's printed figures instead of timing here.
    if (!inPassProcess && !ownArguments().isEmpty()) {
        for (int passIndex = 0; passIndex < kComparePasses; ++passIndex) {
            QProcess process;
            QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
            environment.insert(QString::fromLatin1(kPassVariable), QString::number(passIndex + 1));
            process.setProcessEnvironment(environment);
            // Only stdout is captured and parsed. Other stdout lines from the child, such as
            // magickBinary's report, fail the match below and are dropped.
            process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
            // On Linux /proc/self/exe names this very executable, so the child runs the same
            // benchmark with the same arguments and reaches compare again.
            process.start(QStringLiteral("/proc/self/exe"), ownArguments());
            // Waits without a time limit (-1). A crash or non-zero exit of any pass ends the whole
            // program with status 1.
            if (!process.waitForFinished(-1) || process.exitStatus() != QProcess::NormalExit
                || process.exitCode() != 0) {
                std::fprintf(stderr, "pass %d failed\n", passIndex + 1);
                std::exit(1);
            }
            for (const QByteArray& line : process.readAllStandardOutput().split('\n')) {
                size_t index = 0;
                Pass p;
                // A line counts only when all six fields parse and the index is in range. For
                // example, "@pass-case 2 1.5 1.7 12.3 24.6 2" adds a pass to case 2.
                if (std::sscanf(line.constData(), (QByteArray(kPassLine) + " %zu %lf %lf %lf %lf %d").constData(),
                        &index, &p.ours.best, &p.ours.median, &p.theirs.ms, &p.theirs.netMs, &p.theirs.repeats)
                        == 6
                    && index < cases.size())
                    passes[index].push_back(p);
            }
        }
        return figuresOf(passes);
    }
    for (const MagickCase& c : cases) {
        // Makes one untimed call per case before any timing, so the first touch of each case's
        // memory stays out of the figures.
        c.prepare();
        c.work();
    }
    // Splits the rounds over the passes, rounding up, with a floor. For example, 12 rounds over 5
    // passes give 3, which is raised to kMagickMinRounds, 5.
    rounds = std::max((rounds + kComparePasses - 1) / kComparePasses, kMagickMinRounds); // in each pass
    bool ok = true;
    // convert has finished by the time the clock is read again, so its user and system time land
    // in cpuMs's children term. Any failure clears ok for the current case.
    const auto magickCpu = [&](const QStringList& args) {
        return timeRuns(
            1, [] {}, [&] { ok = runMagick(args) && ok; }, Clock::Cpu)
            .best;
    };
    const QStringList bare {m_in, m_out};
    // Repeats the operator list `times` times between input and output. For example, {-blur, 0x2}
    // twice gives "in -blur 0x2 -blur 0x2 out".
    const auto applied = [&](const QStringList& ops, int times) {
        QStringList args {m_in};
        for (int i = 0; i < times; ++i)
            args += ops;
        return args << m_out;
    };
    // One pass of a case with `repeats` applications in each run of ImageMagick.
    const auto pass = [&](const MagickCase& c, bool withMagick, int repeats) {
        Pass p;
        const QStringList with = applied(c.ops, repeats);
        std::vector<double> ours;
        double fastestBare = 1e300, fastestWith = 1e300;
        for (int round = 0; round < rounds; ++round) {
            double timed = 0;
            // Calls ours until kOursRoundMs of CPU time is spent or kOursMaxRuns calls have been
            // made in total across rounds. Past that total, each round makes exactly one call.
            do {
                c.prepare();
                const double start = cpuMs();
                c.work();
                ours.push_back(cpuMs() - start);
                timed += ours.back();
            } while (timed < kOursRoundMs && int(ours.size()) < kOursMaxRuns);
            if (!withMagick) continue;
            fastestBare = std::min(fastestBare, magickCpu(bare));
            fastestWith = std::min(fastestWith, magickCpu(with));
        }
        std::sort(ours.begin(), ours.end());
        p.ours = {ours.front(), ours[ours.size() / 2]};
        if (withMagick) {
            p.theirs.repeats = repeats;
            // Takes the fastest run with the operators minus the fastest bare run, clamped at 0,
            // then divides by the repeats. For example, 180 with and 100 bare at 4 repeats give
            // netMs 80 and ms 20.
            p.theirs.netMs = std::max(fastestWith - fastestBare, 0.0);
            p.theirs.ms = p.theirs.netMs / repeats;
        }
        return p;
    };

    // In a pass's process one pass, its figures written for the program that started it; without
    // the arguments to start passes (pictureArgs was not called) every pass here.
    for (int passIndex = 0; passIndex < (inPassProcess ? 1 : kComparePasses); ++passIndex) {
        for (size_t i = 0; i < cases.size(); ++i) {
            const MagickCase& c = cases[i];
            ok = true;
            // ImageMagick is timed only when enabled and the case has operators. Repeats below 1
            // become 1, so the division above never divides by zero.
            Pass p = pass(c, m_enabled && !c.ops.isEmpty(), std::max(c.repeats, 1));
            // A failed convert in any round resets theirs to its defaults (ms -1), which figuresOf
            // reads as no figure.
            if (!ok) p.theirs = MagickTime();
            passes[i].push_back(p);
            if (inPassProcess)
                std::printf("%s %zu %.17g %.17g %.17g %.17g %d\n", kPassLine, i, p.ours.best, p.ours.median,
                    p.theirs.ms, p.theirs.netMs, p.theirs.repeats);
        }
    }
    if (inPassProcess) {
        std::fflush(stdout);
        // A pass's process ends here with status 0 instead of returning, so the benchmark code
        // after compare never runs in it.
        std::exit(0);
    }
    return figuresOf(passes);
}

namespace {

std::vector<CaseFigures> figuresOf(const std::vector<std::vector<Pass>>& passes)
{
    std::vector<CaseFigures> figures;
    for (const std::vector<Pass>& of : passes) {
        CaseFigures f;
        std::vector<double> best, median, ms, net, ratios;
        bool measured = true;
        for (const Pass& p : of) {
            best.push_back(p.ours.best);
            median.push_back(p.ours.median);
            // Their figures count only if every pass had one. A single -1 leaves f.theirs at its
            // defaults (ms -1).
            measured = measured && p.theirs.ms >= 0;
            ms.push_back(p.theirs.ms);
            net.push_back(p.theirs.netMs);
            // A pass gives a ratio only when its net time passes kMagickFloorMs and ours' fastest
            // call reaches kOursFloorMs. The ratio divides by ours' fastest call, not by its
            // median.
            if (p.theirs.measurable() && p.ours.best >= kOursFloorMs) ratios.push_back(p.theirs.ms / p.ours.best);
        }
        f.ours = {medianOf(best), medianOf(median)};
        if (measured) {
            f.theirs.ms = medianOf(ms);
            f.theirs.netMs = medianOf(net);
            // repeats is fixed per case, so the first pass's value stands for all passes.
            f.theirs.repeats = of.front().theirs.repeats;
        }
        // A ratio only where every pass gave one; its range is that of the passes between the
        // fastest and the slowest (kCompareOutliers of each end left out).
        if (!ratios.empty() && ratios.size() == of.size()) {
            std::sort(ratios.begin(), ratios.end());
            f.ratio = medianOf(ratios);
            // Never cuts past the middle. With 5 ratios the cut is 1 and the range is ratios[1] to
            // ratios[3]; with 2 ratios the cut is 0 and both are kept.
            const size_t cut = std::min<size_t>(kCompareOutliers, (ratios.size() - 1) / 2);
            f.ratioLow = ratios[cut];
            f.ratioHigh = ratios[ratios.size() - 1 - cut];
        }
        figures.push_back(f);
    }
    return figures;
}

} // namespace

void printMagickBaseline(int nameWidth, int width, int height, double ms)
{
    std::printf("%-*s %dx%d  imagemagick read+write alone %8.1f ms (taken off its figures)\n", nameWidth, "baseline",
        width, height, ms);
}

std::string ratioText(double ours, double theirs)
{
    // A negative value means there is no figure. It is tested before the floors, so "n/a" takes
    // precedence over "(floor)".
    if (theirs < 0) return "n/a";
    // For example, theirs 30 ms is under the 40 ms floor and gives "(floor)", while theirs 80 with
    // ours 20 gives "4.00x".
    if (theirs < kMagickFloorMs || ours < kOursFloorMs) return "(floor)";
    char text[32];
    std::snprintf(text, sizeof text, "%.2fx", theirs / ours);
    return text;
}

void printMagickColumns(double mpx, double ours, double theirs)
{
    // A zero time gets no megapixels-per-second column, so nothing is divided by it. Otherwise
    // throughput is mpx/ms*1000, so 2.56 Mpx in 80 ms gives 32.0.
    if (theirs < 0)
        std::printf(" %10s %10s", "n/a", "");
    else if (theirs <= 0)
        std::printf(" %10.1f %10s   %s", theirs, "", ratioText(ours, theirs).c_str());
    else
        std::printf(" %10.1f %10.1f   %s", theirs, mpx / theirs * 1000, ratioText(ours, theirs).c_str());
}

void printMagickColumns(double mpx, const CaseFigures& f)
{
    if (f.theirs.ms < 0) {
        std::printf(" %10s %10s", "n/a", "");
        return;
    }
    if (f.theirs.ms > 0)
        std::printf(" %10.1f %10.1f", f.theirs.ms, mpx / f.theirs.ms * 1000);
    else
        std::printf(" %10.1f %10s", f.theirs.ms, "");
    char ratio[64];
    // ratio stays -1 unless every pass gave one. A ratio whose spread exceeds kSteadySpread of it
    // is shown only as its range.
    if (f.ratio < 0)
        std::snprintf(ratio, sizeof ratio, "(floor)");
    else if (f.steady())
        std::snprintf(ratio, sizeof ratio, "%.2fx (%.2f-%.2f)", f.ratio, f.ratioLow, f.ratioHigh);
    else
        std::snprintf(ratio, sizeof ratio, "(unsteady %.2f-%.2f)", f.ratioLow, f.ratioHigh);
    std::printf("   %-20s", ratio);
    if (f.theirs.repeats > 1) std::printf(" %d in one run", f.theirs.repeats);
}

QImage pagePicture(int width, int height)
{
    // Uses 32-bit pixels and has no flat area. Because the seed and the ink rule are the same, the
    // ink pattern matches flatPagePicture's.
    QImage image(width, height, QImage::Format_RGB32);
    uint32_t noise = 12345;
    for (int y = 0; y < height; ++y) {
        QRgb* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < width; ++x) {
            noise = noise * 1103515245u + 12345u;
            const bool ink = ((x / 7 + y / 11) % 5 == 0) && ((noise >> 16) & 3);
            line[x]
                = ink ? qRgb(20, 20, 30) : qRgb((x * 255) / width, (y * 255) / height, 200 + int((noise >> 24) % 40));
        }
    }
    return image;
}

namespace {

bool isScript(const QString& path)
{
    QFile file(path);
    // A file that cannot be opened counts as a script, so resolveMagick skips it. Otherwise only
    // the first two bytes are compared with "#!".
    return !file.open(QIODevice::ReadOnly) || file.read(2) == "#!";
}

QString resolveMagick()
{
    QStringList candidates;
    // The environment's choice is tried first but must pass the same checks. If it fails them, the
    // search falls through to the other candidates.
    if (const QString chosen = qEnvironmentVariable("TAVRINE_MAGICK"); !chosen.isEmpty()) candidates << chosen;
    candidates << QStandardPaths::findExecutable(QStringLiteral("convert"))
               << QStandardPaths::findExecutable(QStringLiteral("magick")) << QStringLiteral("/usr/bin/convert")
               << QStringLiteral("/usr/bin/convert-im6.q16") << QStringLiteral("/usr/bin/convert-im7.q16");
    for (const QString& candidate : candidates) {
        if (candidate.isEmpty()) continue;
        const QFileInfo info(candidate);
        // canonicalFilePath follows symbolic links and is empty for a path that does not exist,
        // which skips that candidate.
        const QString real = info.canonicalFilePath();
        if (real.isEmpty() || !QFileInfo(real).isExecutable() || isScript(real)) continue;
        return real;
    }
    return {};
}

} // namespace

QString magickBinary()
{
    // The function-local static makes the search and the printed line happen on the first call
    // only.
    static const QString binary = [] {
        const QString found = resolveMagick();
        QString version;
        if (!found.isEmpty()) {
            QProcess proc;
            proc.start(found, {QStringLiteral("-version")});
            // Only the first line of the -version output is kept. If the query runs past 20 s the
            // version stays blank, but the binary is still used.
            if (proc.waitForFinished(20000))
                version = QString::fromLocal8Bit(proc.readAllStandardOutput()).section(QLatin1Char('\n'), 0, 0);
        }
        std::printf("imagemagick: %s%s%s\n", found.isEmpty() ? "not found" : qPrintable(found),
            version.isEmpty() ? "" : "  ", qPrintable(version));
        std::fflush(stdout);
        return found;
    }();
    return binary;
}

bool runConvert(const QStringList& args, int timeoutMs)
{
    const QString binary = magickBinary();
    if (binary.isEmpty()) return false;
    QProcess proc;
    proc.start(binary, args);
    // A timeout, a crash or a non-zero exit each count as failure.
    return proc.waitForFinished(timeoutMs) && proc.exitStatus() == QProcess::NormalExit && proc.exitCode() == 0;
}

double convertMedianMs(int runs, const QStringList& args)
{
    bool ok = true;
    // ok is combined over every run, so a single failure makes the result -1.
    const double ms = medianMs(runs, [&] { ok = runConvert(args) && ok; });
    return ok ? ms : -1;
}

} // namespace bench
