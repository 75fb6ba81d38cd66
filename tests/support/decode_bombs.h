// Small files that declare huge images ("decoding bombs"), and a way to measure what decoding one
// costs: run it in a child process and read the child's peak memory and time.
#pragma once

#include <QByteArray>
#include <QString>
#include <functional>
#include <vector>

namespace testsupport {

/// An 8-bit greyscale PNG of width x height, every pixel 0: a complete, valid file of about a
/// thousandth of its pixel count.
QByteArray zeroPng(int width, int height);
/// A JPEG whose frame header says width x height, with the data of an 8 x 8 image (grey, or in
/// colour) behind it: a few hundred bytes that hold no scan data for the size they declare.
QByteArray truncatedJpeg(int width, int height, bool colour = false);
/// A GIF whose screen and one image say width x height, with an empty pixel stream.
QByteArray emptyGif(int width, int height);

struct Bomb {
    const char* name;
    QString path;
};
/// The bombs every decoder must refuse from the header: a PNG of 20000 x 20000 (about 400 KB), a
/// GIF of 20000 x 20000 (a few dozen bytes), a JPEG whose header says 30000 x 30000, and a colour
/// JPEG whose header says 16000 x 16000 with no scan data for it.
const std::vector<Bomb>& decodingBombs();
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

/// The check every decoding layer passes: `load(path)` (true when it decoded an image of the
/// size asked, width x height) refuses each bomb in under a second with less than 300 MB of peak
/// memory, and loads the 16000 x 16000 PNG. Prints the figures, labelled with `layer`.
void expectBombsRefusedAndLargeImagesLoaded(
    const char* layer, const std::function<bool(const QString& path, int width, int height)>& load);

} // namespace testsupport
