// TIFF file questions through libtiff.
#include "gdiplus/tiff_info.h"

#include "tiff_io_p.h"

#include <QFileInfo>

namespace gdiplus {

std::optional<TiffFileInfo> readTiffInfo(const QString& path)
{
    // Anything that is not a regular file, or that libtiff cannot open, gives no result.
    if (!QFileInfo(path).isFile()) return std::nullopt;
    detail::TiffDiagnostics diagnostics;
    detail::TiffHandle tif = detail::openTiffFile(path, "r", diagnostics);
    if (!tif) return std::nullopt;
    TiffFileInfo info;
    uint16_t value = 0;
    // The fields come from the first directory. A tag that is absent leaves that field at its
    // default, since each assignment depends on its own call succeeding.
    if (TIFFGetField(tif.get(), TIFFTAG_BITSPERSAMPLE, &value) == 1) info.bitsPerSample = value;
    if (TIFFGetField(tif.get(), TIFFTAG_COMPRESSION, &value) == 1) info.compression = value;
    if (TIFFGetField(tif.get(), TIFFTAG_PHOTOMETRIC, &value) == 1) info.photometric = value;
    info.pages = int(TIFFNumberOfDirectories(tif.get()));
    return info;
}

} // namespace gdiplus
