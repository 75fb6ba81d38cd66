// Decoding a plain JPEG straight into the layout the caller keeps its pixels in, and encoding one
// straight from it.
#pragma once

#include <QImage>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

struct jpeg_compress_struct;

namespace jpegdecode {

/// The pixel layouts a decoded picture can be given in.
enum class Layout {
    Rgb32, ///< QImage::Format_RGB32, as Qt's JPEG reader gives a colour picture
    Rgb888, ///< QImage::Format_RGB888
    Bgr888, ///< QImage::Format_BGR888
};

/// Decodes a plain JPEG: three colour components of 8 bits, no orientation, comment or other
/// application data that Qt's reader would carry onto its picture (a colour profile is kept as
/// its colour space, as there), and not a byte of damage. The pixels are the ones Qt's reader
/// gives (the same library, the same settings), without its pass from packed RGB to the 32-bit
/// layout. A null image for anything else (the caller then reads it through Qt), and for a picture
/// beyond the decoding limits or whose scan data is missing (lacksScanData). With `scaleDenom` 2, 4 or 8 the reader
/// scales while it decodes, to 1 / scaleDenom of each side (rounded up).
QImage decodePlain(const void* data, size_t size, Layout layout, int scaleDenom = 1);

/// decodePlain for a caller that keeps none of a picture's text: a colour JPEG with comments or
/// application data (EXIF, XMP, ...) decodes too, to the pixels Qt's reader gives it with its
/// automatic turning off (it would only add the comments as text), and so does one whose damage
/// the library works around as that reader does. Null where neither reads a picture, or beyond
/// the decoding limits.
QImage decodeColour(const void* data, size_t size, Layout layout);

/// Whether a JPEG's coded data falls short of the picture its frame header declares: a frame with
/// no scan, or (coded with Huffman tables, where every block of every component takes at least one
/// bit) fewer bits of scan data than the frame has blocks. Whatever a reader makes of such a file
/// is the grey it fills missing data with, at the full size declared; it is refused as damaged.
/// Read from the markers and the first scan data alone, before any pixel exists. False for bytes
/// that are no JPEG or have no frame header, which a reader refuses by itself.
bool lacksScanData(const void* data, size_t size);

/// The quantised coefficients of a JPEG as its writer coded them, unit by unit in coding order:
/// what a reader gets back from the coded data, which the coding loses nothing of.
struct Coefficients {
    std::vector<int16_t> values; ///< 64 per block, in natural order
    int blocksPerUnit = 0;
    bool streamed = false; ///< read while written (UnitReader): only the units not read yet are kept
};

/// Encodes an opaque colour picture (QImage::Format_RGB32 or Format_RGB888) as Qt's JPEG writer
/// does with only a quality set: the same bytes (JFIF density from the picture's dots per metre,
/// the baseline tables for `quality`, two by two chroma), straight from the picture's rows, without
/// the writer's copy of each row and its growing buffer. False, with `out` untouched, for any other
/// picture, one with text or a colour space (which that writer would also write), and a quality
/// outside 0..100. With `units`, they also receive the coded units, for decodeWithCoefficients.
bool encodePlain(const QImage& image, int quality, QByteArray* out, Coefficients* units = nullptr);

/// Whether the writer still codes the units it hands to the collector.
enum class Coding { Coded, Skipped };

/// Collects into `out` the coefficients `writer` codes from here on. Call after
/// jpeg_start_compress and before the first row is written; `out` must outlive the writing.
/// With Coding::Skipped the units are collected but not coded: the bytes hold every marker up to
/// and with the scan's header, then the end marker, which is all decodeWithCoefficients reads of
/// them (the coded data is most of the writing's time and all of its size).
void collectCoefficients(jpeg_compress_struct& writer, Coefficients& out, Coding coding = Coding::Coded);

/// decodePlain of `data`, a JPEG whose coded units are `coefficients` (as collected while it was
/// written), without decoding them from the bytes again: the headers come from `data`, and every
/// later stage (dequantising, the inverse transform, upsampling, colour) is the same reader's with
/// the same settings, so the pixels are decodePlain's. A null image where decodePlain's would be
/// null or the units do not fit the headers; `scaleDenom` as there.
QImage decodeWithCoefficients(
    const void* data, size_t size, const Coefficients& coefficients, Layout layout, int scaleDenom = 1);

/// Reads the units a writer collects into `units` (collectCoefficients) while it still writes:
/// the pixels decodeWithCoefficients makes of the finished JPEG at full size, each unit dropped
/// once read, so that a whole picture's units never wait in memory at once and are read while
/// still in the processor's caches.
class UnitReader {
public:
    UnitReader(Coefficients& units, Layout layout);
    ~UnitReader();
    UnitReader(const UnitReader&) = delete;
    UnitReader& operator=(const UnitReader&) = delete;

    /// After rows were written: `written` holds the writer's bytes so far (its headers, once it was
    /// given a row). Reads every row whose units are there. False once the reading has failed.
    bool advance(const void* written, size_t size);
    /// After the writer finished: the picture, or a null image where decodeWithCoefficients' would
    /// be null or the reading failed.
    QImage finish();

private:
    struct State;
    std::unique_ptr<State> m_state;
};

} // namespace jpegdecode
