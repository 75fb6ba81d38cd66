// Image encoders: a fixed registry of five (BMP, JPEG, GIF, TIFF, PNG), their parameters, saving
// through a temporary file, and multi-frame TIFF sessions.
#pragma once

#include "gdiplus/bitmap.h"
#include "gdiplus/property_items.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <memory>
#include <optional>

namespace jpegdecode {
struct Coefficients;
}

namespace gdiplus {

/// Values of the encoder parameters, in the classic numbering.
namespace EncoderValue {
inline constexpr long CompressionLZW = 2;
inline constexpr long CompressionCCITT3 = 3;
inline constexpr long CompressionCCITT4 = 4;
inline constexpr long CompressionRle = 5;
inline constexpr long CompressionNone = 6;
inline constexpr long MultiFrame = 18;
inline constexpr long LastFrame = 19;
inline constexpr long Flush = 20;
inline constexpr long FrameDimensionPage = 23;
} // namespace EncoderValue

/// One encoder of the registry.
struct ImageCodecInfo {
    QString mimeType; ///< "image/bmp", ...
    QString formatDescription; ///< "BMP", "JPEG", "GIF", "TIFF", "PNG"
    QString filenameExtension; ///< "*.BMP;*.DIB;*.RLE", ...
    ImageFormat format = ImageFormat::Undefined;
    /// Parameters the encoder takes (quality, compression, colour depth, save flag).
    bool takesQuality = false;
    bool takesCompression = false;
    bool takesColorDepth = false;
    bool takesSaveFlag = false;
};

/// The five encoders in their fixed order: BMP, JPEG, GIF, TIFF, PNG.
const QList<ImageCodecInfo>& imageEncoders();
/// The encoder whose MIME type equals `mimeType` exactly (the first in registry order), or null.
const ImageCodecInfo* findEncoder(const QString& mimeType);

/// Parameters of one save; a parameter an encoder does not take is ignored by it.
struct EncoderParameters {
    std::optional<long> quality; ///< JPEG, 0..100 (clamped); 75 when absent
    std::optional<long> compression; ///< TIFF, an EncoderValue compression; LZW when absent
    std::optional<long> colorDepth; ///< TIFF: 1, 4, 8, 24 or 32 bits per pixel
    std::optional<long> saveFlag; ///< TIFF: MultiFrame (see TiffWriter)
    /// JPEG: where the picture is written straight from its pixels, the units the writer coded go
    /// here (for reading the bytes again without decoding them); else it is left empty.
    jpegdecode::Coefficients* units = nullptr;
};

/// Encodes a bitmap into bytes with the encoder of `mimeType`. The text property items go into
/// the file where the format has a place for them (TIFF tags, JPEG EXIF IFD0, PNG text chunks).
/// UnknownImageFormat for a MIME type outside the registry; InvalidParameter for the empty image,
/// a parameter value the encoder does not know, or CCITT compression of a non-bilevel image.
Status encodeImage(const Bitmap& image, const QString& mimeType, const EncoderParameters& parameters,
    const PropertyItems& properties, QByteArray* out);

/// Saves a bitmap to `path`: the bytes go to a temporary file in the target folder that is then
/// renamed over the target, so a failed save leaves any existing file as it was. Ok only when the
/// whole file was written and renamed. A save flag of MultiFrame is refused here (use TiffWriter).
Status saveImage(const Bitmap& image, const QString& path, const QString& mimeType,
    const EncoderParameters& parameters = {}, const PropertyItems& properties = {});

/// Writes bytes to `path` through a temporary file in the same folder and a rename.
Status writeFileAtomically(const QString& path, const QByteArray& bytes);

/// A multi-frame TIFF file being written frame by frame. Frames go to a temporary file beside
/// the target; every frame is a complete directory, so the file is a valid TIFF after each one.
/// finish() (the Flush save flag) or the destructor renames it onto the target; after that every
/// call answers WrongState.
class TiffWriter {
public:
    TiffWriter();
    ~TiffWriter();
    TiffWriter(const TiffWriter&) = delete;
    TiffWriter& operator=(const TiffWriter&) = delete;

    /// Starts the file with its first frame. The compression of `parameters` (LZW when absent)
    /// is kept for the frames that follow unless they give their own.
    Status begin(const QString& path, const Bitmap& first, const EncoderParameters& parameters = {},
        const PropertyItems& properties = {});
    /// Appends one frame (the FrameDimensionPage save flag).
    Status addFrame(const Bitmap& frame, const EncoderParameters& parameters = {});
    /// Closes the file with the frames written so far and renames it onto the target.
    Status finish();
    /// Drops the unfinished file; the target is not touched.
    void abandon();

    bool isOpen() const;
    int frameCount() const;
    QString path() const;

private:
    struct State;
    std::unique_ptr<State> m_state;
};

/// The fixed 256-entry halftone palette used for GIF when an image has more than 256 colours: the
/// 6 x 6 x 6 colour cube, the 16 classic colours and a grey ramp.
const QList<QRgb>& halftonePalette();

} // namespace gdiplus
