// The TIFF-to-PDF writer over fixtures written with libtiff: the file's skeleton byte by byte,
// the inflated image data, and what qpdf, pdfinfo, pdfimages and pdftoppm make of each file.
#include "pdf/tiff_page_reader.h"
#include "pdf/tiff_to_pdf.h"
#include "pdf_tools.h"
#include "test_env.h"

#include <QFileInfo>
#include <QRegularExpression>
#include <functional>
#include <gtest/gtest.h>
#include <zlib.h>

using lumivane::pdf::convertTiffToPdf;
using lumivane::pdf::PdfInfo;
using pdftools::TiffPage;

namespace {

// Each test and each table case passes its own name, so the directory listings checked at the end
// of a test hold only the files made under that name.
QString folder(const char* name)
{
    return testenv::makeTempDir(QString::fromLatin1(name));
}

// Setting dateTime to an empty string keeps "/CreationDate ()" in the info object, which lets
// skeletons be compared byte for byte with kInfoObjects. A default-constructed PdfInfo makes the
// writer put today's date there instead, as WithoutADateTextTheCreationDateIsToday checks.
PdfInfo emptyInfo()
{
    PdfInfo info;
    info.dateTime = std::string();
    return info;
}

// ---- the skeleton: every byte outside the stream bodies, offsets checked and masked

struct Parsed {
    QByteArray skeleton; ///< image bodies as "#", their length values, xref offsets and startxref masked
    std::vector<QByteArray> images; ///< image stream bodies in file order
    // Empty on success. parse returns at the first failed check with this set and the skeleton and
    // images left empty, so tests assert it is "" before looking at anything else.
    QString error;
};

// Parses the writer's CR-terminated layout by fixed byte positions rather than as general PDF. It
// checks that startxref, every cross-reference offset and every indirect image /Length really
// point where they should. It then masks those values and the image bodies so the rest can be
// compared with a golden text. Any mismatch comes back in error.
Parsed parse(const QByteArray& pdf)
{
    Parsed out;
    // One region of the file to replace: its start, its length and the text that goes in its
    // place.
    struct Cut {
        qsizetype pos;
        qsizetype len;
        QByteArray with;
    };
    std::vector<Cut> cuts;
    // Cross-reference entries point at "N 0 obj"; startxref points at "xref".
    const qsizetype xref = pdf.lastIndexOf("\rxref\r") + 1;
    // lastIndexOf gives -1 when "\rxref\r" is absent, and the +1 turns that into 0, so a missing
    // table shows up as xref <= 0.
    if (xref <= 0) return out.error = "no xref", out;
    // "startxref\r" is 10 bytes long, so the offset digits begin at start + 10 and run up to the
    // next CR.
    const qsizetype start = pdf.lastIndexOf("startxref\r");
    const qsizetype startEnd = pdf.indexOf('\r', start + 10);
    // The stored value must be the position of the "x" of "xref", one past the CR that was
    // searched for.
    if (pdf.mid(start + 10, startEnd - start - 10).toLongLong() != xref) return out.error = "startxref wrong", out;
    cuts.push_back({start + 10, startEnd - start - 10, "#"});
    // Skips the 5 bytes of "xref\r" to reach the subsection line "0 N".
    const qsizetype countLine = xref + 5;
    const qsizetype countEnd = pdf.indexOf('\r', countLine);
    // The +2 skips "0 ". N counts the free entry for object 0 as well, so a one-page file with 8
    // objects reads 9.
    const int count = pdf.mid(countLine + 2, countEnd - countLine - 2).toInt();
    // Every entry is 20 bytes: 10 offset digits, a space, 5 generation digits, a space, the type
    // letter, a space and CR. The extra 20 skips the free entry, so entry i starts at countEnd + 1
    // + 20 * i.
    qsizetype entry = countEnd + 1 + 20;
    for (int i = 1; i < count; ++i, entry += 20) {
        const qsizetype offset = pdf.mid(entry, 10).toLongLong();
        // Entry i must point at the text "i 0 obj\r" itself. An offset off by one byte, or
        // pointing at another object, fails here.
        if (!pdf.mid(offset).startsWith(QByteArray::number(i) + " 0 obj\r"))
            return out.error = QString("xref entry %1 does not point at its object").arg(i), out;
        // The offset is replaced by ten "#", which matches the masked entries that trailer()
        // builds.
        cuts.push_back({entry, 10, "##########"});
    }
    // Image streams: "/Length N 0 R" names the object holding the body's length.
    static const QRegularExpression ref("/Length (\\d+) 0 R\\r>>\\rstream\\r\\n");
    // Latin-1 maps each byte to one character, so the capture positions in the QString are also
    // byte offsets into pdf.
    const QString latin = QString::fromLatin1(pdf);
    for (auto it = ref.globalMatch(latin); it.hasNext();) {
        const auto m = it.next();
        // The leading CR stops object 1 from matching inside "11 0 obj" or "21 0 obj". The length
        // object is always preceded by the previous object's closing CR.
        const QByteArray head = "\r" + m.captured(1).toLatin1() + " 0 obj\r";
        const qsizetype lenObj = pdf.indexOf(head);
        if (lenObj < 0) return out.error = "no length object", out;
        const qsizetype valuePos = lenObj + head.size();
        const qsizetype valueEnd = pdf.indexOf('\r', valuePos);
        // The length object's body is a bare number on its own line, right after the "N 0 obj\r"
        // header.
        const qsizetype length = pdf.mid(valuePos, valueEnd - valuePos).toLongLong();
        // The body starts right after "stream\r\n", where the pattern match ends.
        const qsizetype body = m.capturedEnd();
        // Exactly length bytes after the body start must come the 18 bytes
        // "\rendstream\rendobj\r". A /Length that is one too short or too long fails here.
        if (pdf.mid(body + length, 18) != "\rendstream\rendobj\r") return out.error = "image length wrong", out;
        out.images.push_back(pdf.mid(body, length));
        cuts.push_back({body, length, "#"});
        // Both the body and its length value become "#", so the skeleton does not depend on how
        // well the data compressed.
        cuts.push_back({valuePos, valueEnd - valuePos, "#"});
    }
    // Replacing from the highest position down keeps the positions of the cuts still to be applied
    // valid, because each replacement changes the length only after its own start.
    std::sort(cuts.begin(), cuts.end(), [](const Cut& a, const Cut& b) { return a.pos > b.pos; });
    out.skeleton = pdf;
    for (const Cut& c : cuts)
        out.skeleton.replace(c.pos, c.len, c.with);
    return out;
}

// The buffer holds 64 bytes more than expected. Output that is a little too long then still
// inflates and shows up in the hex comparison, instead of failing as Z_BUF_ERROR. uncompress sets
// size to the number of bytes actually produced.
QByteArray inflate(const QByteArray& data, size_t expected)
{
    std::vector<uint8_t> out(expected + 64);
    uLongf size = uLongf(out.size());
    if (uncompress(out.data(), &size, reinterpret_cast<const Bytef*>(data.constData()), uLong(data.size())) != Z_OK)
        return "inflate failed";
    return QByteArray(reinterpret_cast<const char*>(out.data()), qsizetype(size));
}

// The header and objects 1 and 2 are the same in every file written with emptyInfo: an info
// dictionary of empty strings and a catalog pointing at the page tree in object 3.
const char* kInfoObjects
    = "%PDF-1.2\r"
      "1 0 obj\r<<\r/Creator ()\r/CreationDate ()\r/Author ()\r/Producer ()\r/Title ()\r/Subject ()\r"
      "/Keywords ()\r>>\rendobj\r"
      "2 0 obj\r<<\r/Type /Catalog\r/Pages 3 0 R\r>>\rendobj\r";

// Builds page n as five consecutive objects: n is the page, n+1 its content stream, n+2 its
// ProcSet array, n+3 the image XObject named /Im k, and n+4 the image's length. With n=4 they are
// 4 to 8, and a second page starts at 9. w and h are the page size in points, and width and height
// the image in pixels.
QByteArray pageObjects(
    int n, int k, int w, int h, const char* procSet, const QByteArray& imageLines, int bpc, int width, int height)
{
    // The content scales the unit image square to the whole page. The stream's /Length leaves out
    // the final CR, which acts as the end-of-line before "endstream". For 37 x 21 the content is
    // 29 bytes long and /Length is 28, and for 612 x 792 it is 31 and 30.
    const QByteArray content = QString("q\r%1 0 0 %2 0 0 cm\r/Im%3 Do\rQ\r").arg(w).arg(h).arg(k).toLatin1();
    return QString("%1 0 obj\r<<\r/Type /Page\r/Parent 3 0 R\r/MediaBox [0 0 %2 %3]\r/Resources\r<<\r"
                   "/XObject << /Im%4 %5 0 R >>\r/ProcSet %6 0 R \r>>\r/Contents [%7 0 R]\r>>\rendobj\r")
               .arg(n)
               .arg(w)
               .arg(h)
               .arg(k)
               .arg(n + 3)
               .arg(n + 2)
               .arg(n + 1)
               .toLatin1()
        + QString("%1 0 obj\r<<\r/Length %2\r>>\rstream\r\n").arg(n + 1).arg(content.size() - 1).toLatin1() + content
        + "endstream\rendobj\r" + QString("%1 0 obj\r[ /PDF /%2 ]\rendobj\r").arg(n + 2).arg(procSet).toLatin1()
        + QString("%1 0 obj\r<<\r/Type /XObject\r/Subtype /Image\r/Name /Im%2\r").arg(n + 3).arg(k).toLatin1()
        + imageLines
        + QString("/Width %1\r/Height %2\r/BitsPerComponent %3\r/Length %4 0 R\r>>\rstream\r\n#\rendstream\rendobj\r")
              .arg(width)
              .arg(height)
              .arg(bpc)
              .arg(n + 4)
              .toLatin1()
        + QString("%1 0 obj\r#\rendobj\r").arg(n + 4).toLatin1();
}

// objects excludes the free object 0, so both the subsection count and /Size are objects + 1.
// Offsets and startxref appear masked, as parse leaves them.
QByteArray trailer(int objects)
{
    QByteArray x = QString("xref\r0 %1\r0000000000 65535 f \r").arg(objects + 1).toLatin1();
    for (int i = 0; i < objects; ++i)
        x += "########## 00000 n \r";
    return x
        + QString("trailer\r<<\r/Size %1\r/Root 2 0 R\r/Info 1 0 R\r>>\rstartxref\r#\r%%EOF\r")
              .arg(objects + 1)
              .toLatin1();
}

// A single page at n=4 ends at object 8, which is why the trailer lists 8 objects. The page tree's
// own /MediaBox [0 0 0 0] is part of the expected output; each page carries its real box.
QByteArray onePageSkeleton(
    int w, int h, const char* procSet, const QByteArray& imageLines, int bpc, int width, int height)
{
    return QByteArray(kInfoObjects)
        + "3 0 obj\r<<\r/Type /Pages\r/Kids [4 0 R ]\r/Count 1\r/MediaBox [0 0 0 0]\r>>\rendobj\r"
        + pageObjects(4, 0, w, h, procSet, imageLines, bpc, width, height) + trailer(8);
}

// ---- fixtures: a logical picture and the rows a TIFF stores for it

using Picture = std::function<QRgb(int x, int y)>;

// Diagonal bands of 3 x 2 cells where (x/3 + y/2) is a multiple of 3, plus the main diagonal. For
// example (0,0) and (1,0) are black, while (3,0) and (4,0) give 1 and are white.
bool blackAt(int x, int y)
{
    return ((x / 3) + (y / 2)) % 3 == 0 || x == y;
}

QRgb bilevelPicture(int x, int y)
{
    return blackAt(x, y) ? qRgb(0, 0, 0) : qRgb(255, 255, 255);
}

QRgb colourPicture(int x, int y)
{
    // Each channel is masked to 0..255, so the colours wrap and neighbouring pixels differ.
    return qRgb((x * 7) & 255, (y * 11) & 255, (x * y) & 255);
}

// Rows are packed one bit per pixel, most significant bit first, and each row is padded to a whole
// byte. With w=37, rb is 5 and the last byte carries 3 unused bits. Pixel x=9 sets bit 0x40 of
// byte 1. setIsBlack picks whether set bits mark the black pixels or the white ones.
std::vector<uint8_t> bilevelRows(int w, int h, bool setIsBlack)
{
    const size_t rb = size_t(w + 7) / 8;
    std::vector<uint8_t> rows(rb * size_t(h), 0);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            if (blackAt(x, y) == setIsBlack) rows[size_t(y) * rb + size_t(x) / 8] |= uint8_t(0x80 >> (x % 8));
    return rows;
}

TiffPage bilevelPage(int w, int h, uint16_t compression, uint16_t photometric)
{
    TiffPage p;
    p.width = uint32_t(w);
    p.height = uint32_t(h);
    p.bits = 1;
    p.photometric = photometric;
    p.compression = compression;
    // Set bits mean black only for min-is-white, so the stored bits always encode blackAt
    // whichever photometric the page declares.
    p.rows = bilevelRows(w, h, photometric == PHOTOMETRIC_MINISWHITE);
    return p;
}

// Samples are interleaved, 8 bits each. The alpha sample, when present, is 255 everywhere, so the
// expected output drops it and keeps the plain RGB bytes.
TiffPage rgbPage(int w, int h, uint16_t compression, bool alpha)
{
    TiffPage p;
    p.width = uint32_t(w);
    p.height = uint32_t(h);
    p.samples = alpha ? 4 : 3;
    p.alpha = alpha;
    p.photometric = PHOTOMETRIC_RGB;
    p.compression = compression;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const QRgb c = colourPicture(x, y);
            p.rows.insert(p.rows.end(), {uint8_t(qRed(c)), uint8_t(qGreen(c)), uint8_t(qBlue(c))});
            if (alpha) p.rows.push_back(255);
        }
    return p;
}

// Strips of `rows` rows: 21 rows give two full strips and a short last one of 5.
TiffPage stripped(TiffPage p, uint32_t rows)
{
    p.rowsPerStrip = rows;
    return p;
}

QRgb mapColour(int j)
{
    // The red channel wraps every 16 entries. Green only falls by one per entry, so all 256
    // entries of an 8-bit map stay distinct.
    return qRgb(j * 16 % 256, 255 - j, (j * 37) & 255);
}

// The colour map uses the TIFF layout: all reds, then all greens, then all blues, as 16-bit
// values. Pixel indices are packed most significant bits first within each byte.
TiffPage palettePage(int w, int h, uint16_t bits, uint16_t compression)
{
    TiffPage p;
    p.width = uint32_t(w);
    p.height = uint32_t(h);
    p.bits = bits;
    p.photometric = PHOTOMETRIC_PALETTE;
    p.compression = compression;
    const int n = 1 << bits;
    p.colourMap.resize(size_t(n) * 3);
    for (int j = 0; j < n; ++j) {
        // Multiplying by 257 maps 0..255 onto 0..65535 exactly (255 * 257 = 65535), so a reader
        // scaling back by 255/65535 recovers the 8-bit value.
        p.colourMap[size_t(j)] = uint16_t(qRed(mapColour(j)) * 257);
        p.colourMap[size_t(n + j)] = uint16_t(qGreen(mapColour(j)) * 257);
        p.colourMap[size_t(2 * n + j)] = uint16_t(qBlue(mapColour(j)) * 257);
    }
    // Zeroed first because the loop below ORs indices into place.
    p.rows.assign(p.rowBytes() * size_t(h), 0);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            // Index (x + 3y) mod n uses every map entry and shifts the pattern by three on each
            // row.
            const int index = (x + 3 * y) % n;
            const size_t bit = size_t(x) * bits;
            // The shift places the index at its bit position counted from the top of the byte.
            // With 4 bits, x=0 gives shift 4 (high nibble) and x=1 gives bit 4 and shift 0 (low
            // nibble). With 8 bits the shift is always 0.
            p.rows[size_t(y) * p.rowBytes() + bit / 8] |= uint8_t(index << (8 - bits - int(bit % 8)));
        }
    return p;
}

QRgb paletteIndexPicture(int x, int y, int bits)
{
    return mapColour((x + 3 * y) % (1 << bits));
}

// level gives 0..255 for each pixel. Eight-bit pages store it as is. Sixteen-bit pages store v *
// 257 in host byte order, two bytes per sample.
TiffPage greyPage(int w, int h, uint16_t bits, uint16_t compression, const std::function<int(int, int)>& level)
{
    TiffPage p;
    p.width = uint32_t(w);
    p.height = uint32_t(h);
    p.bits = bits;
    p.photometric = PHOTOMETRIC_MINISBLACK;
    p.compression = compression;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const int v = level(x, y);
            if (bits == 16) {
                // With v=10 the sample is 2570 on even columns and 2571 on odd ones. The high byte
                // is 10 both ways, so output built from high bytes matches the 8-bit page of the
                // same levels. v=255 is left alone because 65535 + 1 would overflow.
                const uint16_t wide = uint16_t(v * 257 + ((x & 1) && v < 255 ? 1 : 0)); // the low byte must not matter
                uint8_t b[2];
                std::memcpy(b, &wide, 2);
                p.rows.insert(p.rows.end(), {b[0], b[1]});
            } else {
                p.rows.push_back(uint8_t(v));
            }
        }
    return p;
}

int greyRamp(int x, int y)
{
    return (x * 5 + y * 3) & 255;
}

QByteArray bytesOf(const std::vector<uint8_t>& v)
{
    return QByteArray(reinterpret_cast<const char*>(v.data()), qsizetype(v.size()));
}

// Returns strip 0 exactly as stored, still compressed, using libtiff's 64-bit byte-count field. If
// the file cannot be opened it returns an empty array.
QByteArray rawStripOf(const QString& tiff)
{
    TIFF* tif = TIFFOpen(QFile::encodeName(tiff).constData(), "r");
    if (!tif) return {};
    uint64_t* counts = nullptr;
    TIFFGetField(tif, TIFFTAG_STRIPBYTECOUNTS, &counts);
    QByteArray out(qsizetype(counts[0]), '\0');
    TIFFReadRawStrip(tif, 0, out.data(), tmsize_t(out.size()));
    TIFFClose(tif);
    return out;
}

// The Indexed colour space carries its table inline as hex: hival is the entry count minus one,
// each entry is six hex digits and a space, and a CRLF follows every eighth entry. Sixteen entries
// give "15 <" and two full lines.
QByteArray indexedLines(const std::vector<QRgb>& entries)
{
    QByteArray s = QString("/ColorSpace [ /Indexed /DeviceRGB %1 <\r\n").arg(entries.size() - 1).toLatin1();
    for (size_t j = 0; j < entries.size(); ++j) {
        s += QString::asprintf("%02X%02X%02X ", qRed(entries[j]), qGreen(entries[j]), qBlue(entries[j])).toLatin1();
        if (j % 8 == 7) s += "\r\n";
    }
    return s + "> ]\r\n";
}

std::vector<QRgb> mapEntries(int bits)
{
    std::vector<QRgb> e;
    // One entry per possible index: 16 for 4 bits and 256 for 8 bits, in the order palettePage
    // stores them.
    for (int j = 0; j < (1 << bits); ++j)
        e.push_back(mapColour(j));
    return e;
}

// A 256-step grey ramp. The table rows expect 8-bit grey pages to come out as an Indexed image
// over exactly this palette.
std::vector<QRgb> greyEntries()
{
    std::vector<QRgb> e;
    for (int j = 0; j < 256; ++j)
        e.push_back(qRgb(j, j, j));
    return e;
}

// Every pixel of the rendered page against the picture; returns the first difference.
QString comparePixels(const QImage& shown, int w, int h, const Picture& picture)
{
    // Sizes are checked first, so a wrongly sized image reports that, not a pixel difference.
    if (shown.width() != w || shown.height() != h)
        return QString("rendered %1 x %2, expected %3 x %4").arg(shown.width()).arg(shown.height()).arg(w).arg(h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const QRgb a = shown.pixel(x, y), b = picture(x, y);
            // Each channel may be off by one, to allow for rounding in the decoder. An empty
            // result means every pixel matched, which is why tests compare with "".
            if (std::abs(qRed(a) - qRed(b)) > 1 || std::abs(qGreen(a) - qGreen(b)) > 1
                || std::abs(qBlue(a) - qBlue(b)) > 1)
                return QString("pixel %1,%2 is %3, expected %4").arg(x).arg(y).arg(a, 8, 16).arg(b, 8, 16);
        }
    return {};
}

const QByteArray kFlate = "/Filter /FlateDecode\r";
const QByteArray kGray = "/ColorSpace /DeviceGray\r";
const QByteArray kRgb = "/ColorSpace /DeviceRGB\r";

// One case of the compression table. name is both the test name and the folder name. The rest
// describes the TIFF to write and everything expected of the PDF made from it.
struct Row {
    const char* name;
    // A factory rather than stored pages, so each run writes its TIFF from freshly built pages.
    std::function<std::vector<TiffPage>()> pages;
    // The ProcSet name expected in the page's resources.
    const char* procSet;
    QByteArray imageLines; ///< from the filter lines to the colour space
    // The /BitsPerComponent expected in both the skeleton and the pdfimages listing.
    int bpc;
    bool passThrough; ///< the stream holds the stored strip (compared with `expectedRaw`)
    std::function<QByteArray(const QString& dir)> expected; ///< inflated data, or raw data when passed through
    const char* listedColour; ///< pdfimages -list
    // The colour of each pixel as the decoded image must show it, within comparePixels' tolerance.
    Picture picture;
};

// A width of 37 is not a multiple of 8, so bilevel rows carry padding bits. A height of 21 is not
// a multiple of the strip heights 5 and 8, so the last strip is short.
constexpr int W = 37, H = 21;

// One byte per pixel, 0 for black and 255 for white, followed by one extra byte whose value
// trailingWhite picks. This is the 8-bit grey data expected where a bilevel page is written as
// DeviceGray.
QByteArray scanBilevel(bool trailingWhite)
{
    QByteArray b;
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x)
            b += char(blackAt(x, y) ? 0 : 255);
    return b + char(trailingWhite ? 255 : 0);
}

std::vector<Row> rows()
{
    // Builds a page factory for a min-is-white fax page with the given T4 options, bit fill order
    // and rows per strip (0 leaves rowsPerStrip as TiffPage sets it).
    const auto fax = [](uint16_t c, uint32_t t4, uint16_t fill, uint32_t rowsPerStrip) {
        return [=] {
            TiffPage p = bilevelPage(W, H, c, PHOTOMETRIC_MINISWHITE);
            p.t4Options = t4;
            p.fillOrder = fill;
            p.rowsPerStrip = rowsPerStrip;
            return std::vector<TiffPage> {p};
        };
    };
    // The stored strip of the same page written single-strip in bit order MSB first.
    const auto faxTwin = [](uint16_t c, uint32_t t4) {
        // The twin is written with neither the case's fill order nor its strip count. Pass-through
        // rows therefore expect the writer to emit MSB-first, single-strip CCITT data even for
        // fill order 2 and multi-strip input. The twin is left in the folder, which the
        // file-listing check allows.
        return [=](const QString& dir) {
            TiffPage p = bilevelPage(W, H, c, PHOTOMETRIC_MINISWHITE);
            p.t4Options = t4;
            const QString twin = dir + "/twin.tif";
            pdftools::writeTiff(twin, {p});
            return rawStripOf(twin);
        };
    };
    // Expects the inflated stream to equal the page's uncompressed rows, packed as the TIFF holds
    // them, followed by the optional tail.
    const auto storedRows = [](std::function<std::vector<TiffPage>()> make, QByteArray tail = {}) {
        return [=](const QString&) { return bytesOf(make()[0].rows) + tail; };
    };
    const auto one = [](TiffPage p) { return [=] { return std::vector<TiffPage> {p}; }; };
    // Three bytes per pixel with no alpha, which is what both the RGB and the RGBA rows must
    // inflate to.
    const auto rgbBytes = [] {
        QByteArray b;
        for (int y = 0; y < H; ++y)
            for (int x = 0; x < W; ++x)
                b += char(qRed(colourPicture(x, y))), b += char(qGreen(colourPicture(x, y))),
                    b += char(qBlue(colourPicture(x, y)));
        return b;
    };
    // K is 0 for one-dimensional and 1 for two-dimensional Group 3 coding. Group 4 rows use K -1.
    // Columns and Rows are the page size in pixels.
    const auto g3Lines = [](int k) {
        return QByteArray("/Filter /CCITTFaxDecode\r")
            + QString("/DecodeParms << /K %1 /Columns %2 /Rows %3 >>\r").arg(k).arg(W).arg(H).toLatin1() + kGray;
    };
    const Picture grey = [](int x, int y) { return qRgb(greyRamp(x, y), greyRamp(x, y), greyRamp(x, y)); };
    // With this Software value the row expects the same output as packbits_1, an 8-bit grey Flate
    // image, rather than the CCITT pass-through of the plain g4 row.
    TiffPage oiFax = bilevelPage(W, H, COMPRESSION_CCITTFAX4, PHOTOMETRIC_MINISWHITE);
    oiFax.software = "Oi/GFS, writer v00.06.02";

    // Rows differ in what they expect. Fax rows keep their CCITT data. Other bilevel and palette
    // pages are deflated with their packed rows. The min-is-white LZW page adds /Decode [ 1 0 ].
    // PackBits bilevel and 16-bit grey become 8-bit data. Some rows expect one byte after the
    // pixel data.
    return {
        {"g3_1d", fax(COMPRESSION_CCITTFAX3, 0, FILLORDER_MSB2LSB, 0), "ImageB", g3Lines(0), 1, true,
            faxTwin(COMPRESSION_CCITTFAX3, 0), "gray", bilevelPicture},
        {"g3_2d", fax(COMPRESSION_CCITTFAX3, 1, FILLORDER_MSB2LSB, 0), "ImageB", g3Lines(1), 1, true,
            faxTwin(COMPRESSION_CCITTFAX3, 1), "gray", bilevelPicture},
        {"g3_fill_order_2", fax(COMPRESSION_CCITTFAX3, 0, FILLORDER_LSB2MSB, 0), "ImageB", g3Lines(0), 1, true,
            faxTwin(COMPRESSION_CCITTFAX3, 0), "gray", bilevelPicture},
        {"g4", fax(COMPRESSION_CCITTFAX4, 0, FILLORDER_MSB2LSB, 0), "ImageB",
            "/Filter /CCITTFaxDecode\r/DecodeParms << /K -1 /Columns 37 /Rows 21 >>\r" + kGray, 1, true,
            faxTwin(COMPRESSION_CCITTFAX4, 0), "gray", bilevelPicture},
        {"g4_multi_strip_rewritten", fax(COMPRESSION_CCITTFAX4, 0, FILLORDER_MSB2LSB, 5), "ImageB",
            "/Filter /CCITTFaxDecode\r/DecodeParms << /K -1 /Columns 37 /Rows 21 >>\r" + kGray, 1, true,
            faxTwin(COMPRESSION_CCITTFAX4, 0), "gray", bilevelPicture},
        {"lzw_rgb", one(rgbPage(W, H, COMPRESSION_LZW, false)), "ImageC", kFlate + kRgb, 8, false,
            [=](const QString&) { return rgbBytes(); }, "rgb", colourPicture},
        {"lzw_rgb_short_last_strip", one(stripped(rgbPage(W, H, COMPRESSION_LZW, false), 8)), "ImageC", kFlate + kRgb,
            8, false, [=](const QString&) { return rgbBytes(); }, "rgb", colourPicture},
        {"lzw_rgba", one(rgbPage(W, H, COMPRESSION_LZW, true)), "ImageC", kFlate + kRgb, 8, false,
            [=](const QString&) { return rgbBytes(); }, "rgb", colourPicture},
        {"lzw_palette_4", one(palettePage(W, H, 4, COMPRESSION_LZW)), "ImageI", kFlate + indexedLines(mapEntries(4)), 4,
            false, storedRows(one(palettePage(W, H, 4, COMPRESSION_LZW))), "index",
            [](int x, int y) { return paletteIndexPicture(x, y, 4); }},
        {"lzw_palette_8", one(palettePage(W, H, 8, COMPRESSION_LZW)), "ImageI", kFlate + indexedLines(mapEntries(8)), 8,
            false, storedRows(one(palettePage(W, H, 8, COMPRESSION_LZW))), "index",
            [](int x, int y) { return paletteIndexPicture(x, y, 8); }},
        {"lzw_bilevel_min_is_black", one(bilevelPage(W, H, COMPRESSION_LZW, PHOTOMETRIC_MINISBLACK)), "ImageI",
            kFlate + kGray, 1, false, storedRows(one(bilevelPage(W, H, COMPRESSION_LZW, PHOTOMETRIC_MINISBLACK))),
            "gray", bilevelPicture},
        {"lzw_bilevel_min_is_white", one(bilevelPage(W, H, COMPRESSION_LZW, PHOTOMETRIC_MINISWHITE)), "ImageI",
            "/Decode [ 1 0 ] " + kFlate + kGray, 1, false,
            storedRows(one(bilevelPage(W, H, COMPRESSION_LZW, PHOTOMETRIC_MINISWHITE))), "gray", bilevelPicture},
        {"packbits_1", one(bilevelPage(W, H, COMPRESSION_PACKBITS, PHOTOMETRIC_MINISWHITE)), "ImageI", kFlate + kGray,
            8, false, [](const QString&) { return scanBilevel(false); }, "gray", bilevelPicture},
        {"packbits_4", one(palettePage(W, H, 4, COMPRESSION_PACKBITS)), "ImageI", kFlate + indexedLines(mapEntries(4)),
            4, false, storedRows(one(palettePage(W, H, 4, COMPRESSION_PACKBITS))), "index",
            [](int x, int y) { return paletteIndexPicture(x, y, 4); }},
        {"packbits_8_grey", one(greyPage(W, H, 8, COMPRESSION_PACKBITS, greyRamp)), "ImageI",
            kFlate + indexedLines(greyEntries()), 8, false,
            storedRows(one(greyPage(W, H, 8, COMPRESSION_PACKBITS, greyRamp))), "index", grey},
        {"none_rgb", one(rgbPage(W, H, COMPRESSION_NONE, false)), "ImageC", kFlate + kRgb, 8, false,
            [=](const QString&) { return rgbBytes() + char(11); }, "rgb", colourPicture},
        {"none_palette_8", one(palettePage(W, H, 8, COMPRESSION_NONE)), "ImageI", kFlate + indexedLines(mapEntries(8)),
            8, false, storedRows(one(palettePage(W, H, 8, COMPRESSION_NONE)), QByteArray(1, 11)), "index",
            [](int x, int y) { return paletteIndexPicture(x, y, 8); }},
        {"none_grey_16_high_bytes", one(greyPage(W, H, 16, COMPRESSION_NONE, greyRamp)), "ImageI",
            kFlate + indexedLines(greyEntries()), 8, false,
            storedRows(one(greyPage(W, H, 8, COMPRESSION_NONE, greyRamp))), "index", grey},
        {"deflate_grey", one(greyPage(W, H, 8, COMPRESSION_DEFLATE, greyRamp)), "ImageI",
            kFlate + indexedLines(greyEntries()), 8, false,
            storedRows(one(greyPage(W, H, 8, COMPRESSION_DEFLATE, greyRamp))), "index", grey},
        {"adobe_deflate_rgb", one(rgbPage(W, H, COMPRESSION_ADOBE_DEFLATE, false)), "ImageC", kFlate + kRgb, 8, false,
            [=](const QString&) { return rgbBytes() + char(11); }, "rgb", colourPicture},
        {"g4_marked_as_packbits", one(oiFax), "ImageB", kFlate + kGray, 8, false,
            [](const QString&) { return scanBilevel(false); }, "gray", bilevelPicture},
    };
}

// Runs SkeletonDataAndReaders once for every Row returned by rows().
class CompressionTable : public ::testing::TestWithParam<Row> { };

// Writes the case's TIFF and converts it with emptyInfo. It then checks the masked skeleton
// against onePageSkeleton, and the image bytes (raw or inflated) against the expected data.
// Finally qpdf, pdfinfo, pdfimages and pdftoppm must all accept the file and report one W x H page
// with the listed colour space and bit depth.
TEST_P(CompressionTable, SkeletonDataAndReaders)
{
    const Row& row = GetParam();
    const QString dir = folder(row.name);
    const QString tiff = dir + "/page.tif";
    ASSERT_TRUE(pdftools::writeTiff(tiff, row.pages()));
    const QString pdf = dir + "/page.pdf";
    std::string message;
    // 1 means the PDF was written; the message must then be empty.
    ASSERT_EQ(convertTiffToPdf(message, tiff, pdf, emptyInfo()), 1) << message;
    EXPECT_EQ(message, "");

    const Parsed parsed = parse(pdftools::readAll(pdf));
    ASSERT_EQ(parsed.error, "");
    EXPECT_EQ(
        parsed.skeleton.toStdString(), onePageSkeleton(W, H, row.procSet, row.imageLines, row.bpc, W, H).toStdString());
    ASSERT_EQ(parsed.images.size(), 1u);
    const QByteArray expected = row.expected(dir);
    // Pass-through data is compared as stored. Otherwise the stream is inflated into a buffer
    // sized from the expected data.
    const QByteArray data = row.passThrough ? parsed.images[0] : inflate(parsed.images[0], size_t(expected.size()));
    // Comparing hex strings makes a failure print both byte sequences in readable form.
    EXPECT_EQ(data.toHex().toStdString(), expected.toHex().toStdString());

    // qpdf's exit code 0 means it found no problems in the file.
    EXPECT_EQ(pdftools::qpdfCheck(pdf), 0);
    EXPECT_EQ(pdftools::pdfInfoField(pdf, "Pages"), "1");
    EXPECT_EQ(pdftools::pdfInfoField(pdf, "Page size"), "37 x 21 pts");
    const auto images = pdftools::pdfImages(pdf);
    ASSERT_EQ(images.size(), 1u);
    EXPECT_EQ(images[0].width, W);
    EXPECT_EQ(images[0].height, H);
    EXPECT_EQ(images[0].colour, row.listedColour);
    EXPECT_EQ(images[0].bpc, row.bpc);
    // decodedImages gives the images of page 1 as decoded. The first one must show the case's
    // picture pixel for pixel.
    EXPECT_EQ(comparePixels(pdftools::decodedImages(pdf, 1).at(0), W, H, row.picture).toStdString(), "");
    // Rendered at 72 dpi, a page of 37 x 21 points is 37 x 21 pixels.
    EXPECT_EQ(pdftools::renderPage(pdf, 1, 72).size(), QSize(W, H));
    // Nothing but the two files: no rewritten fax or other intermediate file beside them.
    EXPECT_EQ(pdftools::filesIn(dir).join(","),
        QFileInfo(dir + "/twin.tif").exists() ? "page.pdf,page.tif,twin.tif" : "page.pdf,page.tif");
}

// gtest test names allow only letters, digits and underscores, which is why the row names use
// underscores.
INSTANTIATE_TEST_SUITE_P(PdfWriter, CompressionTable, ::testing::ValuesIn(rows()),
    [](const ::testing::TestParamInfo<Row>& info) { return std::string(info.param.name); });

TEST(PdfWriter, BilevelPageAt200DpiIsALetterPageOfGreyBytes)
{
    const QString dir = folder("letter");
    // A letter page at 200 dpi: 1700 * 72 / 200 = 612 and 2200 * 72 / 200 = 792 points.
    // Uncompressed bilevel data is expected as an 8-bit DeviceGray Flate image.
    TiffPage p = bilevelPage(1700, 2200, COMPRESSION_NONE, PHOTOMETRIC_MINISWHITE);
    p.resolution = 200.0f;
    ASSERT_TRUE(pdftools::writeTiff(dir + "/letter.tif", {p}));
    std::string message;
    // Without a PDF name the TIFF name's last three characters become "pdf".
    ASSERT_EQ(convertTiffToPdf(message, dir + "/letter.tif", QString(), emptyInfo()), 1);
    // The derived name is in the same folder as the TIFF.
    const Parsed parsed = parse(pdftools::readAll(dir + "/letter.pdf"));
    ASSERT_EQ(parsed.error, "");
    const QByteArray golden
        = QByteArray("%PDF-1.2\r"
                     "1 0 obj\r<<\r/Creator ()\r/CreationDate ()\r/Author ()\r/Producer ()\r/Title ()\r"
                     "/Subject ()\r/Keywords ()\r>>\rendobj\r"
                     "2 0 obj\r<<\r/Type /Catalog\r/Pages 3 0 R\r>>\rendobj\r"
                     "3 0 obj\r<<\r/Type /Pages\r/Kids [4 0 R ]\r/Count 1\r/MediaBox [0 0 0 0]\r>>\rendobj\r"
                     "4 0 obj\r<<\r/Type /Page\r/Parent 3 0 R\r/MediaBox [0 0 612 792]\r/Resources\r<<\r"
                     "/XObject << /Im0 7 0 R >>\r/ProcSet 6 0 R \r>>\r/Contents [5 0 R]\r>>\rendobj\r"
                     "5 0 obj\r<<\r/Length 30\r>>\rstream\r\nq\r612 0 0 792 0 0 cm\r/Im0 Do\rQ\rendstream\rendobj\r"
                     "6 0 obj\r[ /PDF /ImageI ]\rendobj\r"
                     "7 0 obj\r<<\r/Type /XObject\r/Subtype /Image\r/Name /Im0\r/Filter /FlateDecode\r"
                     "/ColorSpace /DeviceGray\r/Width 1700\r/Height 2200\r/BitsPerComponent 8\r/Length 8 0 R\r"
                     ">>\rstream\r\n#\rendstream\rendobj\r"
                     "8 0 obj\r#\rendobj\r"
                     "xref\r0 9\r0000000000 65535 f \r")
        + QByteArray("########## 00000 n \r").repeated(8)
        + "trailer\r<<\r/Size 9\r/Root 2 0 R\r/Info 1 0 R\r>>\rstartxref\r#\r%%EOF\r";
    EXPECT_EQ(parsed.skeleton.toStdString(), golden.toStdString());
    // The expected size includes one byte past the pixels, so that byte is inflated and compared
    // too.
    const QByteArray data = inflate(parsed.images[0], 1700 * 2200 + 1);
    ASSERT_EQ(data.size(), 1700 * 2200 + 1);
    // One byte per pixel, 0 for black and 255 for white, and the one byte more the buffer holds.
    QByteArray expected(1700 * 2200 + 1, '\0');
    for (int y = 0; y < 2200; ++y)
        for (int x = 0; x < 1700; ++x)
            expected[y * 1700 + x] = char(blackAt(x, y) ? 0 : 255);
    // Compared in full, with no hex dump, because the buffer holds over 3.7 million bytes.
    EXPECT_TRUE(data == expected);
    EXPECT_EQ(uchar(data[3]), 255); // (3, 0) is white
    EXPECT_EQ(uchar(data[0]), 0); // (0, 0) is black
    EXPECT_EQ(pdftools::qpdfCheck(dir + "/letter.pdf"), 0);
    EXPECT_EQ(pdftools::pdfInfoField(dir + "/letter.pdf", "Page size"), "612 x 792 pts (letter)");
    // At 200 dpi the 612 x 792 point page renders at exactly the image's 1700 x 2200 pixels.
    const QImage shown = pdftools::renderPage(dir + "/letter.pdf", 1, 200);
    ASSERT_EQ(shown.size(), QSize(1700, 2200));
    // Away from the pattern's edges the rendering is exact: a black and a white cell.
    EXPECT_EQ(shown.pixel(1, 0) & 0xFFFFFF, 0u);
    EXPECT_EQ(shown.pixel(4, 0) & 0xFFFFFF, 0xFFFFFFu);
}

// The second page at 144 dpi is 50 * 72 / 144 = 25 by 30 * 72 / 144 = 15 points. Its objects start
// at 9 and name the image /Im1, so the file holds 3 + 5 + 5 = 13 objects.
TEST(PdfWriter, TwoPageGroup4FaxKeepsItsDataOnPagesFourAndNine)
{
    const QString dir = folder("g4two");
    TiffPage a = bilevelPage(W, H, COMPRESSION_CCITTFAX4, PHOTOMETRIC_MINISWHITE);
    TiffPage b = bilevelPage(50, 30, COMPRESSION_CCITTFAX4, PHOTOMETRIC_MINISWHITE);
    b.resolution = 144.0f;
    ASSERT_TRUE(pdftools::writeTiff(dir + "/fax.tif", {a, b}));
    std::string message;
    ASSERT_EQ(convertTiffToPdf(message, dir + "/fax.tif", dir + "/fax.pdf", emptyInfo()), 1);
    const Parsed parsed = parse(pdftools::readAll(dir + "/fax.pdf"));
    ASSERT_EQ(parsed.error, "");
    const QByteArray golden = QByteArray(kInfoObjects)
        + "3 0 obj\r<<\r/Type /Pages\r/Kids [4 0 R 9 0 R ]\r/Count 2\r/MediaBox [0 0 0 0]\r>>\rendobj\r"
        + pageObjects(4, 0, 37, 21, "ImageB",
            "/Filter /CCITTFaxDecode\r/DecodeParms << /K -1 /Columns 37 /Rows 21 >>\r/ColorSpace /DeviceGray\r", 1, 37,
            21)
        + pageObjects(9, 1, 25, 15, "ImageB",
            "/Filter /CCITTFaxDecode\r/DecodeParms << /K -1 /Columns 50 /Rows 30 >>\r/ColorSpace /DeviceGray\r", 1, 50,
            30)
        + trailer(13);
    EXPECT_EQ(parsed.skeleton.toStdString(), golden.toStdString());
    ASSERT_EQ(parsed.images.size(), 2u);
    // Written alone, page b has the same stored strip, so this checks that page 2's CCITT data
    // reaches the PDF unchanged.
    pdftools::writeTiff(dir + "/b.tif", {b});
    EXPECT_EQ(parsed.images[1], rawStripOf(dir + "/b.tif"));
    EXPECT_EQ(pdftools::qpdfCheck(dir + "/fax.pdf"), 0);
    EXPECT_EQ(pdftools::pdfInfoField(dir + "/fax.pdf", "Pages"), "2");
    // Page 2's image decodes to the 50 x 30 pattern, not to page 1's.
    EXPECT_EQ(
        comparePixels(pdftools::decodedImages(dir + "/fax.pdf", 2).at(0), 50, 30, bilevelPicture).toStdString(), "");
}

TEST(PdfWriter, MissingResolutionLaysThePageOutAt200Dpi)
{
    const QString dir = folder("nores");
    TiffPage p = greyPage(400, 250, 8, COMPRESSION_LZW, greyRamp);
    // Clearing the optional resolution writes the TIFF with no resolution, so the writer falls
    // back to 200 dpi.
    p.resolution.reset();
    ASSERT_TRUE(pdftools::writeTiff(dir + "/p.tif", {p}));
    std::string message;
    ASSERT_EQ(convertTiffToPdf(message, dir + "/p.tif", dir + "/p.pdf", emptyInfo()), 1);
    // 400 x 72 / 200 = 144; 250 x 72 / 200 + 0.5 = 90.5, truncated.
    EXPECT_EQ(pdftools::pdfInfoField(dir + "/p.pdf", "Page size"), "144 x 90 pts");
    EXPECT_EQ(pdftools::qpdfCheck(dir + "/p.pdf"), 0);
}

// Unpredictable levels compress badly, which checks that the Flate stream decodes correctly even
// when deflating does not shrink the data.
TEST(PdfWriter, RandomDataStillGivesAReadableFlateStream)
{
    const QString dir = folder("noise");
    uint32_t v = 99;
    std::vector<int> levels;
    for (int i = 0; i < 300 * 200; ++i) {
        // A linear congruential step modulo 2^32, through uint32_t wrap-around. The fixed seed
        // gives the same pixels on every run, and the top 8 bits give a level from 0 to 255.
        v = v * 1664525u + 1013904223u;
        levels.push_back(int(v >> 24));
    }
    // Captures levels by reference, so it is only used while that vector exists, within this test.
    const auto level = [&](int x, int y) { return levels[size_t(y * 300 + x)]; };
    ASSERT_TRUE(pdftools::writeTiff(dir + "/n.tif", {greyPage(300, 200, 8, COMPRESSION_NONE, level)}));
    std::string message;
    ASSERT_EQ(convertTiffToPdf(message, dir + "/n.tif", dir + "/n.pdf", emptyInfo()), 1);
    EXPECT_EQ(pdftools::qpdfCheck(dir + "/n.pdf"), 0);
    EXPECT_EQ(comparePixels(pdftools::decodedImages(dir + "/n.pdf", 1).at(0), 300, 200,
                  [&](int x, int y) { return qRgb(level(x, y), level(x, y), level(x, y)); })
                  .toStdString(),
        "");
}

// Checks pdfTextString directly. Parentheses and backslashes get a backslash, CR and LF become \r
// and \n, and any non-ASCII UTF-8 text becomes a hex string of UTF-16 code units after the
// byte-order mark FEFF. The same texts must then survive a whole conversion as read back by
// pdfinfo.
TEST(PdfWriter, InformationTextsAreEscapedOrWrittenAsUtf16)
{
    const struct {
        std::string text;
        std::string written;
    } cases[] = {
        {"", "()"},
        {"Plain text 1.0", "(Plain text 1.0)"},
        {"a(b)c\\d", "(a\\(b\\)c\\\\d)"},
        {"line\r\nnext", "(line\\r\\nnext)"},
        {"Gr\xC3\xBC\xC3\x9F"
         "e",
            "<FEFF0047007200FC00DF0065>"},
        {"\xE2\x82\xAC", "<FEFF20AC>"},
    };
    // SCOPED_TRACE names the input in any failure message, since the cases share one loop.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(lumivane::pdf::pdfTextString(c.text), c.written);
    }
    const QString dir = folder("info");
    ASSERT_TRUE(
        pdftools::writeTiff(dir + "/t.tif", {bilevelPage(W, H, COMPRESSION_CCITTFAX4, PHOTOMETRIC_MINISWHITE)}));
    PdfInfo info = emptyInfo();
    // The title mixes characters that need escaping with non-ASCII ones, so it is written as
    // UTF-16 hex. pdfinfo must still show the original text.
    info.title = "Report (draft) \\ Gr\xC3\xBC\xC3\x9F"
                 "e";
    info.author = "A (B)";
    info.creator = "Tavrine";
    std::string message;
    ASSERT_EQ(convertTiffToPdf(message, dir + "/t.tif", dir + "/t.pdf", info), 1);
    EXPECT_EQ(pdftools::qpdfCheck(dir + "/t.pdf"), 0);
    EXPECT_EQ(pdftools::pdfInfoField(dir + "/t.pdf", "Title"),
        QString::fromUtf8("Report (draft) \\ Gr\xC3\xBC\xC3\x9F"
                          "e"));
    EXPECT_EQ(pdftools::pdfInfoField(dir + "/t.pdf", "Author"), "A (B)");
    EXPECT_EQ(pdftools::pdfInfoField(dir + "/t.pdf", "Creator"), "Tavrine");
    // The raw bytes prove the ASCII author stays a literal string with escaped parentheses. They
    // also fix the key order in the info dictionary: Creator, CreationDate, then Author.
    EXPECT_TRUE(
        pdftools::readAll(dir + "/t.pdf").contains("\r/Creator (Tavrine)\r/CreationDate ()\r/Author (A \\(B\\))\r"));
}

TEST(PdfWriter, WithoutADateTextTheCreationDateIsToday)
{
    const QString dir = folder("today");
    ASSERT_TRUE(
        pdftools::writeTiff(dir + "/t.tif", {bilevelPage(W, H, COMPRESSION_CCITTFAX4, PHOTOMETRIC_MINISWHITE)}));
    std::string message;
    // A default PdfInfo leaves dateTime unset, unlike emptyInfo, so the writer fills in the
    // current date.
    ASSERT_EQ(convertTiffToPdf(message, dir + "/t.tif", dir + "/t.pdf", PdfInfo {}), 1);
    // The C locale gives English weekday and month names, with the day of month always as two
    // digits.
    const QString today = QLocale::c().toString(QDate::currentDate(), "dddd, MMMM dd, yyyy");
    EXPECT_TRUE(pdftools::readAll(dir + "/t.pdf").contains("/CreationDate (" + today.toLatin1() + ")\r"))
        << today.toStdString();
}

// ---- failures

// Patches a 16- or 32-bit value of one tag in the first directory of a little-endian TIFF.
bool patchTag(QByteArray& tiff, uint16_t tag, uint32_t value)
{
    // Only little-endian files are handled. The first directory's offset is at byte 4, and its
    // entry count is the 16-bit value found there.
    if (!tiff.startsWith("II*")) return false;
    uint32_t ifd;
    std::memcpy(&ifd, tiff.constData() + 4, 4);
    uint16_t n;
    std::memcpy(&n, tiff.constData() + ifd, 2);
    for (uint16_t i = 0; i < n; ++i) {
        // Each directory entry is 12 bytes: tag, field type, value count, then the value or its
        // offset at byte 8.
        char* e = tiff.data() + ifd + 2 + 12 * i;
        uint16_t t, type;
        std::memcpy(&t, e, 2);
        std::memcpy(&type, e + 2, 2);
        if (t != tag) continue;
        // SHORT entries hold their value in the first two bytes of the value field, and other
        // types are written as 4 bytes. Only values stored inline in the entry are changed this
        // way. Returns false if the tag is not in the directory.
        if (type == TIFF_SHORT) {
            const uint16_t v = uint16_t(value);
            std::memcpy(e + 8, &v, 2);
        } else {
            std::memcpy(e + 8, &value, 4);
        }
        return true;
    }
    return false;
}

TEST(PdfWriter, RefusedAndHostileFilesFailWithoutAPdf)
{
    const QString dir = folder("hostile");
    // An 8 x 8 CMYK page, which the writer refuses with its own message.
    TiffPage cmyk;
    cmyk.width = 8;
    cmyk.height = 8;
    cmyk.samples = 4;
    cmyk.photometric = PHOTOMETRIC_SEPARATED;
    cmyk.compression = COMPRESSION_LZW;
    cmyk.rows.assign(8 * 8 * 4, 0x40);
    ASSERT_TRUE(pdftools::writeTiff(dir + "/cmyk.tif", {cmyk}));

    ASSERT_TRUE(pdftools::writeTiff(dir + "/grey.tif", {greyPage(64, 64, 8, COMPRESSION_NONE, greyRamp)}));
    QByteArray huge = pdftools::readAll(dir + "/grey.tif");
    // Claiming 60000 x 60000 pixels in one strip means 3.6 billion bytes of 8-bit grey, which the
    // writer must fail to allocate and report as -11.
    ASSERT_TRUE(patchTag(huge, TIFFTAG_IMAGEWIDTH, 60000) && patchTag(huge, TIFFTAG_IMAGELENGTH, 60000)
        && patchTag(huge, TIFFTAG_ROWSPERSTRIP, 60000));
    ASSERT_TRUE(pdftools::writeAll(dir + "/huge.tif", huge));

    QByteArray lying = pdftools::readAll(dir + "/grey.tif");
    ASSERT_TRUE(patchTag(lying, TIFFTAG_ROWSPERSTRIP, 1)); // 64 strips claimed, one offset stored
    ASSERT_TRUE(pdftools::writeAll(dir + "/lying.tif", lying));

    ASSERT_TRUE(
        pdftools::writeTiff(dir + "/fax.tif", {bilevelPage(200, 100, COMPRESSION_CCITTFAX4, PHOTOMETRIC_MINISWHITE)}));
    QByteArray faxCount = pdftools::readAll(dir + "/fax.tif");
    // A strip byte count of almost 2^31 for a small fax page. The writer reports it as a
    // conversion error.
    ASSERT_TRUE(patchTag(faxCount, TIFFTAG_STRIPBYTECOUNTS, 0x7FFFFFF0));
    ASSERT_TRUE(pdftools::writeAll(dir + "/faxcount.tif", faxCount));

    // The first 300 bytes of the grey file: the header and part of the pixel data.
    QByteArray truncated = pdftools::readAll(dir + "/grey.tif").left(300);
    ASSERT_TRUE(pdftools::writeAll(dir + "/truncated.tif", truncated));

    TiffPage wide = palettePage(16, 4, 8, COMPRESSION_NONE);
    wide.bits = 16;
    // Three channels of 65536 entries, the colour map a 16-bit palette needs.
    wide.colourMap.assign(size_t(3) << 16, 0x1234);
    wide.rows.assign(16 * 4 * 2, 0);
    ASSERT_TRUE(pdftools::writeTiff(dir + "/palette16.tif", {wide}));

    // LZW compression with two samples per pixel, 128 bytes after the resize from 8 * 8 * 3.
    TiffPage planar = rgbPage(8, 8, COMPRESSION_LZW, false);
    planar.samples = 2; // grey with an unflagged second sample: not a layout the writer describes
    planar.photometric = PHOTOMETRIC_MINISBLACK;
    planar.rows.resize(8 * 8 * 2);
    ASSERT_TRUE(pdftools::writeTiff(dir + "/twosamples.tif", {planar}));

    const struct {
        const char* file;
        int result;
        std::string message;
    } cases[] = {
        {"cmyk.tif", 0, "CMYK File Format not accepted"},
        {"missing.tif", -1, "Unable to open file."},
        {"huge.tif", 0, "Error in function reason - memmory alloc error. -11"},
        {"palette16.tif", 0, "Error in function reason - tiff conversion error -10"},
        {"twosamples.tif", 0, "Error in function reason - tiff conversion error -10"},
        {"faxcount.tif", 0, "Error in function reason - tiff conversion error -10"},
    };
    // out.pdf already exists with other content, and each failure must leave that content as it
    // was.
    ASSERT_TRUE(pdftools::writeAll(dir + "/out.pdf", "an older PDF"));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        std::string message;
        EXPECT_EQ(convertTiffToPdf(message, dir + "/" + c.file, dir + "/out.pdf", emptyInfo()), c.result);
        EXPECT_EQ(message, c.message);
        EXPECT_EQ(pdftools::readAll(dir + "/out.pdf"), "an older PDF");
    }
    // Files whose damage libtiff may notice at open or while reading: a failure either way.
    for (const char* file : {"lying.tif", "truncated.tif"}) {
        SCOPED_TRACE(file);
        std::string message;
        const int result = convertTiffToPdf(message, dir + "/" + file, dir + "/out.pdf", emptyInfo());
        EXPECT_TRUE(result == 0 || result == -1) << result;
        EXPECT_FALSE(message.empty());
        EXPECT_EQ(pdftools::readAll(dir + "/out.pdf"), "an older PDF");
    }
    // The failed CMYK conversion left no PDF under a name derived from the TIFF either.
    EXPECT_FALSE(QFileInfo::exists(dir + "/cmyk.pdf"));
}

TEST(PdfWriter, APdfThatCannotBeWrittenIsReported)
{
    const QString dir = folder("unwritable");
    ASSERT_TRUE(
        pdftools::writeTiff(dir + "/t.tif", {bilevelPage(W, H, COMPRESSION_CCITTFAX4, PHOTOMETRIC_MINISWHITE)}));
    std::string message;
    // The output folder does not exist, so creating the PDF fails with -1 and its own message.
    EXPECT_EQ(convertTiffToPdf(message, dir + "/t.tif", dir + "/no/such/folder/t.pdf", emptyInfo()), -1);
    EXPECT_EQ(message, "Unable to create file.");
}

TEST(PdfWriter, PageReaderCountsPagesAndBuildsPalettes)
{
    const QString dir = folder("reader");
    TiffPage grey4 = greyPage(4, 2, 8, COMPRESSION_NONE, greyRamp);
    TiffPage pal = palettePage(4, 2, 2, COMPRESSION_NONE);
    // Layout as palettePage uses: four reds, four greens, four blues. Entry 0 is blue, entry 1
    // red, entry 2 yellow-green, and entry 3 is 257 red and 128 * 257 blue.
    pal.colourMap = {0, 65535, 32768, 257, /*green*/ 0, 0, 65535, 0, /*blue*/ 65535, 0, 0, 128 * 257};
    ASSERT_TRUE(pdftools::writeTiff(dir + "/r.tif", {grey4, pal}));
    lumivane::pdf::TiffPageReader reader;
    ASSERT_TRUE(reader.Open(dir + "/r.tif"));
    // Open reads the page count and selects the first page, counting from 0.
    EXPECT_EQ(reader.pageCount, 2);
    EXPECT_EQ(reader.currentPage, 0);
    // Grey ramps for 2 bits: min-is-black j x 255 / 3, min-is-white the reverse.
    EXPECT_EQ(reader.BuildPalette(2), (std::vector<uint8_t> {0, 0, 0, 85, 85, 85, 170, 170, 170, 255, 255, 255}));
    ASSERT_TRUE(reader.SelectPage(1));
    EXPECT_EQ(reader.photometric, PHOTOMETRIC_PALETTE);
    // 16-bit maps are scaled by 255 / 65535: 32768 -> 127.5 + 0.5 = 128.
    EXPECT_EQ(reader.BuildPalette(2), (std::vector<uint8_t> {0, 0, 255, 255, 0, 0, 128, 255, 0, 1, 0, 128}));
    // An uncompressed palette page is not treated as fax data.
    EXPECT_FALSE(reader.IsFax());
}

} // namespace

namespace {

// ---- colours, page counts and fax pages beyond the first

// Page `page` as pdftoppm draws it, one sample at the centre of each of the w x h image pixels
// (drawn four times larger, so that the smoothing at pixel edges never reaches a centre).
QImage pageAsDrawn(const QString& pdf, int page, int w, int h)
{
    // 288 dpi draws each point of the page as 4 x 4 device pixels.
    const QImage shown = pdftools::renderPage(pdf, page, 72 * 4);
    // A rendering much smaller than expected is returned unsampled, so comparePixels reports the
    // wrong size.
    if (shown.width() < w * 4 - 4 || shown.height() < h * 4 - 4) return shown;
    QImage out(w, h, QImage::Format_RGB32);
    // The scale factors absorb a rendering a few pixels off 4w x 4h.
    const double sx = double(shown.width()) / w, sy = double(shown.height()) / h;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            out.setPixel(x, y, shown.pixel(int((x + 0.5) * sx), int((y + 0.5) * sy)));
    return out;
}

QRgb redBluePicture(int x, int y)
{
    return blackAt(x, y) ? qRgb(255, 0, 0) : qRgb(0, 0, 255);
}

// A bilevel page whose two colours come from a colour map: index 1 where the pattern is set.
TiffPage twoColourPage(int w, int h, uint16_t compression, QRgb zero, QRgb one)
{
    // bilevelPage supplies size, bits and compression. The rows are rebuilt so set bits mark the
    // pattern whatever the photometric, and the map below gives index 0 the colour zero and index
    // 1 the colour one.
    TiffPage p = bilevelPage(w, h, compression, PHOTOMETRIC_MINISBLACK);
    p.photometric = PHOTOMETRIC_PALETTE;
    p.rows = bilevelRows(w, h, true);
    p.colourMap = {uint16_t(qRed(zero) * 257), uint16_t(qRed(one) * 257), uint16_t(qGreen(zero) * 257),
        uint16_t(qGreen(one) * 257), uint16_t(qBlue(zero) * 257), uint16_t(qBlue(one) * 257)};
    return p;
}

} // namespace

// Every compression a 1-bit palette page can come in: its two colours reach the page, drawn by
// pdftoppm pixel for pixel; only a black-then-white map stays grey.
TEST(PdfWriter, BilevelPagesWithAColourMapKeepTheirColours)
{
    const struct {
        const char* name;
        uint16_t compression;
        QRgb set, clear; ///< colours of pattern pixels and of the others
        const char* listed; ///< pdfimages -list
    } cases[] = {
        {"lzwRedBlue", COMPRESSION_LZW, qRgb(255, 0, 0), qRgb(0, 0, 255), "index"},
        {"noneRedBlue", COMPRESSION_NONE, qRgb(255, 0, 0), qRgb(0, 0, 255), "index"},
        {"packbitsRedBlue", COMPRESSION_PACKBITS, qRgb(255, 0, 0), qRgb(0, 0, 255), "index"},
        {"deflateGreenGrey", COMPRESSION_ADOBE_DEFLATE, qRgb(0, 128, 0), qRgb(200, 200, 200), "index"},
        {"lzwWhiteThenBlack", COMPRESSION_LZW, qRgb(0, 0, 0), qRgb(255, 255, 255), "index"},
        {"lzwBlackThenWhite", COMPRESSION_LZW, qRgb(255, 255, 255), qRgb(0, 0, 0), "gray"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString dir = folder(c.name);
        // clear becomes index 0 and set index 1. So lzwBlackThenWhite maps 0 to black and 1 to
        // white, the one map expected as plain grey.
        const TiffPage p = twoColourPage(W, H, c.compression, c.clear, c.set);
        ASSERT_TRUE(pdftools::writeTiff(dir + "/p.tif", {p}));
        std::string message;
        ASSERT_EQ(convertTiffToPdf(message, dir + "/p.tif", dir + "/p.pdf", emptyInfo()), 1) << message;
        EXPECT_EQ(pdftools::qpdfCheck(dir + "/p.pdf"), 0);
        const auto images = pdftools::pdfImages(dir + "/p.pdf");
        ASSERT_EQ(images.size(), 1u);
        EXPECT_EQ(images[0].colour, c.listed);
        // The picture captures the case by reference. It is only used inside this loop pass.
        const Picture picture = [&](int x, int y) { return blackAt(x, y) ? c.set : c.clear; };
        // Compares the page as drawn rather than the decoded image, so colours and any /Decode
        // array must both be right.
        EXPECT_EQ(comparePixels(pageAsDrawn(dir + "/p.pdf", 1, W, H), W, H, picture).toStdString(), "");
    }
}

// Every page of a file is written, however many there are: 10001 pages of one pixel each.
TEST(PdfWriter, EveryPageOfTenThousandAndOneIsWritten)
{
    const QString dir = folder("pages10001");
    constexpr int kPages = 10001;
    // The level of page k wraps every 256 pages, so neighbouring pages differ by 7.
    const auto level = [](int k) { return (k * 7) & 255; };
    std::vector<TiffPage> pages;
    for (int k = 0; k < kPages; ++k)
        pages.push_back(greyPage(1, 1, 8, COMPRESSION_NONE, [&](int, int) { return level(k); }));
    ASSERT_TRUE(pdftools::writeTiff(dir + "/many.tif", pages));
    std::string message;
    ASSERT_EQ(convertTiffToPdf(message, dir + "/many.tif", dir + "/many.pdf", emptyInfo()), 1) << message;
    const QString pdf = dir + "/many.pdf";
    EXPECT_EQ(pdftools::qpdfCheck(pdf), 0);
    EXPECT_EQ(pdftools::pdfInfoField(pdf, "Pages"), QString::number(kPages));
    // The last pages hold their own levels: nothing was dropped or shifted.
    for (const int page : {kPages - 1, kPages}) {
        SCOPED_TRACE(page);
        const std::vector<QImage> shown = pdftools::decodedImages(pdf, page);
        ASSERT_EQ(shown.size(), 1u);
        // Pages count from 1 and k from 0, so page p holds level(p - 1).
        EXPECT_EQ(qRed(shown[0].pixel(0, 0)), level(page - 1));
    }
    const QByteArray bytes = pdftools::readAll(pdf);
    EXPECT_EQ(bytes.count("/Subtype /Image\r"), kPages);
    EXPECT_TRUE(bytes.contains(QString("/Count %1\r").arg(kPages).toLatin1()));
    // Objects 1 to 3 are shared, each page adds five, and the free entry 0 adds one: 3 + 5 * 10001
    // + 1 = 50009.
    EXPECT_TRUE(bytes.contains(QString("/Size %1\r").arg(3 + 5 * kPages + 1).toLatin1()));
}

// Fax pages passed through as CCITT streams, drawn by pdftoppm pixel for pixel: min-is-black
// pages are not inverted, and a later page stored in several strips is not garbled.
TEST(PdfWriter, FaxPagesAreDrawnAsStored)
{
    // rowsPerStrip 0 leaves the strip layout to writeTiff. The other values split the 21 rows into
    // strips of 3, 4 or 5.
    const auto page = [](uint16_t compression, uint16_t photometric, uint32_t rowsPerStrip) {
        TiffPage p = bilevelPage(W, H, compression, photometric);
        p.rowsPerStrip = rowsPerStrip;
        return p;
    };
    // Index 0 is blue and index 1 is red, so pattern pixels are red, as redBluePicture draws them.
    const TiffPage redBlue = twoColourPage(W, H, COMPRESSION_LZW, qRgb(0, 0, 255), qRgb(255, 0, 0));
    const struct {
        const char* name;
        std::vector<TiffPage> pages;
        std::vector<Picture> pictures; ///< one per page
    } cases[] = {
        {"g4MinIsBlack", {page(COMPRESSION_CCITTFAX4, PHOTOMETRIC_MINISBLACK, 0)}, {bilevelPicture}},
        {"g4MinIsWhite", {page(COMPRESSION_CCITTFAX4, PHOTOMETRIC_MINISWHITE, 0)}, {bilevelPicture}},
        {"g3MinIsBlack", {page(COMPRESSION_CCITTFAX3, PHOTOMETRIC_MINISBLACK, 0)}, {bilevelPicture}},
        {"g4MinIsBlackStrips", {page(COMPRESSION_CCITTFAX4, PHOTOMETRIC_MINISBLACK, 4)}, {bilevelPicture}},
        {"g4SecondPageInStrips",
            {page(COMPRESSION_CCITTFAX4, PHOTOMETRIC_MINISWHITE, 0),
                page(COMPRESSION_CCITTFAX4, PHOTOMETRIC_MINISWHITE, 5)},
            {bilevelPicture, bilevelPicture}},
        {"g3ThirdPageInStrips",
            {page(COMPRESSION_CCITTFAX3, PHOTOMETRIC_MINISWHITE, 0),
                page(COMPRESSION_CCITTFAX3, PHOTOMETRIC_MINISWHITE, 0),
                page(COMPRESSION_CCITTFAX3, PHOTOMETRIC_MINISWHITE, 3)},
            {bilevelPicture, bilevelPicture, bilevelPicture}},
        // The rewrite of a file whose later fax page has strips keeps the other pages' colours.
        {"colourPageThenFaxInStrips", {redBlue, page(COMPRESSION_CCITTFAX4, PHOTOMETRIC_MINISWHITE, 5)},
            {redBluePicture, bilevelPicture}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString dir = folder(c.name);
        ASSERT_TRUE(pdftools::writeTiff(dir + "/fax.tif", c.pages));
        std::string message;
        ASSERT_EQ(convertTiffToPdf(message, dir + "/fax.tif", dir + "/fax.pdf", emptyInfo()), 1) << message;
        EXPECT_EQ(pdftools::qpdfCheck(dir + "/fax.pdf"), 0);
        // The page count, which shows whether any page was lost or added.
        EXPECT_EQ(pdftools::pdfInfoField(dir + "/fax.pdf", "Pages"), QString::number(c.pages.size()));
        for (size_t k = 0; k < c.pages.size(); ++k) {
            SCOPED_TRACE(k + 1);
            EXPECT_EQ(
                comparePixels(pageAsDrawn(dir + "/fax.pdf", int(k) + 1, W, H), W, H, c.pictures[k]).toStdString(), "");
        }
        // Whatever the writer does with multi-strip fax pages, nothing but the two files stays
        // behind.
        EXPECT_EQ(pdftools::filesIn(dir).join(","), "fax.pdf,fax.tif");
    }
}

namespace {

QRgb smoothPicture(int x, int y)
{
    // Smooth gradients lose little to JPEG. Red runs 0 to 255 across the page, green down it, and
    // blue from 255 at the top left to 0 at the bottom right.
    return qRgb(x * 255 / (W - 1), y * 255 / (H - 1), 255 - (x + y) * 255 / (W + H - 2));
}

// The page's pixels as libtiff itself decodes them (its RGBA reader), top row first.
QImage libtiffPixels(const QString& tiff, int page)
{
    // page counts directories from 0. Any failure leaves a null image, which the caller's size
    // check catches.
    TIFF* tif = TIFFOpen(QFile::encodeName(tiff).constData(), "r");
    if (!tif) return {};
    QImage out;
    uint32_t w = 0, h = 0;
    if (TIFFSetDirectory(tif, tdir_t(page)) == 1 && TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &w) == 1
        && TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &h) == 1) {
        std::vector<uint32_t> raster(size_t(w) * h);
        // The oriented read puts row 0 at the top. TIFFGetR, TIFFGetG and TIFFGetB unpack the
        // 32-bit ABGR pixels libtiff fills in.
        if (TIFFReadRGBAImageOriented(tif, w, h, raster.data(), ORIENTATION_TOPLEFT, 0) == 1) {
            out = QImage(int(w), int(h), QImage::Format_RGB32);
            for (uint32_t y = 0; y < h; ++y)
                for (uint32_t x = 0; x < w; ++x) {
                    const uint32_t p = raster[size_t(y) * w + x];
                    out.setPixel(int(x), int(y), qRgb(int(TIFFGetR(p)), int(TIFFGetG(p)), int(TIFFGetB(p))));
                }
        }
    }
    TIFFClose(tif);
    return out;
}

// Reads the first directory only. Returns 0 if the file cannot be opened or has no photometric
// tag.
uint16_t photometricOf(const QString& tiff)
{
    uint16_t photometric = 0;
    if (TIFF* tif = TIFFOpen(QFile::encodeName(tiff).constData(), "r")) {
        TIFFGetField(tif, TIFFTAG_PHOTOMETRIC, &photometric);
        TIFFClose(tif);
    }
    return photometric;
}

// The largest difference of any channel between the two pictures, and the mean one.
std::pair<int, double> channelDifference(const QImage& a, const QImage& b)
{
    // Both images must have the same size. The callers check the sizes first.
    int worst = 0;
    double sum = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
            for (const int d : {qRed(p) - qRed(q), qGreen(p) - qGreen(q), qBlue(p) - qBlue(q)}) {
                worst = std::max(worst, std::abs(d));
                sum += std::abs(d);
            }
        }
    // The mean is over all 3 * w * h channel differences.
    return {worst, sum / (3.0 * a.width() * a.height())};
}

} // namespace

// JPEG TIFFs as tiffcp -c jpeg makes them from RGB (photometric YCbCr, chroma halved both ways,
// sizes that are not whole blocks) are written as RGB images: the file passes qpdf, its image is
// libtiff's own decoding of the page, and the page as drawn is the source picture within JPEG's loss.
TEST(PdfWriter, JpegPagesStoredAsYCbCrAreWrittenAsRgb)
{
    // Starts from an RGB page for its size and sample layout. The rows are then replaced with the
    // smooth picture.
    TiffPage jpegPage = rgbPage(W, H, COMPRESSION_JPEG, false);
    jpegPage.photometric = PHOTOMETRIC_YCBCR;
    jpegPage.rows.clear();
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            const QRgb c = smoothPicture(x, y);
            jpegPage.rows.insert(jpegPage.rows.end(), {uint8_t(qRed(c)), uint8_t(qGreen(c)), uint8_t(qBlue(c))});
        }
    // The same pixels, uncompressed and plainly RGB, for tiffcp to convert.
    TiffPage source = jpegPage;
    source.photometric = PHOTOMETRIC_RGB;
    source.compression = COMPRESSION_NONE;
    const struct {
        const char* name;
        QStringList tiffcp; ///< tiffcp's options making the file from the RGB source; none: written here
        std::vector<TiffPage> pages; ///< when written here
        std::vector<Picture> pictures; ///< one per page; smoothPicture where the page is the JPEG one
    } cases[] = {
        {"tiffcpJpeg", {"-c", "jpeg"}, {}, {smoothPicture}},
        {"tiffcpJpegInStrips", {"-c", "jpeg", "-r", "16"}, {}, {smoothPicture}},
        {"tiffcpJpegQuality95", {"-c", "jpeg:95"}, {}, {smoothPicture}},
        // A later fax page in strips makes the writer copy every page into a file of its own first.
        {"jpegThenFaxInStrips", {},
            {jpegPage, stripped(bilevelPage(W, H, COMPRESSION_CCITTFAX4, PHOTOMETRIC_MINISWHITE), 5)},
            {smoothPicture, bilevelPicture}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString dir = folder(c.name);
        const QString tiff = dir + "/page.tif";
        // No pages means tiffcp makes the file from the RGB source. The intermediate file is
        // removed so the final listing holds only the page files.
        if (c.pages.empty()) {
            ASSERT_TRUE(pdftools::writeTiff(dir + "/rgb.tif", {source}));
            const auto made = pdftools::runTool("tiffcp", c.tiffcp + QStringList {dir + "/rgb.tif", tiff});
            ASSERT_EQ(made.exitCode, 0) << made.out.toStdString();
            QFile::remove(dir + "/rgb.tif");
        } else {
            ASSERT_TRUE(pdftools::writeTiff(tiff, c.pages));
        }
        // Either way the first page must be stored as YCbCr, since that is the case being tested.
        ASSERT_EQ(photometricOf(tiff), PHOTOMETRIC_YCBCR);

        std::string message;
        ASSERT_EQ(convertTiffToPdf(message, tiff, dir + "/page.pdf", emptyInfo()), 1) << message;
        EXPECT_EQ(message, "");
        const QString pdf = dir + "/page.pdf";
        EXPECT_EQ(pdftools::qpdfCheck(pdf), 0);
        const auto images = pdftools::pdfImages(pdf);
        ASSERT_EQ(images.size(), c.pictures.size());
        EXPECT_EQ(images[0].colour, "rgb");
        // Three components at 8 bits: the writer emits RGB, not YCbCr.
        EXPECT_EQ(images[0].components, 3);
        EXPECT_EQ(images[0].bpc, 8);
        EXPECT_EQ(pdftools::pdfInfoField(pdf, "Page size"), "37 x 21 pts");
        // libtiff's own decoding of the first page is the reference for the PDF's image data.
        const QImage decoded = libtiffPixels(tiff, 0);
        ASSERT_EQ(decoded.size(), QSize(W, H));
        // Pages copied into the writer's own file first are coded as JPEG once more.
        EXPECT_LE(channelDifference(pdftools::decodedImages(pdf, 1).at(0), decoded).first, c.pages.empty() ? 0 : 12);
        const QImage drawn = pageAsDrawn(pdf, 1, W, H);
        ASSERT_EQ(drawn.size(), QSize(W, H));
        QImage picture(W, H, QImage::Format_RGB32);
        for (int y = 0; y < H; ++y)
            for (int x = 0; x < W; ++x)
                picture.setPixel(x, y, smoothPicture(x, y));
        // Against the source picture, JPEG loss is allowed up to 24 per channel at worst and 3 on
        // average.
        const auto [worst, mean] = channelDifference(drawn, picture);
        EXPECT_LE(worst, 24);
        EXPECT_LE(mean, 3.0);
        // Later pages are fax pages and must be drawn exactly.
        for (size_t k = 1; k < c.pictures.size(); ++k) {
            SCOPED_TRACE(k + 1);
            EXPECT_EQ(comparePixels(pageAsDrawn(pdf, int(k) + 1, W, H), W, H, c.pictures[k]).toStdString(), "");
        }
        // The writer's own intermediate copy must be gone once the PDF is written.
        EXPECT_EQ(pdftools::filesIn(dir).join(","), "page.pdf,page.tif");
    }
}
