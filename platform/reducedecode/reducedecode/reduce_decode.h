// Decoding an image at the size it is shown or drawn, without ever holding its full-size pixels.
#pragma once

#include "jpegdecode/jpeg_decode.h"

#include <QByteArrayView>
#include <QImage>
#include <QSize>

#include <cstdint>
#include <vector>

namespace reducedecode {

/// The size an image of `source` pixels is reduced to so that it still covers `cover`: the aspect
/// is kept and each side is at least the cover's (rounded up), or the source's own where the source
/// is smaller. The source itself when no reduction is called for.
QSize reducedSize(QSize source, QSize cover);

/// Averages 8-bit RGB or RGBA pixels of a source image into a smaller image: each pixel of the
/// result is the mean of the source pixels that fall into it (alpha-weighted for RGBA). Rows may be
/// handed over whole or in part (every dx-th pixel from x0, as interlaced files deliver them).
/// Rows handed over top to bottom need one row of sums; with `inOrder` false the sums of the whole
/// result are kept.
class RowReducer {
public:
    RowReducer(QSize source, QSize reduced, int channels, bool inOrder);
    bool isNull() const { return m_out.isNull(); }
    QSize reduced() const { return m_out.size(); }

    /// Pixels of source row `y` at x0, x0 + dx, ... (`count` of them, `channels` bytes each).
    void addPixels(int y, const uint8_t* pixels, int x0 = 0, int dx = 1, int count = -1);
    /// The result: RGB888 for RGB sources, ARGB32_Premultiplied for RGBA; pixels nothing fell into
    /// are black, or transparent with alpha.
    QImage take();

private:
    void flushRow(int row);

    QSize m_source;
    int m_channels;
    bool m_inOrder;
    QImage m_out;
    std::vector<uint32_t> m_column; // source column -> result column
    std::vector<uint64_t> m_sums; // per result pixel (of one row, or of all): 4 sums and a count
    int m_row = -1; // the result row the sums belong to (in order)
};

/// What decodeReduced made of a file.
struct Reduced {
    QSize sourceSize; ///< the image's own size; empty when the file is no image this can read
    QImage image; ///< reduced to cover the size asked; null when no reduction was called for
};

/// Decodes a JPEG (scaled by its decoder), PNG or GIF (first image, row by row) held in memory at a
/// size that covers `cover`, holding no more than the reduced pixels and a row or two of the
/// source. A source within the decoding limits that needs no reduction comes back with its size
/// and a null image, for the caller's own full decode; a file that is none of the three, beyond
/// the limits, or damaged comes back empty.
Reduced decodeReduced(QByteArrayView bytes, QSize cover);

/// decodeReduced of a plain colour JPEG (as jpegdecode reads straight) whose coded units its writer
/// handed over, without decoding them from the bytes: the same pixels. An empty result where the
/// units do not serve (the caller then reads the bytes).
Reduced decodeReducedJpeg(QByteArrayView bytes, const jpegdecode::Coefficients& units, QSize cover);

} // namespace reducedecode
