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
    if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
    setenv("TAVRINE_REGISTRY", (scratch.path() + QStringLiteral("/registry")).toLocal8Bit().constData(), 1);
    setenv("TAVRINE_APP_FOLDER", (scratch.path() + QStringLiteral("/app")).toLocal8Bit().constData(), 1);
}

double medianMs(int runs, const std::function<void()>& work)
{
    return medianMs(
        runs, [] {}, work);
}

double medianMs(int runs, const std::function<void()>& prepare, const std::function<void()>& work)
{
    return runs > 0 ? timeRuns(runs, prepare, work).median : 0;
}

namespace {

double cpuMs()
{
    timespec ts {};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    rusage children {};
    getrusage(RUSAGE_CHILDREN, &children);
    const auto ms = [](const timeval& t) { return double(t.tv_sec) * 1000.0 + double(t.tv_usec) / 1000.0; };
    return double(ts.tv_sec) * 1000.0 + double(ts.tv_nsec) / 1e6 + ms(children.ru_utime) + ms(children.ru_stime);
}

double wallMs()
{
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

} // namespace

Timing timeRuns(int runs, const std::function<void()>& prepare, const std::function<void()>& work, Clock clock)
{
    const auto now = clock == Clock::Cpu ? cpuMs : wallMs;
    std::vector<double> times;
    for (int i = 0; i < std::max(runs, 1); ++i) {
        prepare();
        const double start = now();
        work();
        times.push_back(now() - start);
    }
    std::sort(times.begin(), times.end());
    return {times.front(), times[times.size() / 2]};
}

PictureArgs pictureArgs(int argc, char** argv, int defaultRuns)
{
    PictureArgs args;
    args.runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : defaultRuns;
    if (argc > 2) args.width = std::atoi(argv[2]);
    if (argc > 3) args.height = std::atoi(argv[3]);
    args.magick = !(argc > 4 && std::string(argv[4]) == "ours") && !magickBinary().isEmpty();
    return args;
}

QImage flatPagePicture(int width, int height)
{
    QImage image(width, height, QImage::Format_BGR888);
    uint32_t noise = 12345;
    for (int y = 0; y < height; ++y) {
        uchar* line = image.scanLine(y);
        for (int x = 0; x < width; ++x, line += 3) {
            noise = noise * 1103515245u + 12345u;
            const bool ink = ((x / 7 + y / 11) % 5 == 0) && ((noise >> 16) & 3);
            const bool flat = y > height / 2 && x < width / 3;
            line[0] = uchar(ink ? 30 : (flat ? 240 : 200 + int((noise >> 24) % 40)));
            line[1] = uchar(ink ? 20 : (flat ? 240 : (y * 255) / height));
            line[2] = uchar(ink ? 20 : (flat ? 240 : (x * 255) / width));
        }
    }
    return image;
}

bool runMagick(const QStringList& args)
{
    return runConvert(
        QStringList {QStringLiteral("-limit"), QStringLiteral("thread"), QStringLiteral("1")} + args, 600000);
}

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
    return m_enabled ? m_timer([&] { runMagick({m_in, m_out}); }) : 0;
}

double MagickBaseline::grossMs(const QStringList& ops) const
{
    if (!m_enabled) return -1;
    bool ok = true;
    const double ms = m_timer([&] { ok = runMagick(QStringList {m_in} + ops + QStringList {m_out}) && ok; });
    return ok ? ms : -1;
}

double MagickBaseline::netMs(const QStringList& ops, double baseline) const
{
    if (ops.isEmpty()) return -1;
    const double gross = grossMs(ops);
    return gross < 0 ? -1 : std::max(gross - baseline, 0.0);
}

void printMagickBaseline(int nameWidth, int width, int height, double ms)
{
    std::printf("%-*s %dx%d  imagemagick read+write alone %8.1f ms (taken off its figures)\n", nameWidth, "baseline",
        width, height, ms);
}

std::string ratioText(double ours, double theirs)
{
    if (theirs < 0) return "n/a";
    if (theirs < kMagickFloorMs || ours < kOursFloorMs) return "(floor)";
    char text[32];
    std::snprintf(text, sizeof text, "%.2fx", theirs / ours);
    return text;
}

void printMagickColumns(double mpx, double ours, double theirs)
{
    if (theirs < 0)
        std::printf(" %10s %10s", "n/a", "");
    else if (theirs < kMagickFloorMs)
        std::printf(" %10s %10s   %s", "<1.0", "", ratioText(ours, theirs).c_str());
    else
        std::printf(" %10.1f %10.1f   %s", theirs, mpx / theirs * 1000, ratioText(ours, theirs).c_str());
}

QImage pagePicture(int width, int height)
{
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
    return !file.open(QIODevice::ReadOnly) || file.read(2) == "#!";
}

QString resolveMagick()
{
    QStringList candidates;
    if (const QString chosen = qEnvironmentVariable("TAVRINE_MAGICK"); !chosen.isEmpty()) candidates << chosen;
    candidates << QStandardPaths::findExecutable(QStringLiteral("convert"))
               << QStandardPaths::findExecutable(QStringLiteral("magick")) << QStringLiteral("/usr/bin/convert")
               << QStringLiteral("/usr/bin/convert-im6.q16") << QStringLiteral("/usr/bin/convert-im7.q16");
    for (const QString& candidate : candidates) {
        if (candidate.isEmpty()) continue;
        const QFileInfo info(candidate);
        const QString real = info.canonicalFilePath();
        if (real.isEmpty() || !QFileInfo(real).isExecutable() || isScript(real)) continue;
        return real;
    }
    return {};
}

} // namespace

QString magickBinary()
{
    static const QString binary = [] {
        const QString found = resolveMagick();
        QString version;
        if (!found.isEmpty()) {
            QProcess proc;
            proc.start(found, {QStringLiteral("-version")});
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
    return proc.waitForFinished(timeoutMs) && proc.exitStatus() == QProcess::NormalExit && proc.exitCode() == 0;
}

double convertMedianMs(int runs, const QStringList& args)
{
    bool ok = true;
    const double ms = medianMs(runs, [&] { ok = runConvert(args) && ok; });
    return ok ? ms : -1;
}

} // namespace bench
