// Generated test images.
#include "test_images.h"

#include <QFile>
#include <QImage>
#include <tiffio.h>

#include <stdexcept>

namespace thumbtest {

// Qt picks the format from the suffix because the format argument is null. The quality of 100 only
// matters for lossy formats such as JPEG, where it keeps the pixels close to the colour asked for.
// A failed save throws, so a caller never gets the path of a file that was not written.
QString writeSolid(const QString& dir, const QString& name, int w, int h, QColor color)
{
    QImage image(w, h, QImage::Format_RGB32);
    image.fill(color);
    const QString path = dir + QLatin1Char('/') + name;
    if (!image.save(path, nullptr, 100)) throw std::runtime_error("cannot write test image");
    return path;
}

// The bytes are fixed except for the first colour-table entry, which holds the requested colour,
// so the single pixel is index 0 in that colour.
QString writeGif1x1(const QString& dir, const QString& name, QColor color)
{
    // Header, a 1 x 1 screen with a two-entry colour table, one image whose LZW data (minimum
    // code size 2) is: clear, index 0, end.
    const unsigned char bytes[] = {
        'G',
        'I',
        'F',
        '8',
        '9',
        'a',
        1,
        0,
        1,
        0,
        0x80,
        0,
        0,
        uint8_t(color.red()),
        uint8_t(color.green()),
        uint8_t(color.blue()),
        0,
        0,
        0,
        0x2C,
        0,
        0,
        0,
        0,
        1,
        0,
        1,
        0,
        0,
        0x02,
        0x02,
        0x44,
        0x01,
        0x00,
        0x3B,
    };
    // The QFile closes when it goes out of scope at the return, which flushes the bytes before the
    // caller opens the path.
    const QString path = dir + QLatin1Char('/') + name;
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly)) throw std::runtime_error("cannot write test GIF");
    file.write(reinterpret_cast<const char*>(bytes), sizeof bytes);
    return path;
}

// Each colour becomes one 8 x 8 RGB page, held in a single strip. TIFFWriteDirectory closes that
// page and starts the next, and TIFFClose ends the file.
QString writeTiffPages(const QString& dir, const QString& name, const std::vector<QColor>& pages)
{
    const QString path = dir + QLatin1Char('/') + name;
    TIFF* tif = TIFFOpen(path.toLocal8Bit().constData(), "w");
    if (!tif) throw std::runtime_error("cannot write test TIFF");
    constexpr int kSide = 8;
    // The tags are set again on every pass because TIFFWriteDirectory begins a new directory with
    // no fields set.
    for (size_t page = 0; page < pages.size(); ++page) {
        TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, kSide);
        TIFFSetField(tif, TIFFTAG_IMAGELENGTH, kSide);
        TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 3);
        TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 8);
        TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
        TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
        TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, kSide);
        TIFFSetField(tif, TIFFTAG_SUBFILETYPE, FILETYPE_PAGE);
        // The page number is zero-based and paired with the total, so three colours give (0, 3),
        // (1, 3) and (2, 3).
        TIFFSetField(tif, TIFFTAG_PAGENUMBER, uint16_t(page), uint16_t(pages.size()));
        // With contiguous planar configuration a row interleaves R, G and B, giving 24 bytes for 8
        // pixels. Every row of a page is the same, so it is filled once.
        unsigned char row[kSide * 3];
        for (int x = 0; x < kSide; ++x) {
            row[x * 3 + 0] = uint8_t(pages[page].red());
            row[x * 3 + 1] = uint8_t(pages[page].green());
            row[x * 3 + 2] = uint8_t(pages[page].blue());
        }
        // Sample 0 is the only one used with contiguous planar configuration.
        for (int y = 0; y < kSide; ++y)
            TIFFWriteScanline(tif, row, uint32_t(y), 0);
        TIFFWriteDirectory(tif);
    }
    TIFFClose(tif);
    return path;
}

} // namespace thumbtest
