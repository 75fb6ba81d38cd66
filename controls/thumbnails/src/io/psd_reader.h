// The composite (flattened) image of a layered PSD file, read from bytes in memory.
#pragma once

#include "gdiplus/types.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QImage>
#include <QSize>
#include <QString>

#include <cstdint>
#include <optional>

namespace tessaro {

/// Reads the flattened image that follows the layer section into a white RGB888 image. Every
/// number in the file is big-endian. Every size read from the file is bounded before anything is
/// allocated: rows and columns 1..kMaxSide and the shared pixel limit, channels 1..kMaxChannels,
/// and the sample data must be producible from the bytes the file holds. The samples are unpacked
/// and painted a row at a time, so that no plane is held whole. The reader never reads outside
/// the bytes it was given.
class CPsdReader {
public:
    /// Load results.
    enum : int {
        kOk = 0, ///< got through the file (image() may still be null: see load())
        kCannotOpen = -1, ///< the file could not be opened or read
        kBadHeader = -2, ///< short header, wrong signature or version, reserved bytes set, sizes out of bounds
        kBadColourData = -3, ///< the file ends inside the colour mode data's length
        kBadResources = -4, ///< the image resource section does not add up
        kBadDepth = -5, ///< a depth other than 8 or 16
        kBadImageData = -6, ///< the file ends before the image data's compression
    };
    static constexpr int kMaxSide = gdiplus::kMaxDecodedSide;
    static constexpr int kMaxChannels = 56;

    enum Mode : int { Bitmap = 0, Grey = 1, Indexed = 2, Rgb = 3, Cmyk = 4, Multichannel = 7, Duotone = 8, Lab = 9 };

    struct Header {
        int channels = 0;
        int rows = 0;
        int columns = 0;
        int depth = 0;
        int mode = 0;
    };

    /// Reads the file at `path` (a regular file only) and decodes it.
    int Load(const QString& path);
    /// Decodes a whole file held in memory. A result of kOk leaves no image when the sample data is
    /// short, when raw multichannel data or an unknown compression is met, or for bitmap mode.
    /// With a `cover` smaller than the image, the image comes out reduced to a size that still
    /// covers it (reducedecode::reducedSize), each pixel the mean of the pixels it stands for;
    /// header() keeps the file's own size.
    int load(QByteArrayView file, QSize cover = QSize());

    const Header& header() const { return m_header; }
    /// The indexed colour count (-1 without that resource), transparency index (-1 without it), global
    /// angle (30 without it) and the resource flag 1034.
    int indexedColourCount() const { return m_indexedCount; }
    int transparencyIndex() const { return m_transparencyIndex; }
    int globalAngle() const { return m_globalAngle; }
    bool copyrightFlag() const { return m_flag1034; }
    const QByteArray& colourModeData() const { return m_colourData; }

    const QImage& image() const { return m_image; }
    QImage takeImage() { return std::move(m_image); }

    /// The image size stated by a file's first 26 bytes, when they make a header this reader takes
    /// (within the same bounds as load()).
    static std::optional<QSize> peekSize(QByteArrayView head);

private:
    int decode(QByteArrayView file, QSize cover);

    Header m_header;
    QByteArray m_colourData;
    int m_indexedCount = -1;
    int m_transparencyIndex = -1;
    int m_globalAngle = 30;
    bool m_flag1034 = false;
    QImage m_image;
};

} // namespace tessaro
