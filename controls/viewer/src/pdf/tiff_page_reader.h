// One TIFF file read page by page for the PDF writer: the tags of the current page, the page
// count, and the palette its image is shown with.
#pragma once

#include "gdiplus/tiff_file.h"

#include <QString>
#include <cstdint>
#include <vector>

namespace lumivane::pdf {

class TiffPageReader {
public:
    TiffPageReader() = default;
    TiffPageReader(const TiffPageReader&) = delete;
    TiffPageReader& operator=(const TiffPageReader&) = delete;

    /// Opens the file in a libtiff mode ("r" when none is given). Without a mode, the pages are
    /// counted (when not yet counted; every directory, however many) and the first page's tags
    /// are read; false when the file cannot be opened or its first directory selected.
    bool Open(const QString& path, const char* mode = nullptr);
    void Close();
    bool isOpen() const { return bool(m_tif); }
    TIFF* handle() const { return m_tif.get(); }

    /// Selects page `index` (from 0) and reads its tags; false when libtiff cannot select it.
    /// The page after the current one is reached by reading on, not by walking from the start.
    bool SelectPage(int index);
    void ReadPageTags();
    /// Compression 3 or 4 (CCITT Group 3 or Group 4).
    bool IsFax() const { return compression == 3 || compression == 4; }
    /// The page's pixels are read as red, green and blue samples: an RGB page, or a JPEG page
    /// stored as YCbCr, which libtiff's JPEG codec hands over converted to RGB.
    bool rgbSamples() const { return photometric == 2 || ycbcrAsRgb; }
    /// 2^bits entries of red, green, blue bytes for an indexed colour space (bits from 1 to 8).
    std::vector<uint8_t> BuildPalette(int bits) const;

    int pageCount = -1;
    int currentPage = 0;
    /// Some page (not only the first) is a fax page stored in more than one strip: such pages
    /// cannot be passed through as one CCITT stream. Found while counting.
    bool multiStripFax = false;

    uint32_t imageLength = 0;
    uint32_t imageWidth = 0;
    uint16_t bitsPerSample = 0;
    uint16_t samplesPerPixel = 0;
    uint32_t rowsPerStrip = 0;
    uint16_t photometric = 0;
    uint16_t compression = 0;
    uint16_t orientation = 0;
    uint16_t planarConfig = 1;
    float xResolution = 200.0f;
    float yResolution = 200.0f;
    float xPosition = 0.0f;
    bool colour = false;
    /// A JPEG-compressed YCbCr page whose rows libtiff converts to RGB as it decodes them.
    bool ycbcrAsRgb = false;

private:
    gdiplus::TiffDiagnostics m_diagnostics; // outlives the handle: its handlers point here
    gdiplus::TiffHandle m_tif;
};

} // namespace lumivane::pdf
