// Questions about TIFF files answered through libtiff without decoding pixels.
#pragma once

#include <QString>
#include <cstdint>
#include <optional>

namespace gdiplus {

/// Tags of a TIFF file's first directory; a tag the file does not hold reads 0.
struct TiffFileInfo {
    int pages = 0; ///< number of directories
    uint16_t bitsPerSample = 0; ///< tag 258
    uint16_t compression = 0; ///< tag 259 (1 none, 3 and 4 fax, 5 LZW, 8 Deflate, 32773 PackBits)
    uint16_t photometric = 0; ///< tag 262
};

/// Reads the first directory of a TIFF file; nothing when libtiff cannot open it. Library
/// messages go to the diagnostics of this one handle, never to the terminal.
std::optional<TiffFileInfo> readTiffInfo(const QString& path);

} // namespace gdiplus
