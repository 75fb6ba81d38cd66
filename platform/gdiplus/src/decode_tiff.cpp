// TIFF decoding through libtiff, from bytes in memory: pages, bilevel, grey and palette images keep
// their indexed form; everything else goes through libtiff's RGBA reader.
#include "decode_p.h"
#include "gdiplus/tiff_pages.h"
#include "tiff_io_p.h"

#include <QIODevice>
#include <QtEndian>
#include <tiffio.h>

#include <algorithm>
#include <set>
#include <vector>

namespace gdiplus::detail {

namespace {

/// A read-only handle over bytes in memory that allocates no single block beyond the largest frame
/// we accept.
struct TiffReader {
    explicit TiffReader(const QByteArray& data)
        : bytes(data)
        , file {&bytes, 0, false}
        , tif(openTiffMemory(file, "r", diagnostics, tmsize_t(kMaxFrameBytes)))
    {
    }
    // Copying is deleted because file points at this object's own bytes and tif is opened over
    // file, so a copy would still refer to the original's members.
    TiffReader(const TiffReader&) = delete;
    TiffReader& operator=(const TiffReader&) = delete;

    // The members are initialised in this declared order, which the constructor relies on: file
    // takes the address of bytes, and tif is opened over file and diagnostics, so moving tif above
    // them would hand openTiffMemory members that are not yet built.
    QByteArray bytes; // shares the caller's data: nothing writes through a read handle
    TiffMemoryFile file;
    TiffDiagnostics diagnostics;
    TiffHandle tif;
};

// Reads n = 2^bits entries from each of the three maps. It returns an empty table when the tag is
// absent, which makes readIndexed give up. A 16-bit entry such as 0xFF00 becomes 0xFF by the
// shift. A map whose entries all stay at or below 255 is taken as 8-bit, even if it was meant as
// 16-bit.
QList<QRgb> colourMap(TIFF* tif, int bits)
{
    uint16_t *r = nullptr, *g = nullptr, *b = nullptr;
    const int n = 1 << bits;
    if (!TIFFGetField(tif, TIFFTAG_COLORMAP, &r, &g, &b)) return {};
    // Some writers store 8-bit values in the 16-bit map; take them as they are then.
    bool eightBit = true;
    for (int i = 0; i < n; ++i)
        if (r[i] > 255 || g[i] > 255 || b[i] > 255) eightBit = false;
    QList<QRgb> table;
    table.reserve(n);
    for (int i = 0; i < n; ++i)
        table.append(eightBit ? qRgb(r[i], g[i], b[i]) : qRgb(r[i] >> 8, g[i] >> 8, b[i] >> 8));
    return table;
}

// Leaves dpiX and dpiY untouched unless both resolutions are positive (which also rejects NaN) and
// the unit is not "none". The unit is defaulted through libtiff. Centimetre values are scaled, so
// 118.11 pixels per cm gives 300 dpi.
void readResolution(TIFF* tif, DecodedFrame& out)
{
    float x = 0, y = 0;
    uint16_t unit = RESUNIT_INCH;
    TIFFGetFieldDefaulted(tif, TIFFTAG_RESOLUTIONUNIT, &unit);
    if (!TIFFGetField(tif, TIFFTAG_XRESOLUTION, &x) || !TIFFGetField(tif, TIFFTAG_YRESOLUTION, &y) || !(x > 0)
        || !(y > 0) || unit == RESUNIT_NONE)
        return;
    const double scale = unit == RESUNIT_CENTIMETER ? 2.54 : 1.0;
    out.dpiX = x * scale;
    out.dpiY = y * scale;
}

// Bilevel, 4- and 8-bit grey and palette images in strips, read row by row into their indexed form.
bool readIndexed(TIFF* tif, int w, int h, int bits, uint16_t photometric, DecodedFrame& out)
{
    QList<QRgb> table;
    // A palette image needs its colour map; every other indexed kind gets a generated grey ramp.
    if (photometric == PHOTOMETRIC_PALETTE) {
        table = colourMap(tif, bits);
        if (table.isEmpty()) return false;
    } else {
        // A ramp of 2^bits entries: 1 bit gives 0 and 255, and 4 bits gives steps of 17. For
        // MINISWHITE the ramp is reversed, so index 0 is white.
        table = greyRamp(1 << bits);
        if (photometric == PHOTOMETRIC_MINISWHITE) std::reverse(table.begin(), table.end());
    }
    // Format_Mono packs eight pixels per byte with the first pixel in the high bit, the same as a
    // TIFF bilevel row, so those rows can be copied directly.
    QImage image(w, h, bits == 1 ? QImage::Format_Mono : QImage::Format_Indexed8);
    if (image.isNull()) {
        out.status = Status::OutOfMemory;
        // Returning true means "handled, status set", even on failure; only a missing colour map
        // returns false, which sends the caller on to the RGBA reader.
        return true;
    }
    image.setColorTable(table);
    const tmsize_t lineSize = TIFFScanlineSize(tif);
    // Packed bytes per row: for w = 10, 1 bit gives 2, 4 bits gives 5 and 8 bits gives 10. A
    // shorter libtiff line could not supply them.
    const tmsize_t needed = (tmsize_t(w) * bits + 7) / 8;
    if (lineSize < needed) {
        out.status = Status::GenericError;
        return true;
    }
    std::vector<uchar> line(static_cast<size_t>(lineSize));
    for (int y = 0; y < h; ++y) {
        // Rows are read in order from 0, the way scanline reading of strips expects; the caller
        // keeps tiled images away from this path.
        if (TIFFReadScanline(tif, line.data(), uint32_t(y), 0) < 0) {
            out.status = Status::GenericError;
            return true;
        }
        uchar* row = image.scanLine(y);
        if (bits == 1 || bits == 8) {
            std::memcpy(row, line.data(), size_t(needed));
        } else { // 4 bits: two pixels per byte, high nibble first
            // Each 4-bit pixel is widened to one byte, because the image is stored as Indexed8;
            // for example, x = 3 takes the low nibble of byte 1.
            for (int x = 0; x < w; ++x)
                row[x] = (x & 1) ? (line[size_t(x >> 1)] & 0x0F) : (line[size_t(x >> 1)] >> 4);
        }
    }
    out.image = std::move(image);
    out.format = bits == 1 ? PixelFormat::Indexed1 : bits == 4 ? PixelFormat::Indexed4 : PixelFormat::Indexed8;
    out.status = Status::Ok;
    return true;
}

void readRgba(TIFF* tif, int w, int h, bool alpha, DecodedFrame& out)
{
    // libtiff writes the reason it refuses the image into this buffer.
    char message[1024] = {};
    if (!TIFFRGBAImageOK(tif, message)) {
        qCDebug(lcGdiplus) << "libtiff cannot read:" << message;
        out.status = Status::UnknownImageFormat;
        return;
    }
    std::vector<uint32_t> raster;
    try {
        // The raster holds w*h packed pixels; an allocation failure is reported as OutOfMemory
        // instead of propagating.
        raster.resize(size_t(w) * size_t(h));
    } catch (const std::bad_alloc&) {
        out.status = Status::OutOfMemory;
        return;
    }
    // ORIENTATION_TOPLEFT makes raster row 0 the top row, so rows map to scan lines one-for-one.
    if (!TIFFReadRGBAImageOriented(tif, uint32_t(w), uint32_t(h), raster.data(), ORIENTATION_TOPLEFT, 0)) {
        out.status = Status::GenericError;
        return;
    }
    QImage image(w, h, alpha ? QImage::Format_ARGB32 : QImage::Format_RGB888);
    if (image.isNull()) {
        out.status = Status::OutOfMemory;
        return;
    }
    for (int y = 0; y < h; ++y) {
        const uint32_t* in = raster.data() + size_t(y) * size_t(w);
        uchar* row = image.scanLine(y);
        for (int x = 0; x < w; ++x) {
            const uint32_t p = in[x];
            const int r = int(TIFFGetR(p)), g = int(TIFFGetG(p)), b = int(TIFFGetB(p)), a = int(TIFFGetA(p));
            if (alpha) {
                // libtiff hands back premultiplied values; undo that for straight ARGB.
                QRgb c = a == 0 ? 0 : a == 255 ? qRgba(r, g, b, 255) : qUnpremultiply(qRgba(r, g, b, a));
                reinterpret_cast<QRgb*>(row)[x] = c;
            } else {
                // Format_RGB888 stores each pixel as the bytes red, green, blue.
                row[3 * x] = uchar(r);
                row[3 * x + 1] = uchar(g);
                row[3 * x + 2] = uchar(b);
            }
        }
    }
    out.image = std::move(image);
    out.format = alpha ? PixelFormat::Argb32 : PixelFormat::Rgb24;
    out.status = Status::Ok;
}

} // namespace

/// Decodes the handle's current directory.
void decodeTiffDirectory(TIFF* t, DecodedFrame& out);

// Opens a fresh handle over the bytes. It returns 0 when libtiff refuses them and caps the count
// at 65535.
int tiffPageCount(const QByteArray& data)
{
    const TiffReader reader(data);
    const TiffHandle& tif = reader.tif;
    if (!tif) return 0;
    const tdir_t n = TIFFNumberOfDirectories(tif.get());
    return int(std::min<tdir_t>(n, 65535));
}

// Each call opens its own handle. A negative page, or one past the last directory, gives
// InvalidParameter.
DecodedFrame decodeTiffPage(const QByteArray& data, int page)
{
    DecodedFrame out;
    const TiffReader reader(data);
    const TiffHandle& tif = reader.tif;
    if (!tif) {
        out.status = Status::UnknownImageFormat;
        return out;
    }
    if (page < 0 || !TIFFSetDirectory(tif.get(), tdir_t(page))) {
        out.status = Status::InvalidParameter;
        return out;
    }
    decodeTiffDirectory(tif.get(), out);
    return out;
}

// Used both by decodeTiffPage and by TiffPages::decode, on whatever directory the handle is at.
// The size is checked before any pixel buffer is allocated.
void decodeTiffDirectory(TIFF* t, DecodedFrame& out)
{
    uint32_t w = 0, h = 0;
    if (!TIFFGetField(t, TIFFTAG_IMAGEWIDTH, &w) || !TIFFGetField(t, TIFFTAG_IMAGELENGTH, &h)) {
        out.status = Status::UnknownImageFormat;
        return;
    }
    if (!sideOk(w, h)) {
        qCDebug(lcGdiplus) << "refused TIFF page of" << w << "x" << h;
        // A refused size with a zero side counts as an unreadable file; any other refused size
        // counts as too large.
        out.status = w == 0 || h == 0 ? Status::UnknownImageFormat : Status::ValueOverflow;
        return;
    }
    uint16_t bits = 1, samples = 1, photometric = PHOTOMETRIC_MINISWHITE, planar = PLANARCONFIG_CONTIG;
    TIFFGetFieldDefaulted(t, TIFFTAG_BITSPERSAMPLE, &bits);
    TIFFGetFieldDefaulted(t, TIFFTAG_SAMPLESPERPIXEL, &samples);
    TIFFGetFieldDefaulted(t, TIFFTAG_PLANARCONFIG, &planar);
    if (!TIFFGetField(t, TIFFTAG_PHOTOMETRIC, &photometric))
        photometric = PHOTOMETRIC_MINISWHITE; // the baseline default for bilevel images
    readResolution(t, out);

    const bool indexedKind = photometric == PHOTOMETRIC_MINISBLACK || photometric == PHOTOMETRIC_MINISWHITE
        || photometric == PHOTOMETRIC_PALETTE;
    // Only single-sample, contiguous, strip-organised images of 1, 4 or 8 bits take the indexed
    // path. All others, and any image readIndexed declines, go through the RGBA reader.
    if (indexedKind && samples == 1 && (bits == 1 || bits == 4 || bits == 8) && !TIFFIsTiled(t)
        && planar == PLANARCONFIG_CONTIG) {
        if (readIndexed(t, int(w), int(h), bits, photometric, out)) return;
    }
    uint16_t extraCount = 0;
    uint16_t* extraTypes = nullptr;
    // The presence of any extra sample, whatever its declared type, makes the result ARGB32.
    TIFFGetFieldDefaulted(t, TIFFTAG_EXTRASAMPLES, &extraCount, &extraTypes);
    readRgba(t, int(w), int(h), extraCount > 0, out);
}

} // namespace gdiplus::detail

namespace gdiplus {

// Holds the reader, so the libtiff handle and the bytes it reads live exactly as long as the
// TiffPages object.
struct TiffPages::Impl {
    explicit Impl(const QByteArray& data)
        : reader(data)
    {
    }
    detail::TiffReader reader;
};

TiffPages::TiffPages(const QByteArray& data)
    : d(std::make_unique<Impl>(data))
{
}

TiffPages::~TiffPages() = default;

// False when libtiff refused the bytes; every other member checks this before touching the handle.
bool TiffPages::isOpen() const
{
    return bool(d->reader.tif);
}

// The size of the current directory. It returns an empty QSize when either tag is missing or a
// side does not fit in an int.
QSize TiffPages::pageSize() const
{
    uint32_t w = 0, h = 0;
    if (!isOpen() || !TIFFGetField(d->reader.tif.get(), TIFFTAG_IMAGEWIDTH, &w)
        || !TIFFGetField(d->reader.tif.get(), TIFFTAG_IMAGELENGTH, &h) || w > INT32_MAX || h > INT32_MAX)
        return {};
    return QSize(int(w), int(h));
}

// Decodes the current directory without moving to another one. Any failure status is dropped and
// gives a null image.
QImage TiffPages::decode()
{
    if (!isOpen()) return {};
    detail::DecodedFrame frame;
    detail::decodeTiffDirectory(d->reader.tif.get(), frame);
    return frame.status == Status::Ok ? std::move(frame.image) : QImage();
}

bool TiffPages::next()
{
    // TIFFReadDirectory returns 1 only when a following directory was read, so this returns false
    // after the last page.
    return isOpen() && TIFFReadDirectory(d->reader.tif.get()) == 1;
}

bool TiffPages::seek(int page)
{
    return isOpen() && page >= 0 && TIFFSetDirectory(d->reader.tif.get(), tdir_t(page)) == 1;
}

// Counts pages by walking the directory chain straight from the device, reading only each
// directory's entry count and its link to the next one. A classic file (magic 42) has a 4-byte
// first offset at byte 4, 2-byte counts, 12-byte entries and 4-byte links. A BigTIFF (magic 43)
// has an 8-byte offset at byte 8, 8-byte counts, 20-byte entries and 8-byte links. The walk stops
// at limit, at a zero link, at a repeated offset, or when anything lies outside the file.
int countTiffPages(QIODevice& device, int limit)
{
    const QByteArray head = device.read(16);
    if (head.size() < 8) return 0;
    const bool little = head.startsWith("II");
    if (!little && !head.startsWith("MM")) return 0;
    const auto* h = reinterpret_cast<const uchar*>(head.constData());
    const auto u16 = [little](const uchar* p) -> quint64 {
        return little ? qFromLittleEndian<quint16>(p) : qFromBigEndian<quint16>(p);
    };
    const auto u32 = [little](const uchar* p) -> quint64 {
        return little ? qFromLittleEndian<quint32>(p) : qFromBigEndian<quint32>(p);
    };
    const auto u64 = [little](const uchar* p) -> quint64 {
        return little ? qFromLittleEndian<quint64>(p) : qFromBigEndian<quint64>(p);
    };
    const quint64 magic = u16(h + 2);
    const bool big = magic == 43;
    if (magic != 42 && !big) return 0;
    if (big && head.size() < 16) return 0;
    const quint64 fileSize = quint64(device.size());
    quint64 offset = big ? u64(h + 8) : u32(h + 4);
    const int countBytes = big ? 8 : 2, entryBytes = big ? 20 : 12, linkBytes = big ? 8 : 4;
    std::set<quint64> seen;
    int pages = 0;
    while (offset != 0 && pages < limit) {
        // Remembering visited offsets ends chains that loop back on themselves.
        if (!seen.insert(offset).second || offset > fileSize || !device.seek(qint64(offset))) break;
        const QByteArray count = device.read(countBytes);
        if (count.size() != countBytes) break;
        const quint64 entries = big ? u64(reinterpret_cast<const uchar*>(count.constData()))
                                    : u16(reinterpret_cast<const uchar*>(count.constData()));
        // Bounding entries by fileSize / entryBytes keeps entries * entryBytes from exceeding
        // fileSize, so the sum below cannot overflow.
        if (entries > fileSize / quint64(entryBytes)) break;
        // For example, a classic directory at offset 8 with 10 entries has its link at 8 + 2 + 120
        // = 130, so bytes 130 to 133 must lie inside the file.
        const quint64 linkAt = offset + quint64(countBytes) + entries * quint64(entryBytes);
        if (linkAt + quint64(linkBytes) > fileSize || !device.seek(qint64(linkAt))) break;
        const QByteArray link = device.read(linkBytes);
        if (link.size() != linkBytes) break;
        // A page is counted only once its link has been read; the last directory links to 0, which
        // ends the loop.
        ++pages;
        offset = big ? u64(reinterpret_cast<const uchar*>(link.constData()))
                     : u32(reinterpret_cast<const uchar*>(link.constData()));
    }
    return pages;
}

} // namespace gdiplus
