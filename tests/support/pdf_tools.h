// Checks of PDF files with real readers (qpdf, pdfinfo, pdfimages, pdftoppm) and TIFF fixtures
// written with libtiff, shared by the tests that write PDF files.
#pragma once

#include "test_files.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QRegularExpression>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <cstdint>
#include <optional>
#include <tiffio.h>
#include <vector>

namespace pdftools {

struct ToolResult {
    int exitCode = -1;
    QString out;
};

inline ToolResult runTool(const QString& program, const QStringList& args)
{
    QProcess p;
    p.start(program, args);
    if (!p.waitForFinished(60000)) return {};
    return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1,
        QString::fromUtf8(p.readAllStandardOutput() + p.readAllStandardError())};
}

/// `qpdf --check`: exit 0 for a file without errors or warnings.
inline int qpdfCheck(const QString& pdf)
{
    return runTool("qpdf", {"--check", pdf}).exitCode;
}

/// One field of `pdfinfo` ("Pages", "Page size", "Title", ...), trimmed; empty when absent.
inline QString pdfInfoField(const QString& pdf, const QString& field)
{
    const ToolResult r = runTool("pdfinfo", {"-enc", "UTF-8", pdf});
    for (const QString& line : r.out.split('\n')) {
        if (line.startsWith(field + ":")) return line.mid(field.size() + 1).trimmed();
    }
    return {};
}

/// One row of `pdfimages -list`.
struct ListedImage {
    int page = 0;
    int width = 0;
    int height = 0;
    QString colour; ///< "gray", "rgb", "index", ...
    int components = 0;
    int bpc = 0;
    QString encoding; ///< "image", "ccitt", ...
};

inline std::vector<ListedImage> pdfImages(const QString& pdf)
{
    std::vector<ListedImage> images;
    const QStringList lines = runTool("pdfimages", {"-list", pdf}).out.split('\n');
    for (int i = 2; i < lines.size(); ++i) {
        const QStringList f = lines[i].split(QRegularExpression("\\s+"), Qt::SkipEmptyParts);
        if (f.size() < 10) continue;
        images.push_back({f[0].toInt(), f[3].toInt(), f[4].toInt(), f[5], f[6].toInt(), f[7].toInt(), f[8]});
    }
    return images;
}

/// Page `page` (from 1) rendered by pdftoppm at `dpi`, without anti-aliasing.
inline QImage renderPage(const QString& pdf, int page, int dpi)
{
    QTemporaryDir dir;
    const QString base = dir.filePath("page");
    runTool("pdftoppm",
        {"-png", "-r", QString::number(dpi), "-aa", "no", "-aaVector", "no", "-f", QString::number(page), "-l",
            QString::number(page), "-singlefile", pdf, base});
    return QImage(base + ".png").convertToFormat(QImage::Format_RGB32);
}

/// The images of page `page` (from 1) as poppler decodes them (pdfimages -png), in order.
inline std::vector<QImage> decodedImages(const QString& pdf, int page)
{
    QTemporaryDir dir;
    runTool("pdfimages", {"-png", "-f", QString::number(page), "-l", QString::number(page), pdf, dir.filePath("img")});
    std::vector<QImage> images;
    for (const QString& name : QDir(dir.path()).entryList({"img-*.png"}, QDir::Files, QDir::Name))
        images.push_back(QImage(dir.filePath(name)).convertToFormat(QImage::Format_RGB32));
    return images;
}

/// One page of a TIFF fixture. `rows` holds the samples as the file stores them: rows of
/// (width x samples x bits + 7) / 8 bytes, samples interleaved (RGB for a YCbCr JPEG page).
struct TiffPage {
    uint32_t width = 0;
    uint32_t height = 0;
    uint16_t bits = 8;
    uint16_t samples = 1;
    uint16_t photometric = PHOTOMETRIC_MINISBLACK;
    uint16_t compression = COMPRESSION_NONE;
    uint32_t rowsPerStrip = 0; ///< 0: the whole page in one strip
    std::optional<float> resolution = 72.0f; ///< both axes; none: no resolution tags
    uint16_t fillOrder = FILLORDER_MSB2LSB;
    uint32_t t4Options = 0;
    bool alpha = false; ///< the last sample is unassociated alpha
    std::vector<uint16_t> colourMap; ///< red, green, blue maps of 2^bits entries each
    std::string software;
    std::vector<uint8_t> rows;

    size_t rowBytes() const { return (size_t(width) * samples * bits + 7) / 8; }
};

/// Writes the pages with libtiff; false when libtiff refuses.
inline bool writeTiff(const QString& path, const std::vector<TiffPage>& pages)
{
    TIFF* tif = TIFFOpen(QFile::encodeName(path).constData(), "w");
    if (!tif) return false;
    bool ok = true;
    for (const TiffPage& p : pages) {
        TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, p.width);
        TIFFSetField(tif, TIFFTAG_IMAGELENGTH, p.height);
        TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, p.bits);
        TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, p.samples);
        TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, p.photometric);
        TIFFSetField(tif, TIFFTAG_COMPRESSION, p.compression);
        TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
        TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, p.rowsPerStrip ? p.rowsPerStrip : p.height);
        TIFFSetField(tif, TIFFTAG_FILLORDER, p.fillOrder);
        if (p.resolution) {
            TIFFSetField(tif, TIFFTAG_XRESOLUTION, *p.resolution);
            TIFFSetField(tif, TIFFTAG_YRESOLUTION, *p.resolution);
            TIFFSetField(tif, TIFFTAG_RESOLUTIONUNIT, RESUNIT_INCH);
        }
        if (p.compression == COMPRESSION_CCITTFAX3) TIFFSetField(tif, TIFFTAG_GROUP3OPTIONS, p.t4Options);
        // A YCbCr JPEG page is given as RGB rows: libtiff's JPEG codec converts and subsamples them.
        if (p.compression == COMPRESSION_JPEG && p.photometric == PHOTOMETRIC_YCBCR)
            TIFFSetField(tif, TIFFTAG_JPEGCOLORMODE, JPEGCOLORMODE_RGB);
        if (p.alpha) {
            const uint16_t extra[] = {EXTRASAMPLE_UNASSALPHA};
            TIFFSetField(tif, TIFFTAG_EXTRASAMPLES, uint16_t(1), extra);
        }
        if (!p.software.empty()) TIFFSetField(tif, TIFFTAG_SOFTWARE, p.software.c_str());
        if (!p.colourMap.empty()) {
            const size_t n = p.colourMap.size() / 3;
            std::vector<uint16_t> map = p.colourMap;
            TIFFSetField(tif, TIFFTAG_COLORMAP, map.data(), map.data() + n, map.data() + 2 * n);
        }
        if (pages.size() > 1) {
            TIFFSetField(tif, TIFFTAG_SUBFILETYPE, FILETYPE_PAGE);
        }
        std::vector<uint8_t> line(p.rowBytes());
        for (uint32_t y = 0; y < p.height && ok; ++y) {
            std::copy_n(p.rows.begin() + std::ptrdiff_t(y * p.rowBytes()), p.rowBytes(), line.begin());
            ok = TIFFWriteScanline(tif, line.data(), y, 0) >= 0;
        }
        ok = ok && TIFFWriteDirectory(tif) == 1;
    }
    TIFFClose(tif);
    return ok;
}

using testfiles::readAll;
using testfiles::writeAll;

/// The file names in a folder, sorted.
inline QStringList filesIn(const QString& dir)
{
    return QDir(dir).entryList(QDir::Files | QDir::Hidden, QDir::Name);
}

} // namespace pdftools
