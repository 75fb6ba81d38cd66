// Page tags and palettes of a TIFF file for the PDF writer.
#include "pdf/tiff_page_reader.h"

#include <limits>

namespace lumivane::pdf {

namespace {

// A resolution that is zero, absent or not a usable number lays the page out at 200 dpi.
float resolution(TIFF* tif, ttag_t tag)
{
    float v = 0.0f;
    if (TIFFGetField(tif, tag, &v) != 1 || !(v > 0.0f) || !(v < 1e9f)) return 200.0f;
    return v;
}

uint8_t scaled(double v, double range)
{
    return uint8_t(v * 255.0 / range + 0.5);
}

} // namespace

bool TiffPageReader::Open(const QString& path, const char* mode)
{
    Close();
    m_diagnostics = {};
    m_tif = gdiplus::openTiffFile(path, mode ? mode : "r", m_diagnostics);
    if (!m_tif) return false;
    if (mode) return true;
    if (pageCount < 0) {
        // One walk along the directory chain (libtiff stops at a chain that loops back), noting
        // every fax page that a single CCITT stream cannot carry.
        int n = 0;
        multiStripFax = false;
        if (TIFFSetDirectory(m_tif.get(), 0) == 1) {
            do {
                ++n;
                ReadPageTags();
                if (IsFax() && TIFFNumberOfStrips(m_tif.get()) > 1 && bitsPerSample != 0 && samplesPerPixel != 0)
                    multiStripFax = true;
            } while (n < std::numeric_limits<int>::max() && TIFFReadDirectory(m_tif.get()) == 1);
        }
        pageCount = n;
    }
    if (TIFFSetDirectory(m_tif.get(), 0) != 1) {
        Close();
        return false;
    }
    currentPage = 0;
    ReadPageTags();
    return true;
}

void TiffPageReader::Close()
{
    m_tif.reset();
}

bool TiffPageReader::SelectPage(int index)
{
    if (!m_tif || index < 0) return false;
    const bool next = index == currentPage + 1 && int(TIFFCurrentDirectory(m_tif.get())) == currentPage;
    if (next ? TIFFReadDirectory(m_tif.get()) != 1 : TIFFSetDirectory(m_tif.get(), tdir_t(index)) != 1) return false;
    currentPage = index;
    ReadPageTags();
    return true;
}

void TiffPageReader::ReadPageTags()
{
    TIFF* tif = m_tif.get();
    imageLength = imageWidth = rowsPerStrip = 0;
    bitsPerSample = samplesPerPixel = photometric = compression = orientation = 0;
    planarConfig = 1;
    ycbcrAsRgb = false;
    xPosition = 0.0f;
    TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &imageLength);
    TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &imageWidth);
    TIFFGetFieldDefaulted(tif, TIFFTAG_BITSPERSAMPLE, &bitsPerSample);
    TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLESPERPIXEL, &samplesPerPixel);
    TIFFGetFieldDefaulted(tif, TIFFTAG_ROWSPERSTRIP, &rowsPerStrip);
    TIFFGetField(tif, TIFFTAG_PHOTOMETRIC, &photometric);
    TIFFGetFieldDefaulted(tif, TIFFTAG_COMPRESSION, &compression);
    TIFFGetFieldDefaulted(tif, TIFFTAG_ORIENTATION, &orientation);
    TIFFGetFieldDefaulted(tif, TIFFTAG_PLANARCONFIG, &planarConfig);
    TIFFGetField(tif, TIFFTAG_XPOSITION, &xPosition);
    xResolution = resolution(tif, TIFFTAG_XRESOLUTION);
    yResolution = resolution(tif, TIFFTAG_YRESOLUTION);
    colour = (bitsPerSample > 7 && photometric == PHOTOMETRIC_RGB) || photometric == PHOTOMETRIC_YCBCR
        || photometric == PHOTOMETRIC_SEPARATED || photometric == PHOTOMETRIC_LOGLUV;
    // JPEG pages are usually stored as subsampled YCbCr (what a JPEG encoder makes of RGB): the
    // JPEG codec's own colour conversion gives their rows as RGB, upsampled, three bytes a pixel.
    ycbcrAsRgb = compression == COMPRESSION_JPEG && photometric == PHOTOMETRIC_YCBCR
        && TIFFSetField(tif, TIFFTAG_JPEGCOLORMODE, JPEGCOLORMODE_RGB) == 1;
}

std::vector<uint8_t> TiffPageReader::BuildPalette(int bits) const
{
    const size_t entries = size_t(1) << bits;
    const double d = entries > 2 ? double(entries - 1) : 1.0;
    std::vector<uint8_t> rgb(entries * 3, 0);
    if (photometric == PHOTOMETRIC_PALETTE) {
        uint16_t* r = nullptr;
        uint16_t* g = nullptr;
        uint16_t* b = nullptr;
        // libtiff holds 2^BitsPerSample entries per map; the caller asks for no more than that.
        if (bits != bitsPerSample || TIFFGetField(m_tif.get(), TIFFTAG_COLORMAP, &r, &g, &b) != 1) return rgb;
        bool wide = false;
        for (size_t j = 0; j < entries && !wide; ++j)
            wide = r[j] > 255 || g[j] > 255 || b[j] > 255;
        const double s = wide ? 65535.0 : 256.0;
        for (size_t j = 0; j < entries; ++j) {
            rgb[j * 3] = scaled(r[j], s);
            rgb[j * 3 + 1] = scaled(g[j], s);
            rgb[j * 3 + 2] = scaled(b[j], s);
        }
        return rgb;
    }
    for (size_t j = 0; j < entries; ++j) {
        const uint8_t v = photometric == PHOTOMETRIC_MINISBLACK ? scaled(double(j), d)
                                                                : uint8_t(255.0 - double(j) * 255.0 / d + 0.5);
        rgb[j * 3] = rgb[j * 3 + 1] = rgb[j * 3 + 2] = v;
    }
    return rgb;
}

} // namespace lumivane::pdf
