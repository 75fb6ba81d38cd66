/*
 * Builds small image files whose headers declare huge dimensions: all-zero deflated PNGs, JPEGs
 * whose frame size is rewritten over an 8 x 8 scan, and GIFs whose LZW data is empty or coded by
 * runs. It writes them to temporary files once, through function-local statics. runInChild forks,
 * runs a decode and sends the result, time and peak-memory growth back over a pipe. The expect
 * helpers use it to check that bombs are refused cheaply, that a 16000 x 16000 PNG still loads and
 * that an image placed off its screen loads within given limits. GifCodeWriter packs
 * variable-width LZW codes, gifPixelStream and flatGif produce those codes, and gifSubBlocks
 * frames the result.
 */
#include "decode_bombs.h"

#include "process_memory.h"
#include "test_env.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QImageWriter>
#include <QtEndian>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <map>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>
#include <zlib.h>

namespace testsupport {

namespace {

// Writes a chunk as a big-endian length of the data alone, then type plus data, then a CRC taken
// over type and data but not the length. IEND, for example, gets length 0 and the CRC of "IEND".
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

// GIF fields are 16-bit little-endian, so 20000 (0x4E20) is written as 0x20, 0x4E, and values
// above 65535 keep only their low 16 bits.
void put16le(QByteArray& b, int v)
{
    b.append(char(v & 0xFF));
    b.append(char((v >> 8) & 0xFF));
}

} // namespace

// Colour types 2, 4 and 6 take 3, 2 and 4 channels; any other type, such as grey 0 or palette 3,
// takes one. Every sample is zero, so each row deflates to almost nothing.
QByteArray zeroPng(int width, int height, int colourType, bool transparency)
{
    int channels = 1;
    switch (colourType) {
    case 2:
        channels = 3;
        break;
    case 4:
        channels = 2;
        break;
    case 6:
        channels = 4;
        break;
    default:
        break;
    }
    QByteArray png("\x89PNG\r\n\x1a\n", 8);
    QByteArray ihdr(13, '\0');
    qToBigEndian<quint32>(quint32(width), ihdr.data());
    qToBigEndian<quint32>(quint32(height), ihdr.data() + 4);
    ihdr[8] = 8; // bit depth
    ihdr[9] = char(colourType);
    appendChunk(png, "IHDR", ihdr);
    if (colourType == 3) appendChunk(png, "PLTE", QByteArray("\x0A\x14\x1E\xC8\x64\x32", 6));
    // The palette type gets one alpha byte, type 2 gets six bytes and every other type gets two.
    if (transparency)
        appendChunk(png, "tRNS", colourType == 3 ? QByteArray(1, '\x80') : QByteArray(colourType == 2 ? 6 : 2, '\0'));

    z_stream z {};
    deflateInit(&z, 1);
    // A single all-zero row is fed height times, so the memory used is width × channels + 1 bytes,
    // for example 20001 bytes for a 20000-wide grey image.
    const std::vector<Bytef> row(size_t(width) * size_t(channels) + 1, 0); // filter byte 0, then the pixels
    std::vector<Bytef> out(1 << 16);
    QByteArray idat;
    // The loop makes height + 1 passes: the last one feeds no input with Z_FINISH. The inner loop
    // keeps draining while deflate fills the whole output buffer.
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

// The scan holds data for only the 8 x 8 picture, while the header claims width × height. The
// result is empty when the saved JPEG has no FFC0 marker.
QByteArray truncatedJpeg(int width, int height, bool colour)
{
    QImage small(8, 8, colour ? QImage::Format_RGB32 : QImage::Format_Grayscale8);
    small.fill(colour ? QColor(10, 200, 30) : QColor(128, 128, 128));
    QByteArray jpeg;
    QBuffer buffer(&jpeg);
    buffer.open(QIODevice::WriteOnly);
    small.save(&buffer, "JPEG", 50);
    // The baseline frame header (FFC0): length, precision, then height and width.
    const qsizetype sof = jpeg.indexOf(QByteArray("\xFF\xC0", 2));
    if (sof < 0) return {};
    // The length sits at sof + 2, the precision at sof + 4, the height at sof + 5 and the width at
    // sof + 7; both dimensions are 16-bit.
    qToBigEndian<quint16>(quint16(height), jpeg.data() + sof + 5);
    qToBigEndian<quint16>(quint16(width), jpeg.data() + sof + 7);
    return jpeg;
}

// The image descriptor covers the whole screen, but its LZW data holds no pixel at all.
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
    // The image has no local colour table and is not interlaced.
    gif.append('\0');
    gif.append(char(2)); // LZW minimum code size
    gif.append("\x01\x2C\x00", 3); // one sub-block: clear code, end code
    gif.append(char(0x3B));
    return gif;
}

QByteArray flatGif(QSize screen, QRect image)
{
    QByteArray gif("GIF89a");
    put16le(gif, screen.width());
    put16le(gif, screen.height());
    gif.append(char(0x80)); // a global colour table of two entries
    gif.append('\0'); // background colour
    gif.append('\0'); // aspect
    gif.append("\x0A\x14\x1E\xC8\x64\x32", 6);
    gif.append(char(0x2C)); // image descriptor
    put16le(gif, image.left());
    put16le(gif, image.top());
    put16le(gif, image.width());
    put16le(gif, image.height());
    gif.append('\0');
    gif.append(char(2)); // LZW minimum code size: clear code 4, end code 5, first new code 6

    // A one-colour image as an LZW encoder codes it: each code stands for a run one pixel longer
    // than the one before, until the table is full and a clear code starts again. Coded by runs,
    // so a 65535 x 65535 image takes about two million codes, not four billion pixels.
    GifCodeWriter codes(2);
    // The first code, 1, is a single pixel of colour 1; new code 6 then means a run of 2, 7 a run
    // of 3, and so on. The codes 1, 6, 7, 8 therefore give 1 + 2 + 3 + 4 pixels.
    const auto runCode = [](qint64 run) { return run == 1 ? 1 : int(run + 4); };
    codes.put(codes.clearCode());
    // A 64-bit product is used because 65535 × 65535 (about 4.29e9) overflows int.
    qint64 remaining = qint64(image.width()) * image.height();
    qint64 longest = 1; // the longest run the table holds
    while (remaining > 0) {
        // The final run may be shorter than the longest; its code is then an entry the table
        // already holds.
        const qint64 run = std::min(longest, remaining);
        remaining -= run;
        codes.put(runCode(run));
        if (remaining == 0) break;
        // At 4095 the 12-bit table is full, so a clear code resets the width and the runs start
        // again from one pixel.
        if (codes.nextCode >= 4095) {
            codes.put(codes.clearCode());
            codes.restart();
            longest = 1;
        } else {
            ++codes.nextCode;
            ++longest;
        }
    }
    // The code after the clear code is the end code.
    codes.put(codes.clearCode() + 1);
    gif.append(gifSubBlocks(codes.finish()));
    gif.append(char(0x3B));
    return gif;
}

GifCodeWriter::GifCodeWriter(int minCodeSize)
    : m_minCodeSize(minCodeSize)
{
    restart();
}

// With a minimum size of 2 (clear code 4), nextCode starts at 6, the width at 3 bits and the limit
// at 8. Callers advance nextCode themselves.
void GifCodeWriter::restart()
{
    nextCode = clearCode() + 2;
    m_codeBits = m_minCodeSize + 1;
    m_codeLimit = 1 << m_codeBits;
}

// Codes are packed least-significant bit first into a 64-bit buffer, and whole bytes are flushed
// as they fill. The width grows after a code has been written, once nextCode reaches the limit:
// with nextCode at 8, it goes from 3 to 4 bits and the limit to 16, up to 12 bits.
void GifCodeWriter::put(int code)
{
    m_bits |= quint64(code) << m_bitCount;
    m_bitCount += m_codeBits;
    while (m_bitCount >= 8) {
        m_data.append(char(m_bits & 0xFF));
        m_bits >>= 8;
        m_bitCount -= 8;
    }
    if (nextCode >= m_codeLimit && code <= 4095 && m_codeBits < 12) {
        ++m_codeBits;
        m_codeLimit <<= 1;
    }
}

// The last partial byte is padded with zero bits. State is left as it is, so repeated calls return
// the same bytes.
QByteArray GifCodeWriter::finish()
{
    QByteArray out = m_data;
    if (m_bitCount > 0) out.append(char(m_bits & 0xFF));
    return out;
}

// Each block is a length byte from 1 to 255 followed by that many bytes, and a zero-length block
// ends the list. With no blockSize, 600 bytes become blocks of 255, 255 and 90, then 0. A given
// blockSize is clamped to 1–255.
QByteArray gifSubBlocks(const QByteArray& data, const std::function<int()>& blockSize)
{
    QByteArray out;
    for (qsizetype at = 0; at < data.size();) {
        const qsizetype n = std::min<qsizetype>(data.size() - at, blockSize ? std::clamp(blockSize(), 1, 255) : 255);
        out.append(char(n));
        out.append(data.mid(at, n));
        at += n;
    }
    out.append('\0');
    return out;
}

// The table maps (prefix code, next pixel) to a code, and a pixel value is its own single-pixel
// code. An empty pixel list gives just a clear code and an end code.
QByteArray gifPixelStream(const std::vector<int>& pixels, int minCodeSize, const std::vector<bool>& clears)
{
    GifCodeWriter codes(minCodeSize);
    std::map<std::pair<int, int>, int> table;
    codes.put(codes.clearCode());
    if (!pixels.empty()) {
        int current = pixels[0];
        for (size_t i = 1; i < pixels.size(); ++i) {
            const auto found = table.find({current, pixels[i]});
            if (found != table.end()) {
                current = found->second;
                continue;
            }
            codes.put(current);
            const int previous = current;
            current = pixels[i];
            // When the table is full, or clears[i] asks for it, a clear code replaces the new
            // entry and the table starts over from pixels[i].
            if (codes.nextCode >= 4095 || (i < clears.size() && clears[i])) {
                codes.put(codes.clearCode());
                codes.restart();
                table.clear();
            } else {
                table[{previous, pixels[i]}] = codes.nextCode++;
            }
        }
        // The final prefix is still pending after the loop and must be written before the end
        // code.
        codes.put(current);
    }
    codes.put(codes.clearCode() + 1);
    return codes.finish();
}

QByteArray gifFile(
    QSize screen, QRect image, bool interlaced, const QList<QRgb>& palette, const std::vector<int>& pixels)
{
    // bits is the smallest value with 2^bits at least the palette size: 5 colours give 3 bits and
    // a table of 8, padded with black.
    int bits = 1;
    while ((2 << (bits - 1)) < palette.size())
        ++bits;
    QByteArray gif("GIF89a");
    put16le(gif, screen.width());
    put16le(gif, screen.height());
    gif.append(char(0x80 | (bits - 1)));
    gif.append('\0');
    gif.append('\0');
    for (int i = 0; i < (1 << bits); ++i) {
        const QRgb c = i < palette.size() ? palette[i] : 0;
        gif.append(char(qRed(c))).append(char(qGreen(c))).append(char(qBlue(c)));
    }
    gif.append(char(0x2C));
    put16le(gif, image.left());
    put16le(gif, image.top());
    put16le(gif, image.width());
    put16le(gif, image.height());
    gif.append(char(interlaced ? 0x40 : 0));
    // GIF requires an LZW minimum code size of at least 2, even for a two-colour table.
    const int minCodeSize = std::max(2, bits);
    gif.append(char(minCodeSize));
    gif.append(gifSubBlocks(gifPixelStream(pixels, minCodeSize)));
    gif.append(char(0x3B));
    return gif;
}

// An empty path means the file could not be opened or fully written, and callers assert on that.
QString bombFile(const QString& name, const QByteArray& bytes)
{
    const QString path = testenv::makeTempDir(QStringLiteral("bomb")) + QLatin1Char('/') + name;
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size()) return {};
    return path;
}

const std::vector<Bomb>& decodingBombs()
{
    // The list is built on the first call, so every bomb file is written once and then reused.
    static const std::vector<Bomb> bombs = {
        {"PNG 20000 x 20000", bombFile(QStringLiteral("bomb.png"), zeroPng(20000, 20000))},
        {"GIF 20000 x 20000", bombFile(QStringLiteral("bomb.gif"), emptyGif(20000, 20000))},
        {"JPEG 30000 x 30000", bombFile(QStringLiteral("bomb.jpg"), truncatedJpeg(30000, 30000))},
        {"JPEG 16000 x 16000 without scan data",
            bombFile(QStringLiteral("scanless.jpg"), truncatedJpeg(16000, 16000, true))},
        {"GIF image 65535 x 65535 on a 16000 x 16000 screen", gifImageBeyondLimits()},
    };
    return bombs;
}

const QString& gifImageBeyondLimits()
{
    // The 65535-wide image is far larger than its screen.
    static const QString path
        = bombFile(QStringLiteral("beyond-screen.gif"), flatGif(QSize(16000, 16000), QRect(0, 0, 65535, 65535)));
    return path;
}

const QString& gifImageOffScreen()
{
    static const QString path
        = bombFile(QStringLiteral("off-screen.gif"), flatGif(QSize(16000, 16000), QRect(0, 16000, 16000, 16000)));
    return path;
}

const QString& largestAllowedPng()
{
    static const QString path = bombFile(QStringLiteral("large.png"), zeroPng(16000, 16000));
    return path;
}

const LargeJpeg& largestAllowedProgressiveJpeg()
{
    // The picture is written in a child, so the memory for the 16000 x 16000 RGB32 image goes away
    // with that process; the path is cleared if writing fails.
    static const LargeJpeg jpeg = [] {
        constexpr int kSide = 16000;
        LargeJpeg out;
        out.path = testenv::makeTempDir(QStringLiteral("largejpeg")) + QStringLiteral("/progressive.jpg");
        const ChildRun written = runInChild([&] {
            QImage image(kSide, kSide, QImage::Format_RGB32);
            image.fill(QColor(90, 140, 200));
            QImageWriter writer(out.path, "jpeg");
            writer.setQuality(75);
            writer.setProgressiveScanWrite(true);
            writer.setText(QStringLiteral("Description"), QStringLiteral("a large progressive picture"));
            return !image.isNull() && writer.write(image);
        });
        if (!written.result) out.path.clear();
        // 64 coefficients of two bytes for every block: a luma block for each 8 x 8 pixels and a
        // block of each chroma component for each 16 x 16.
        const double blocks = double(kSide / 8) * (kSide / 8) + 2.0 * (kSide / 16) * (kSide / 16);
        // There are 2000 × 2000 + 2 × 1000 × 1000 = 6,000,000 blocks, and 6,000,000 × 128 /
        // 1048576 gives about 732.4 MB. rgbMB works out to the same 768,000,000 bytes.
        out.coefficientsMB = blocks * 128 / 1048576;
        out.rgbMB = double(kSide) * kSide * 3 / 1048576;
        return out;
    }();
    return jpeg;
}

// The child writes three doubles (result, ms, growth in MB) and leaves through _exit. exited is
// true only when the whole report arrived and the child ended normally, so a crash inside work is
// reported as not exited. If the pipe or the fork fails, the report stays zero.
ChildRun runInChild(const std::function<bool()>& work)
{
    int fds[2];
    ChildRun run;
    if (::pipe(fds) != 0) return run;
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(fds[0]);
        const long base = restartPeakKb();
        const auto start = std::chrono::steady_clock::now();
        const bool result = work();
        const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        // The growth is VmHWM minus the base from restartPeakKb, in kB, divided by 1024 to give
        // MB.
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

void expectImageOffScreenCostsNothing(
    const char* layer, double milliseconds, double peakMB, const std::function<bool(const QString& path)>& load)
{
    const QString& path = gifImageOffScreen();
    ASSERT_FALSE(path.isEmpty());
    // The limits come from the caller, and an ASSERT failure ends the check early.
    const ChildRun run = runInChild([&] { return load(path); });
    ASSERT_TRUE(run.exited);
    EXPECT_TRUE(run.result);
    EXPECT_LT(run.milliseconds, milliseconds);
    EXPECT_LT(run.peakGrowthMB, peakMB);
    std::printf("[ offscreen] %s GIF image below its screen: %.1f ms, peak +%.1f MB\n", layer, run.milliseconds,
        run.peakGrowthMB);
}

void expectBombsRefusedAndLargeImagesLoaded(
    const char* layer, const std::function<bool(const QString& path, int width, int height)>& load)
{
    // Each bomb must fail within 1000 ms and with less than 300 MB of growth; the large PNG only
    // has to load, with no limit on time or memory.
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
