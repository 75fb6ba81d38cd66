// In-process faces of the image processing, picture viewer and thumbnail list controls for a host
// that hands images from one to the other in memory. Offered through queryInterface next to IDispatch, never
// through it: each does what one of the file members does, with the same encoders and decoders,
// so the bytes are those the file would hold.
#pragma once

#include "automation/unknown.h"

#include <QByteArray>
#include <QImage>
#include <QString>
#include <cstdint>
#include <memory>
#include <string>

namespace jpegdecode {
struct Coefficients;
}

namespace typelib {

inline constexpr automation::Guid IID_IMirovexBuffers = automation::guid("{9577A0D9-60C0-492C-B80F-311EA9D937E0}");

/// Offered by the image processing control.
class IMirovexBuffers : public automation::IUnknown {
public:
    /// The bytes fi_FileSave(fiDLL, file, format) would write into the file; false (and `out`
    /// empty) where fi_FileSave would answer False.
    virtual bool fileSaveToMemory(const std::string& fiDLL, int32_t format, QByteArray& out) = 0;
    /// fileSaveToMemory; where the bytes are a JPEG this control wrote itself, `decoded` also
    /// receives the pixels a plain JPEG reader gives for them (RGB, a byte each), made without
    /// reading them back; else a null image. With `markersOnly`, where those pixels come `out`
    /// holds the JPEG's markers through its scan's header and the end marker, not the coded data
    /// (which the pixels stand for): for a caller that hands the bytes on only with the pixels.
    virtual bool fileSaveToMemoryDecoded(
        const std::string& fiDLL, int32_t format, QByteArray& out, QImage& decoded, bool markersOnly)
        = 0;
};

inline constexpr automation::Guid IID_ILumivaneBuffers = automation::guid("{C1EBFC65-83E5-4F0E-A0BC-239A5AB3560E}");

/// Offered by the picture viewer control.
class ILumivaneBuffers : public automation::IUnknown {
public:
    /// LoadImage of a raster image file that holds `bytes`.
    virtual void loadImageData(const QByteArray& bytes) = 0;
    /// loadImageData of a plain colour JPEG whose pixels, as a plain reader gives them (RGB, a byte
    /// each), the caller already has: they are taken instead of decoding the bytes again, so the
    /// JPEG's markers through its scan's header are all of `bytes` that is read.
    virtual void loadImageDecoded(const QByteArray& bytes, QImage decoded) = 0;
    /// The bytes SaveAsBmp, SaveAsGif, SaveAsJpg, SaveAsPng or SaveAsTif would write, by the
    /// extension ("bmp", "gif", "jpg", "png", "tiff"); false (and `out` empty) where the member
    /// would answer False or for another extension.
    virtual bool saveImageData(const QString& extension, QByteArray& out) = 0;
    /// saveImageData; where the bytes are a JPEG written straight from the pixels, `units` also
    /// receives the units its writer coded (for reading it again without decoding them), else it
    /// is left empty.
    virtual bool saveImageDataCoded(const QString& extension, QByteArray& out, jpegdecode::Coefficients& units) = 0;
};

inline constexpr automation::Guid IID_ITessaroBuffers = automation::guid("{4B0D6E2A-8C7F-4A51-9E33-2F6A1C5D7B90}");

/// Offered by the thumbnail list control.
class ITessaroBuffers : public automation::IUnknown {
public:
    /// AddClip of the file at `path`, which holds `bytes`: a JPEG whose writer coded `units`. Its
    /// thumbnail is made from the units where they serve, the pixels a read of the file gives,
    /// without decoding the file's coded data; else from the file, as AddClip does.
    virtual bool addClipWithUnits(const QString& path, const QString& caption, const QByteArray& bytes,
        std::shared_ptr<const jpegdecode::Coefficients> units)
        = 0;
};

} // namespace typelib
