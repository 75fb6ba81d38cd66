// Small files that declare huge images ("decoding bombs"), and a way to measure what decoding one
// costs: run it in a child process and read the child's peak memory and time.
#pragma once

#include <QByteArray>
#include <QList>
#include <QRect>
#include <QRgb>
#include <QSize>
#include <QString>
#include <functional>
#include <vector>

namespace testsupport {

/// An 8-bit PNG of width x height, every sample 0: a complete, valid file of about a thousandth
/// of its pixel count. `colourType` as the PNG header has it (0 grey, 2 RGB, 3 palette, 4 grey and
/// alpha, 6 RGBA); `transparency` adds a tRNS chunk (for types 0, 2 and 3).
QByteArray zeroPng(int width, int height, int colourType = 0, bool transparency = false);
/// A JPEG whose frame header says width x height, with the data of an 8 x 8 image (grey, or in
/// colour) behind it: a few hundred bytes that hold no scan data for the size they declare.
QByteArray truncatedJpeg(int width, int height, bool colour = false);
/// A GIF whose screen and one image say width x height, with an empty pixel stream.
QByteArray emptyGif(int width, int height);
/// GIF pixel codes packed as an LZW encoder writes them: each code in the current code size, the
/// size growing by a bit once the table entry made next needs it (up to 12 bits).
class GifCodeWriter {
public:
    explicit GifCodeWriter(int minCodeSize);
    int clearCode() const { return 1 << m_minCodeSize; }
    /// The table entry the encoder makes next; the caller moves it on as it makes entries.
    int nextCode = 0;
    void put(int code);
    /// After a clear code: the table and the code size as at the start.
    void restart();
    /// The bytes written, the last one padded.
    QByteArray finish();

private:
    int m_minCodeSize;
    int m_codeBits = 0;
    int m_codeLimit = 0;
    quint64 m_bits = 0;
    int m_bitCount = 0;
    QByteArray m_data;
};

/// `data` as GIF sub-blocks of at most 255 bytes (of the sizes `blockSize` gives, 255 without it),
/// then the empty one that ends them.
QByteArray gifSubBlocks(const QByteArray& data, const std::function<int()>& blockSize = {});

/// The LZW code stream of `pixels` (colour indices below 2^minCodeSize) as GIF encoders write it:
/// a clear code first, a clear code whenever the table is full and where `clears` (one flag a
/// pixel, when given) asks, the end code last.
QByteArray gifPixelStream(const std::vector<int>& pixels, int minCodeSize, const std::vector<bool>& clears = {});

/// A GIF of a `screen` logical screen with a global table of `palette` (2 to 256 colours, a power
/// of two) and one image placed at `image`, whose indices `pixels` are given in the order the file
/// holds them (for `interlaced`, the rows pass by pass).
QByteArray gifFile(
    QSize screen, QRect image, bool interlaced, const QList<QRgb>& palette, const std::vector<int>& pixels);

/// A GIF of a `screen` logical screen holding one image, `image` placed on it, whose every pixel is
/// the second colour of a two-colour table: a complete pixel stream, about a 1300th of the image's
/// pixel count (65535 x 65535 takes about 3.2 MB).
QByteArray flatGif(QSize screen, QRect image);

struct Bomb {
    const char* name;
    QString path;
};
/// The bombs every decoder must refuse from the header: a PNG of 20000 x 20000 (about 400 KB), a
/// GIF of 20000 x 20000 (a few dozen bytes), a JPEG whose header says 30000 x 30000, a colour JPEG
/// whose header says 16000 x 16000 with no scan data for it, and gifImageBeyondLimits().
const std::vector<Bomb>& decodingBombs();
/// A GIF whose 16000 x 16000 screen is within the limits but whose first image of 65535 x 65535
/// (about 3 MB, its whole pixel stream) is not.
const QString& gifImageBeyondLimits();
/// A GIF of a 16000 x 16000 screen whose one image, of the same size, lies wholly below it.
const QString& gifImageOffScreen();
/// A PNG of 16000 x 16000, the kind of large image that must still load.
const QString& largestAllowedPng();

/// A progressive colour JPEG of 16000 x 16000 with a comment, as editors write them, and the memory
/// its reader needs: progressive data is gathered into a buffer of every block's coefficients
/// before any row comes out.
struct LargeJpeg {
    QString path;
    double coefficientsMB = 0; ///< the reader's buffer of coefficients (two by two chroma)
    double rgbMB = 0; ///< the picture at 24 bits a pixel
};
/// Written once per process (in a forked child, which also keeps Qt's writing threads out of this
/// process and so out of the children it forks later).
const LargeJpeg& largestAllowedProgressiveJpeg();

/// Writes bytes to a new file in a private folder and returns its path.
QString bombFile(const QString& name, const QByteArray& bytes);

struct ChildRun {
    bool exited = false; ///< the child ended normally (no crash, no kill)
    bool result = false; ///< what `work` returned
    double milliseconds = 0;
    double peakGrowthMB = 0; ///< the child's peak resident memory above what it had at the start
};

/// Runs `work` in a forked child and measures it.
ChildRun runInChild(const std::function<bool()>& work);

/// `load(gifImageOffScreen())` (true when it decoded the picture) finishes within `milliseconds`
/// with less than `peakMB` of peak memory: nothing of an image off the screen is decoded, only the
/// screen's picture made. Prints the figures, labelled with `layer`.
void expectImageOffScreenCostsNothing(
    const char* layer, double milliseconds, double peakMB, const std::function<bool(const QString& path)>& load);

/// The check every decoding layer passes: `load(path)` (true when it decoded an image of the
/// size asked, width x height) refuses each bomb in under a second with less than 300 MB of peak
/// memory, and loads the 16000 x 16000 PNG. Prints the figures, labelled with `layer`.
void expectBombsRefusedAndLargeImagesLoaded(
    const char* layer, const std::function<bool(const QString& path, int width, int height)>& load);

} // namespace testsupport
