#include "decode_bombs.h"

#include "process_memory.h"
#include "test_env.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QtEndian>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>
#include <zlib.h>

namespace testsupport {

namespace {

void appendChunk(QByteArray& png, const char* type, const QByteArray& data)
{
    uchar length[4];
    qToBigEndian<quint32>(quint32(data.size()), length);
    png.append(reinterpret_cast<const char*>(length), 4);
    QByteArray body(type, 4);
    body += data;
    png += body;
    uchar crc[4];
    qToBigEndian<quint32>(
        quint32(::crc32(0, reinterpret_cast<const Bytef*>(body.constData()), uInt(body.size()))), crc);
    png.append(reinterpret_cast<const char*>(crc), 4);
}

void put16le(QByteArray& b, int v)
{
    b.append(char(v & 0xFF));
    b.append(char((v >> 8) & 0xFF));
}

} // namespace

QByteArray zeroPng(int width, int height)
{
    QByteArray png("\x89PNG\r\n\x1a\n", 8);
    QByteArray ihdr(13, '\0');
    qToBigEndian<quint32>(quint32(width), ihdr.data());
    qToBigEndian<quint32>(quint32(height), ihdr.data() + 4);
    ihdr[8] = 8; // bit depth
    ihdr[9] = 0; // greyscale
    appendChunk(png, "IHDR", ihdr);

    z_stream z {};
    deflateInit(&z, 1);
    const std::vector<Bytef> row(size_t(width) + 1, 0); // filter byte 0, then the pixels
    std::vector<Bytef> out(1 << 16);
    QByteArray idat;
    for (int y = 0; y <= height; ++y) {
        const bool last = y == height;
        z.next_in = const_cast<Bytef*>(row.data());
        z.avail_in = last ? 0 : uInt(row.size());
        do {
            z.next_out = out.data();
            z.avail_out = uInt(out.size());
            deflate(&z, last ? Z_FINISH : Z_NO_FLUSH);
            idat.append(reinterpret_cast<const char*>(out.data()), qsizetype(out.size() - z.avail_out));
        } while (z.avail_out == 0);
    }
    deflateEnd(&z);
    appendChunk(png, "IDAT", idat);
    appendChunk(png, "IEND", {});
    return png;
}

QByteArray truncatedJpeg(int width, int height)
{
    QImage small(8, 8, QImage::Format_Grayscale8);
    small.fill(128);
    QByteArray jpeg;
    QBuffer buffer(&jpeg);
    buffer.open(QIODevice::WriteOnly);
    small.save(&buffer, "JPEG", 50);
    // The baseline frame header (FFC0): length, precision, then height and width.
    const qsizetype sof = jpeg.indexOf(QByteArray("\xFF\xC0", 2));
    if (sof < 0) return {};
    qToBigEndian<quint16>(quint16(height), jpeg.data() + sof + 5);
    qToBigEndian<quint16>(quint16(width), jpeg.data() + sof + 7);
    return jpeg;
}

QByteArray emptyGif(int width, int height)
{
    QByteArray gif("GIF89a");
    put16le(gif, width);
    put16le(gif, height);
    gif.append(char(0x80)); // a global colour table of two entries
    gif.append('\0'); // background colour
    gif.append('\0'); // aspect
    gif.append("\0\0\0\xFF\xFF\xFF", 6);
    gif.append(char(0x2C)); // image descriptor
    put16le(gif, 0);
    put16le(gif, 0);
    put16le(gif, width);
    put16le(gif, height);
    gif.append('\0');
    gif.append(char(2)); // LZW minimum code size
    gif.append("\x01\x2C\x00", 3); // one sub-block: clear code, end code
    gif.append(char(0x3B));
    return gif;
}

QString bombFile(const QString& name, const QByteArray& bytes)
{
    const QString path = testenv::makeTempDir(QStringLiteral("bomb")) + QLatin1Char('/') + name;
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size()) return {};
    return path;
}

const std::vector<Bomb>& decodingBombs()
{
    static const std::vector<Bomb> bombs = {
        {"PNG 20000 x 20000", bombFile(QStringLiteral("bomb.png"), zeroPng(20000, 20000))},
        {"GIF 20000 x 20000", bombFile(QStringLiteral("bomb.gif"), emptyGif(20000, 20000))},
        {"JPEG 30000 x 30000", bombFile(QStringLiteral("bomb.jpg"), truncatedJpeg(30000, 30000))},
    };
    return bombs;
}

const QString& largestAllowedPng()
{
    static const QString path = bombFile(QStringLiteral("large.png"), zeroPng(16000, 16000));
    return path;
}

ChildRun runInChild(const std::function<bool()>& work)
{
    int fds[2];
    ChildRun run;
    if (::pipe(fds) != 0) return run;
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(fds[0]);
        // Start the peak ("VmHWM") afresh from what the child holds now.
        if (std::FILE* f = std::fopen("/proc/self/clear_refs", "w")) {
            std::fputs("5", f);
            std::fclose(f);
        }
        const long base = statusKb("VmRSS:");
        const auto start = std::chrono::steady_clock::now();
        const bool result = work();
        const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        const long peak = statusKb("VmHWM:");
        const double report[3] = {result ? 1.0 : 0.0, ms, double(peak - base) / 1024.0};
        [[maybe_unused]] const ssize_t n = ::write(fds[1], report, sizeof report);
        ::_exit(0);
    }
    ::close(fds[1]);
    double report[3] = {};
    const bool got = pid > 0 && ::read(fds[0], report, sizeof report) == ssize_t(sizeof report);
    ::close(fds[0]);
    int status = 0;
    if (pid > 0) ::waitpid(pid, &status, 0);
    run.exited = got && WIFEXITED(status);
    run.result = report[0] != 0;
    run.milliseconds = report[1];
    run.peakGrowthMB = report[2];
    return run;
}

void expectBombsRefusedAndLargeImagesLoaded(
    const char* layer, const std::function<bool(const QString& path, int width, int height)>& load)
{
    for (const Bomb& bomb : decodingBombs()) {
        SCOPED_TRACE(bomb.name);
        ASSERT_FALSE(bomb.path.isEmpty());
        const ChildRun run = runInChild([&] { return load(bomb.path, -1, -1); });
        ASSERT_TRUE(run.exited);
        EXPECT_FALSE(run.result);
        EXPECT_LT(run.milliseconds, 1000.0);
        EXPECT_LT(run.peakGrowthMB, 300.0);
        std::printf(
            "[ bomb     ] %s %s: %.1f ms, peak +%.1f MB\n", layer, bomb.name, run.milliseconds, run.peakGrowthMB);
    }
    const ChildRun large = runInChild([&] { return load(largestAllowedPng(), 16000, 16000); });
    ASSERT_TRUE(large.exited);
    EXPECT_TRUE(large.result);
    std::printf(
        "[ large    ] %s 16000 x 16000: %.1f ms, peak +%.1f MB\n", layer, large.milliseconds, large.peakGrowthMB);
}

} // namespace testsupport
