// TFreeImage: the binding to the FreeImage library named by the caller, and the conversions between
// its bitmaps and the engine's 24-bit bitmaps.
#pragma once

#include "engine/enums.h"

#include <QImage>

#include <cstdint>
#include <string>

namespace mirovex {

struct FreeImageApi;

/// One binder per file member. The library behind a path is loaded and bound once per process and
/// kept (a component never unloads what it loaded); a path that does not bind fails only the
/// member that received it and is tried again next time.
class TFreeImage {
public:
    TFreeImage() = default;
    ~TFreeImage();
    TFreeImage(const TFreeImage&) = delete;
    TFreeImage& operator=(const TFreeImage&) = delete;

    /// False when no file is at the path, it is no library, or one of the 16 entry points is missing.
    bool LoadFreeImage(const std::string& path);
    bool bound() const { return m_api != nullptr; }
    /// Reads the file into the current bitmap; the type comes from the content, else from the
    /// extension (.tga/.targa, .mng, .pcd, .wbmp, .cut). Only the formats the engine writes and
    /// those the extension rule names are read; any other type is refused before the library's
    /// reader runs. Images beyond the size limits are refused from their header, before their
    /// pixels are decoded.
    bool FreeImageLoadFile(const std::string& filename);
    /// FreeImageLoadFile, then the current bitmap as a 24-bit image.
    bool FreeImageLoadToBitmap(const std::string& filename, QImage& bitmap);
    /// The current bitmap becomes a 24-bit copy of the image.
    bool FreeImageFromBitmap(const QImage& bitmap);
    static TxImageFileFormat FreeImageFormatIndex(uint8_t value);
    /// Saves the current bitmap in the format; the file appears only when the save succeeded,
    /// replacing an earlier one.
    bool FreeImageSaveAs(const std::string& filename, TxImageFileFormat format);
    bool FreeImageConvertFile(const std::string& infile, const std::string& outfile, uint8_t format);
    bool FreeImageSaveBitmap(const std::string& filename, uint8_t format, const QImage& bitmap);
    /// FreeImageSaveAs and FreeImageSaveBitmap into memory: `bytes` receives what the file would
    /// hold (empty on failure).
    bool FreeImageSaveToMemory(TxImageFileFormat format, std::string& bytes);
    /// With `decoded`: where the bytes are a JPEG written straight from the rows, also the pixels
    /// a plain reader gives for them (RGB, a byte each), made from the coded units without reading
    /// the bytes back; else a null image. With BytesWanted::MarkersWithPixels, where those pixels
    /// come the bytes are the JPEG's markers only (see BytesWanted).
    bool FreeImageSaveBitmapToMemory(uint8_t format, const QImage& bitmap, std::string& bytes,
        QImage* decoded = nullptr, BytesWanted wanted = BytesWanted::Whole);

    /// True when the bound library's JPEG writer was seen to write, for this format's quality,
    /// what libjpeg straight from the rows writes; the saves of a bitmap then take that road.
    bool directJpeg(TxImageFileFormat format);

private:
    /// Converts the current bitmap for the format and writes it to `filename`, or into `memory`
    /// when that is set.
    bool encodeCurrent(TxImageFileFormat format, const std::string& filename, std::string* memory);
    void unloadCurrent();
    void unloadConverted();

    const FreeImageApi* m_api = nullptr;
    void* m_current = nullptr;
    void* m_converted = nullptr;
};

} // namespace mirovex
