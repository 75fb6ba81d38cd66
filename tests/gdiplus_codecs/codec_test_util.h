// Helpers of the encoder tests: sample images, reader tools, image comparison.
#pragma once

#include "test_files.h"

#include "gdiplus/bitmap.h"

#include <QImage>
#include <QString>
#include <QStringList>

#include <ostream>

/// Readable QStrings in test failure messages.
inline void PrintTo(const QString& s, std::ostream* os)
{
    *os << '"' << s.toStdString() << '"';
}

namespace codectest {

/// The channel values that catch swapped channels, overflow and rounding.
inline constexpr int kChannels[] = {0, 1, 127, 128, 254, 255};

/// An ARGB32 image whose pixels run through every (r, g, b) of kChannels in turn (216 pixels
/// per period), row after row; alpha 255 unless `withAlpha`, then alpha cycles through kChannels.
QImage channelImage(int width, int height, bool withAlpha = false);
/// A smooth colour gradient (for lossy encoders).
QImage gradientImage(int width, int height);

/// Runs a tool and gives its standard output; `ok` false when it could not run or failed.
QString runTool(const QString& program, const QStringList& arguments, bool* ok = nullptr);

/// Largest per-channel difference of two images of the same size (as ARGB32); -1 when sizes differ.
int maxDifference(const QImage& a, const QImage& b);
/// Peak signal-to-noise ratio of the colour channels in dB.
double psnr(const QImage& a, const QImage& b);

using testfiles::readAll;
/// Entries of a folder other than . and ..
QStringList folderEntries(const QString& path);

} // namespace codectest
