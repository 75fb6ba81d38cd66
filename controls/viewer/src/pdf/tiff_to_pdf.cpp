// The TIFF-to-PDF writer. The file layout is fixed: CR line ends, objects 1 (information), 2
// (catalog) and 3 (page tree), then five objects per page (page, contents, procedure set, image,
// image length), a cross-reference table of 20-byte entries and the trailer.
#include "pdf/tiff_to_pdf.h"

#include "pdf/tiff_page_reader.h"

#include "files/safe_save_qt.h"

#include <QByteArray>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QTemporaryDir>

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <libdeflate.h>
#include <memory>
#include <new>
#include <optional>
#include <vector>

// Warnings and above are on by default, so the qCDebug progress lines below appear only when debug
// output is enabled for the lumivane.pdf category.
Q_LOGGING_CATEGORY(lcPdfWriter, "lumivane.pdf", QtWarningMsg)

namespace lumivane::pdf {

namespace {

/// The largest single buffer a page may need (decoded pixels, raw strips, compressed data).
constexpr uint64_t kMaxBufferBytes = uint64_t(1) << 30;

// The codes carried by ConversionError; reasonFor turns them into the text of the message.
constexpr int kImageError = -10;
constexpr int kMemoryError = -11;

// Thrown from anywhere while a page is being built; convertTiffToPdf catches it and reports it,
// and no file is written.
struct ConversionError {
    int code;
};

// Measures first with a copy of the argument list, since a va_list cannot be reused after
// vsnprintf has consumed it; the second call writes size + 1 bytes, the last being the terminator
// the string already holds room for. An encoding error (n < 0) gives an empty string.
std::string format(const char* fmt, ...)
{
    va_list ap;
    va_start(ap, fmt);
    va_list copy;
    va_copy(copy, ap);
    const int n = std::vsnprintf(nullptr, 0, fmt, copy);
    va_end(copy);
    std::string out(size_t(n > 0 ? n : 0), '\0');
    if (n > 0) std::vsnprintf(out.data(), out.size() + 1, fmt, ap);
    va_end(ap);
    return out;
}

// A request above 1 GiB fails as a memory error before any allocation is tried; bad_alloc is
// reported with the same code.
std::vector<uint8_t> allocate(uint64_t bytes, uint8_t fill = 0)
{
    if (bytes > kMaxBufferBytes) throw ConversionError {kMemoryError};
    try {
        return std::vector<uint8_t>(size_t(bytes), fill);
    } catch (const std::bad_alloc&) {
        throw ConversionError {kMemoryError};
    }
}

/// The PDF being built, with the position of every object.
class PdfFile {
public:
    void text(const std::string& s) { m_bytes.append(s.data(), qsizetype(s.size())); }
    void line(const std::string& s)
    {
        text(s);
        m_bytes.append('\r');
    }
    void bytes(const std::vector<uint8_t>& b)
    {
        m_bytes.append(reinterpret_cast<const char*>(b.data()), qsizetype(b.size()));
    }
    // Records the byte offset of "n 0 obj". The cross-reference table lists offsets in call order,
    // so objects must be begun strictly in number order 1, 2, 3 and so on, or the table points at
    // the wrong objects.
    void beginObject(unsigned long n)
    {
        m_offsets.push_back(uint64_t(m_bytes.size()));
        line(format("%lu 0 obj", n));
    }
    uint64_t position() const { return uint64_t(m_bytes.size()); }
    const std::vector<uint64_t>& offsets() const { return m_offsets; }
    const QByteArray& data() const { return m_bytes; }

private:
    QByteArray m_bytes;
    std::vector<uint64_t> m_offsets;
};

// RawStrips are the stored strip bytes, DecodedStrips the codec's output in stored packing,
// Scanlines one byte per sample unpacked row by row, and RgbaImage libtiff's composed RGBA raster
// cut down to RGB.
enum class Source { RawStrips, DecodedStrips, Scanlines, RgbaImage };

/// How one page's image is written.
struct ImagePlan {
    // Written verbatim into the image dictionary.
    std::vector<std::string> filterLines;
    int bitsPerComponent = 8;
    Source source = Source::Scanlines;
    // When true the stream is written as read, without Flate compression.
    bool passThrough = false;
};

// Returns 32773, libtiff's COMPRESSION_PACKBITS, when tag 32934 is present, or when a Group 4 page
// carries one particular Software text, so planImage handles those pages through its PackBits
// case; otherwise the stored compression is returned.
uint16_t effectiveCompression(TIFF* tif, uint16_t compression)
{
    uint32_t count = 0;
    void* data = nullptr;
    // TIFFFindField is checked first, so libtiff is never asked for a tag it does not know.
    if (TIFFFindField(tif, 32934, TIFF_ANY) && TIFFGetField(tif, 32934, &count, &data) == 1) return 32773;
    char* software = nullptr;
    if (compression == 4 && TIFFGetField(tif, TIFFTAG_SOFTWARE, &software) == 1 && software
        && std::string(software) == "Oi/GFS, writer v00.06.02")
        return 32773;
    return compression;
}

// True when ExtraSamples lists at least one sample; planImage sends LZW colour pages with such
// samples through the RGBA reader.
bool hasExtraSamples(TIFF* tif)
{
    uint16_t count = 0;
    uint16_t* kinds = nullptr;
    return TIFFGetField(tif, TIFFTAG_EXTRASAMPLES, &count, &kinds) == 1 && count > 0;
}

// The CCITT codes name white and black runs; a min-is-black page stores its white pixels as the
// runs a fax reader paints black, so the stream is read with those swapped.
const char* blackIs1(const TiffPageReader& r)
{
    return r.photometric == PHOTOMETRIC_MINISBLACK ? "/BlackIs1 true " : "";
}

// Chooses the filter, bit depth and reading path from the effective compression. Example: a 1-bit
// Group 4 page of 1728×2200 passes its stream straight through with "/DecodeParms << /K -1
// /Columns 1728 /Rows 2200 >>"; Group 3 uses bit 0 of Group3Options as K, giving 1 for 2-D coding
// and 0 otherwise.
ImagePlan planImage(const TiffPageReader& r, uint16_t compression, bool extraSamples)
{
    const int b = r.bitsPerSample;
    const int p = r.photometric;
    const bool minIsBlackMultiBit = p == PHOTOMETRIC_MINISBLACK && b > 1;
    const int bits = b == 16 ? 8 : b; // 16-bit samples are written as their high bytes
    ImagePlan plan;
    const std::string flate = "/Filter /FlateDecode";
    switch (compression) {
    case COMPRESSION_CCITTFAX3: {
        uint32_t options = 0;
        TIFFGetField(r.handle(), TIFFTAG_GROUP3OPTIONS, &options);
        plan.filterLines = {"/Filter /CCITTFaxDecode",
            format("/DecodeParms << /K %i /Columns %ld /Rows %ld %s>>", int(options & 1), long(r.imageWidth),
                long(r.imageLength), blackIs1(r))};
        plan.bitsPerComponent = 1;
        plan.source = Source::RawStrips;
        plan.passThrough = true;
        break;
    }
    case COMPRESSION_CCITTFAX4:
        if (b == 1) {
            plan.filterLines = {"/Filter /CCITTFaxDecode",
                format("/DecodeParms << /K %i /Columns %ld /Rows %ld %s>>", -1, long(r.imageWidth), long(r.imageLength),
                    blackIs1(r))};
            plan.bitsPerComponent = 1;
            plan.source = Source::RawStrips;
            plan.passThrough = true;
        } else {
            // Multi-bit Group 4 pages are decoded by libtiff and Flate-compressed; the Decode
            // array inverts min-is-white levels.
            plan.filterLines = {p == PHOTOMETRIC_MINISWHITE ? "/Decode [ 1 0 ] " + flate
                    : p == PHOTOMETRIC_MINISBLACK           ? "/Decode [ 0 1 ] " + flate
                                                            : flate};
            // A bit depth of 0 is written as 1 bit per component.
            plan.bitsPerComponent = b != 0 ? 8 : 1;
            plan.source = Source::DecodedStrips;
        }
        break;
    case COMPRESSION_LZW:
        plan.filterLines = {flate};
        plan.bitsPerComponent = bits;
        // An LZW colour page with extra samples is composed to RGB by libtiff; any other LZW page
        // keeps its stored samples and packing.
        plan.source = extraSamples && r.colour ? Source::RgbaImage : Source::DecodedStrips;
        break;
    case COMPRESSION_PACKBITS:
        plan.filterLines = {flate};
        // 4-bit pages keep their packed nibbles; other depths are unpacked to one byte per sample
        // by readScanlines, except multi-bit min-is-black pages and depth 0, which are written
        // from decoded strips.
        plan.bitsPerComponent = b == 4 ? 4 : b != 0 ? 8 : 1;
        plan.source = b == 4 || minIsBlackMultiBit || b == 0 ? Source::DecodedStrips : Source::Scanlines;
        break;
    case COMPRESSION_NONE:
    case COMPRESSION_CCITTRLE:
    case COMPRESSION_JPEG:
    case COMPRESSION_ADOBE_DEFLATE:
    case COMPRESSION_DEFLATE:
        plan.filterLines = {flate};
        plan.bitsPerComponent = 8;
        // These codecs are always unpacked to 8-bit samples row by row, apart from multi-bit
        // min-is-black pages.
        plan.source = minIsBlackMultiBit ? Source::DecodedStrips : Source::Scanlines;
        break;
    default:
        plan.filterLines = {flate};
        plan.bitsPerComponent = 8;
        // The stored bytes of any other codec are read raw and then Flate-compressed in writePage.
        plan.source = minIsBlackMultiBit ? Source::DecodedStrips : Source::RawStrips;
        break;
    }
    // Bilevel min-is-white pixels written as they are stored need their levels swapped.
    if (!plan.passThrough && plan.source == Source::DecodedStrips && b == 1 && p == PHOTOMETRIC_MINISWHITE
        && plan.filterLines.size() == 1 && plan.filterLines[0] == flate)
        plan.filterLines[0] = "/Decode [ 1 0 ] " + flate;
    return plan;
}

enum class Space { Gray, Rgb, Indexed };

// A two-entry colour map of black then white is what DeviceGray shows for 0 and 1.
bool blackWhiteMap(const TiffPageReader& r)
{
    // For the 1-bit palette pages this is called with, a map whose entries are 0 and 65535 scales
    // to {0, 0, 0, 255, 255, 255} and so counts as black and white.
    const std::vector<uint8_t> map = r.BuildPalette(1);
    return map == std::vector<uint8_t> {0, 0, 0, 255, 255, 255};
}

// The checks run in order. Example: 1-bit min-is-white gives Gray; 8-bit RGB with three or more
// samples gives Rgb; 8-bit greyscale gives Indexed, shown through the grey ramp that BuildPalette
// builds.
Space colourSpace(const TiffPageReader& r)
{
    // A bilevel page with any other colour map keeps its two colours through an indexed space.
    if (r.bitsPerSample == 1 && r.photometric == PHOTOMETRIC_PALETTE && !blackWhiteMap(r)) return Space::Indexed;
    if (r.bitsPerSample <= 1) return Space::Gray;
    if (r.rgbSamples() && r.colour) return Space::Rgb;
    return Space::Indexed;
}

// Refuses the pages whose samples the plan would describe wrongly: the data written must hold
// exactly the components and bits per component the image dictionary states.
void checkPlan(const TiffPageReader& r, const ImagePlan& plan, Space space)
{
    const int b = r.bitsPerSample;
    const int p = r.photometric;
    const auto refuse = [] { throw ConversionError {kImageError}; };
    // Tiled pages are refused, since every reader here works on strips or scanlines.
    if (r.imageWidth == 0 || r.imageLength == 0 || TIFFIsTiled(r.handle())) refuse();
    if (plan.passThrough) {
        // A CCITT stream passed through can carry only one sample of one bit per pixel.
        if (b != 1 || r.samplesPerPixel != 1) refuse();
        return;
    }
    if (p != PHOTOMETRIC_MINISWHITE && p != PHOTOMETRIC_MINISBLACK && !r.rgbSamples() && p != PHOTOMETRIC_PALETTE)
        refuse();
    if (b != 1 && b != 2 && b != 4 && b != 8 && b != 16) refuse();
    if (p == PHOTOMETRIC_PALETTE && b > 8) refuse();
    // Planes stored separately are refused: each reader expects samples interleaved pixel by
    // pixel.
    if (r.samplesPerPixel > 1 && r.planarConfig != PLANARCONFIG_CONTIG) refuse();
    const int components = space == Space::Rgb ? 3 : 1;
    switch (plan.source) {
    case Source::RawStrips:
        break; // stored bytes of a codec the writer does not decode, passed on as they are
    case Source::RgbaImage:
        if (space != Space::Rgb) refuse();
        break;
    case Source::DecodedStrips:
        // Decoded strips are written as stored, so they must already hold the components and depth
        // the dictionary states; a three-sample page in an Indexed space is refused, for example.
        if (r.samplesPerPixel != components || plan.bitsPerComponent != (b == 16 ? 8 : b)) refuse();
        break;
    case Source::Scanlines:
        if (r.rgbSamples() || r.colour) {
            // readScanlines keeps the first three samples of each pixel at 8 or 16 bits, so a
            // colour page needs at least three samples of at least 8 bits.
            if (space != Space::Rgb || r.samplesPerPixel < 3 || b < 8) refuse();
        } else if (r.samplesPerPixel != 1) {
            refuse();
        }
        break;
    }
}

// Multiplies only when the product stays within 1 GiB: 40000 × 40000 = 1.6e9 exceeds 2^30 and
// fails as a memory error.
uint64_t checkedProduct(uint64_t a, uint64_t b)
{
    if (a != 0 && b > kMaxBufferBytes / a) throw ConversionError {kMemoryError};
    return a * b;
}

// Reads each 16-bit sample in the machine's byte order and keeps its top byte, so 0x12AB becomes
// 0x12 and the data halves in size.
std::vector<uint8_t> highBytes(const std::vector<uint8_t>& samples16)
{
    std::vector<uint8_t> out = allocate(samples16.size() / 2);
    const size_t n = out.size();
    for (size_t i = 0; i < n; ++i) {
        uint16_t v;
        std::memcpy(&v, samples16.data() + i * 2, 2);
        out[i] = uint8_t(v >> 8);
    }
    return out;
}

// Joins the stored strip bytes of the page; a strip count above the file size is refused as an
// image error, and a total above 1 GiB as a memory error.
std::vector<uint8_t> readRawStrips(const TiffPageReader& r, uint64_t fileSize)
{
    TIFF* tif = r.handle();
    const uint32_t strips = TIFFNumberOfStrips(tif);
    uint64_t* counts = nullptr;
    if (strips == 0 || TIFFGetField(tif, TIFFTAG_STRIPBYTECOUNTS, &counts) != 1 || !counts)
        throw ConversionError {kImageError};
    uint64_t total = 0;
    for (uint32_t s = 0; s < strips; ++s) {
        if (counts[s] > fileSize) throw ConversionError {kImageError};
        total += counts[s];
        if (total > kMaxBufferBytes) throw ConversionError {kMemoryError};
    }
    uint16_t fillOrder = FILLORDER_MSB2LSB;
    TIFFGetFieldDefaulted(tif, TIFFTAG_FILLORDER, &fillOrder);
    std::vector<uint8_t> out = allocate(total);
    uint64_t at = 0;
    for (uint32_t s = 0; s < strips; ++s) {
        if (counts[s] == 0) continue;
        const tmsize_t got = TIFFReadRawStrip(tif, s, out.data() + at, tmsize_t(counts[s]));
        if (got < 0) throw ConversionError {kImageError};
        // Strips stored least significant bit first are reversed, so the data reaches the PDF most
        // significant bit first.
        if (fillOrder == FILLORDER_LSB2MSB) TIFFReverseBits(out.data() + at, got);
        at += uint64_t(got);
    }
    // The buffer shrinks to the bytes actually read, which may be fewer than the counts state.
    out.resize(size_t(at));
    return out;
}

// Decodes every strip into one buffer sized by scanline size × rows: a 1-bit page 1728 wide takes
// 216 bytes a row, so 2200 rows expect 475200 bytes. With 64 rows a strip and 100 rows in all, the
// second strip has only 36 rows of room left and is decoded through the side buffer.
std::vector<uint8_t> readDecodedStrips(const TiffPageReader& r)
{
    TIFF* tif = r.handle();
    const uint32_t strips = TIFFNumberOfStrips(tif);
    const uint64_t stripSize = uint64_t(TIFFStripSize64(tif));
    const uint64_t expected = checkedProduct(uint64_t(TIFFScanlineSize64(tif)), r.imageLength);
    if (strips == 0 || stripSize == 0 || expected == 0) throw ConversionError {kImageError};
    std::vector<uint8_t> strip;
    std::vector<uint8_t> out = allocate(expected);
    uint64_t at = 0;
    for (uint32_t s = 0; s < strips && at < expected; ++s) {
        // A strip that fits is decoded in place; only a last one that would run past the page goes
        // through a buffer of its own.
        const bool inPlace = expected - at >= stripSize;
        if (!inPlace && strip.empty()) strip = allocate(stripSize);
        uint8_t* target = inPlace ? out.data() + at : strip.data();
        const tmsize_t got = TIFFReadEncodedStrip(tif, s, target, tmsize_t(stripSize));
        if (got < 0) throw ConversionError {kImageError};
        // Exactly what the decoder returned, never more than the page holds.
        const uint64_t n = std::min<uint64_t>(uint64_t(got), expected - at);
        if (!inPlace) std::memcpy(out.data() + at, strip.data(), size_t(n));
        at += n;
    }
    out.resize(size_t(at));
    // 16-bit samples keep only their high bytes, matching the 8 bits per component that planImage
    // states.
    return r.bitsPerSample == 16 ? highBytes(out) : out;
}

// Unpacks each row to one byte per sample. Samples below 8 bits keep their raw values, e.g. 0 to 3
// for 2 bits, which index the palette; for 2 bits, pixel 5 starts at bit 10, so it is byte 1
// shifted right by 8 − 2 − 2 = 4.
std::vector<uint8_t> readScanlines(const TiffPageReader& r)
{
    TIFF* tif = r.handle();
    const uint64_t w = r.imageWidth, h = r.imageLength;
    const int b = r.bitsPerSample;
    const bool colourPage = r.rgbSamples() || r.colour;
    const uint64_t perPixel = colourPage ? 3 : 1;
    std::vector<uint8_t> out = allocate(checkedProduct(checkedProduct(w, h), perPixel) + 1, 11);
    const uint64_t lineSize = uint64_t(TIFFScanlineSize64(tif));
    if (lineSize == 0) throw ConversionError {kImageError};
    std::vector<uint8_t> line = allocate(lineSize);
    const size_t spp = r.samplesPerPixel;
    uint8_t* o = out.data();
    for (uint32_t row = 0; row < h; ++row) {
        if (TIFFReadScanline(tif, line.data(), row, 0) < 0) throw ConversionError {kImageError};
        const uint8_t* in = line.data();
        if (colourPage) {
            // Colour pages keep the first three samples of every pixel; any further samples are
            // dropped.
            for (uint64_t x = 0; x < w; ++x)
                for (size_t c = 0; c < 3; ++c) {
                    if (b == 16) {
                        uint16_t v;
                        std::memcpy(&v, in + (x * spp + c) * 2, 2);
                        *o++ = uint8_t(v >> 8);
                    } else {
                        *o++ = in[x * spp + c];
                    }
                }
        } else if (b < 8) {
            const int mask = (1 << b) - 1;
            for (uint64_t x = 0; x < w; ++x) {
                const uint64_t bit = x * uint64_t(b);
                *o++ = uint8_t((in[bit / 8] >> (8 - b - int(bit % 8))) & mask);
            }
        } else if (b == 8) {
            std::memcpy(o, in, size_t(w));
            o += w;
        } else {
            for (uint64_t x = 0; x < w; ++x) {
                uint16_t v;
                std::memcpy(&v, in + x * 2, 2);
                *o++ = uint8_t(v >> 8);
            }
        }
    }
    // Bilevel pages become grey levels 0 and 255, black where the photometric interpretation says.
    if (!colourPage && b == 1 && (r.photometric == PHOTOMETRIC_MINISBLACK || r.photometric == PHOTOMETRIC_MINISWHITE)) {
        // In min-is-black a set bit is white, in min-is-white a clear bit is; every byte becomes
        // 255 or 0 accordingly.
        const bool setIsWhite = r.photometric == PHOTOMETRIC_MINISBLACK;
        for (uint8_t& v : out)
            v = (v != 0) == setIsWhite ? 255 : 0;
    }
    return out;
}

// libtiff composes the page into top-left oriented RGBA pixels of four bytes each; only red, green
// and blue are kept.
std::vector<uint8_t> readRgbaImage(const TiffPageReader& r)
{
    const uint64_t pixels = checkedProduct(r.imageWidth, r.imageLength);
    std::vector<uint8_t> raster = allocate(checkedProduct(pixels, 4));
    if (TIFFReadRGBAImageOriented(
            r.handle(), r.imageWidth, r.imageLength, reinterpret_cast<uint32_t*>(raster.data()), ORIENTATION_TOPLEFT, 0)
        != 1)
        throw ConversionError {kImageError};
    std::vector<uint8_t> out = allocate(checkedProduct(pixels, 3));
    const auto* px = reinterpret_cast<const uint32_t*>(raster.data());
    for (uint64_t i = 0; i < pixels; ++i) {
        out[i * 3] = uint8_t(TIFFGetR(px[i]));
        out[i * 3 + 1] = uint8_t(TIFFGetG(px[i]));
        out[i * 3 + 2] = uint8_t(TIFFGetB(px[i]));
    }
    return out;
}

/// The Flate streams' compressor, made once per conversion. libdeflate at level 6 compresses
/// page data a little smaller than zlib's default level and in well under half the time.
class Deflater {
public:
    static constexpr int kLevel = 6;

    Deflater()
        : m_compressor(libdeflate_alloc_compressor(kLevel))
    {
        // A compressor that cannot be allocated is reported as a memory error.
        if (!m_compressor) throw ConversionError {kMemoryError};
    }
    ~Deflater() { libdeflate_free_compressor(m_compressor); }
    Deflater(const Deflater&) = delete;
    Deflater& operator=(const Deflater&) = delete;

    /// The data as one zlib stream.
    std::vector<uint8_t> compress(const std::vector<uint8_t>& data)
    {
        // The bound is about the size of the data; its buffer is reused from page to page and never
        // cleared first, only the compressed bytes are copied out.
        const uint64_t bound = libdeflate_zlib_compress_bound(m_compressor, data.size());
        if (bound > kMaxBufferBytes) throw ConversionError {kMemoryError};
        if (bound > m_capacity) {
            m_buffer.reset();
            try {
                m_buffer.reset(new uint8_t[size_t(bound)]);
            } catch (const std::bad_alloc&) {
                throw ConversionError {kMemoryError};
            }
            m_capacity = bound;
        }
        const size_t size
            = libdeflate_zlib_compress(m_compressor, data.data(), data.size(), m_buffer.get(), size_t(bound));
        // libdeflate returns 0 when the output does not fit the given space; that is reported as
        // an image error.
        if (size == 0) throw ConversionError {kImageError};
        return std::vector<uint8_t>(m_buffer.get(), m_buffer.get() + size);
    }

private:
    libdeflate_compressor* m_compressor;
    std::unique_ptr<uint8_t[]> m_buffer;
    uint64_t m_capacity = 0;
};

// The local date as weekday, month name, two-digit day and year, with names from the current C
// locale; strftime returns 0 when the text does not fit, giving an empty string.
std::string todayText()
{
    const std::time_t now = std::time(nullptr);
    std::tm local {};
    localtime_r(&now, &local);
    char text[128];
    const size_t n = std::strftime(text, sizeof text, "%A, %B %d, %Y", &local);
    return std::string(text, n);
}

// Object 1. Every text passes through pdfTextString; the creation date falls back to today's text
// only when no dateTime is set, so an empty one set by the caller is kept.
void writeInformation(PdfFile& pdf, const PdfInfo& info)
{
    pdf.beginObject(1);
    pdf.line("<<");
    pdf.line("/Creator " + pdfTextString(info.creator));
    pdf.line("/CreationDate " + pdfTextString(info.dateTime ? *info.dateTime : todayText()));
    pdf.line("/Author " + pdfTextString(info.author));
    pdf.line("/Producer " + pdfTextString(info.producer));
    pdf.line("/Title " + pdfTextString(info.title));
    pdf.line("/Subject " + pdfTextString(info.subject));
    pdf.line("/Keywords " + pdfTextString(info.keywords));
    pdf.line(">>");
    pdf.line("endobj");
}

// Page k takes objects n = 4 + 5k up to n + 4: page 0 uses 4 to 8, page 1 uses 9 to 13, matching
// the Kids list. The plan is checked before anything of the page is written, and the objects are
// begun in number order as the cross-reference table requires.
void writePage(PdfFile& pdf, TiffPageReader& r, unsigned long k, uint64_t fileSize, Deflater& deflater)
{
    const unsigned long n = 4 + 5 * k;
    TIFF* tif = r.handle();
    const uint16_t compression = effectiveCompression(tif, r.compression);
    const ImagePlan plan = planImage(r, compression, hasExtraSamples(tif));
    const Space space = colourSpace(r);
    checkPlan(r, plan, space);

    // The MediaBox is in points: 1728 pixels at 204 dpi give 1728 × 72 / 204 = 609.88, written as
    // 609; 2200 rows at 196 dpi give 808.16 + 0.5, written as 808.
    const long width = long(double(r.imageWidth) * 72.0 / r.xResolution);
    const long height = long(double(r.imageLength) * 72.0 / r.yResolution + 0.5);

    qCDebug(lcPdfWriter, "Writing PDF page %lu object.", k);
    pdf.beginObject(n);
    pdf.line("<<");
    pdf.line("/Type /Page");
    pdf.line(format("/Parent %lu 0 R", 3ul));
    pdf.line(format("/MediaBox [0 0 %ld %ld]", width, height));
    pdf.line("/Resources");
    pdf.line("<<");
    pdf.line(format("/XObject << /Im%lu %lu 0 R >>", k, n + 3));
    pdf.line(format("/ProcSet %lu 0 R ", n + 2));
    pdf.line(">>");
    pdf.line(format("/Contents [%lu 0 R]", n + 1));
    pdf.line(">>");
    pdf.line("endobj");

    qCDebug(lcPdfWriter, "Writing PDF contents object.");
    // The content stream scales the image's unit square to width × height at the page origin and
    // paints it.
    const std::string content = format("q\r%ld 0 0 %ld %ld %ld cm\r/Im%lu Do\rQ\r", width, height, 0l, 0l, k);
    pdf.beginObject(n + 1);
    pdf.line("<<");
    pdf.line(format("/Length %i", int(content.size()) - 1));
    pdf.line(">>");
    pdf.text("stream\r\n");
    pdf.text(content);
    pdf.line("endstream");
    pdf.line("endobj");

    qCDebug(lcPdfWriter, "Writing PDF procset object.");
    pdf.beginObject(n + 2);
    // Colour pages get ImageC, fax pages ImageB, and every other page ImageI.
    pdf.line(r.colour ? "[ /PDF /ImageC ]" : r.IsFax() ? "[ /PDF /ImageB ]" : "[ /PDF /ImageI ]");
    pdf.line("endobj");

    qCDebug(lcPdfWriter, "Writing PDF XObject object.");
    std::vector<uint8_t> data;
    switch (plan.source) {
    case Source::RawStrips:
        data = readRawStrips(r, fileSize);
        break;
    case Source::DecodedStrips:
        data = readDecodedStrips(r);
        break;
    case Source::Scanlines:
        data = readScanlines(r);
        break;
    case Source::RgbaImage:
        data = readRgbaImage(r);
        break;
    }
    // Only a CCITT stream that is passed through stays uncompressed; every other source is wrapped
    // in one zlib stream.
    if (!plan.passThrough) data = deflater.compress(data);

    pdf.beginObject(n + 3);
    pdf.line("<<");
    pdf.line("/Type /XObject");
    pdf.line("/Subtype /Image");
    pdf.line(format("/Name /Im%lu", k));
    for (const std::string& l : plan.filterLines)
        pdf.line(l);
    if (space == Space::Gray) {
        pdf.line("/ColorSpace /DeviceGray");
    } else if (space == Space::Rgb) {
        pdf.line("/ColorSpace /DeviceRGB");
    } else {
        const int bits = r.bitsPerSample == 16 ? 8 : r.bitsPerSample;
        const std::vector<uint8_t> palette = r.BuildPalette(bits);
        const size_t entries = palette.size() / 3;
        // The highest index is entries − 1, then the palette follows as hex triples, eight to a
        // line: an 8-bit page writes 255 and 256 entries on 32 lines.
        pdf.text(format("/ColorSpace [ /Indexed /DeviceRGB %i <", int(entries) - 1) + "\r\n");
        for (size_t j = 0; j < entries; ++j) {
            pdf.text(format("%02X%02X%02X ", palette[j * 3], palette[j * 3 + 1], palette[j * 3 + 2]));
            if (j % 8 == 7) pdf.text("\r\n");
        }
        pdf.text("> ]\r\n");
    }
    pdf.line(format("/Width %lu", static_cast<unsigned long>(r.imageWidth)));
    pdf.line(format("/Height %lu", static_cast<unsigned long>(r.imageLength)));
    pdf.line(format("/BitsPerComponent %d", plan.bitsPerComponent));
    // The stream length is given by reference to object n + 4, which holds data.size().
    pdf.line(format("/Length %lu 0 R", n + 4));
    pdf.line(">>");
    pdf.text("stream\r\n");
    pdf.bytes(data);
    pdf.text("\r");
    pdf.line("endstream");
    pdf.line("endobj");

    qCDebug(lcPdfWriter, "Writing PDF XObject Length object.");
    pdf.beginObject(n + 4);
    pdf.line(format("%lu", static_cast<unsigned long>(data.size())));
    pdf.line("endobj");
}

// Writes the header, information, catalog and page tree, then each page in turn and finally the
// cross-reference table and trailer, all in one buffer in memory.
QByteArray buildPdf(TiffPageReader& reader, const PdfInfo& info, uint64_t fileSize)
{
    PdfFile pdf;
    const unsigned long pages = static_cast<unsigned long>(reader.pageCount);
    qCDebug(lcPdfWriter, "Writing PDF Header.");
    pdf.line("%PDF-1.2");
    writeInformation(pdf, info);

    qCDebug(lcPdfWriter, "Writing PDF catalog object.");
    pdf.beginObject(2);
    pdf.line("<<");
    pdf.line("/Type /Catalog");
    pdf.line(format("/Pages %lu 0 R", 3ul));
    pdf.line(">>");
    pdf.line("endobj");

    qCDebug(lcPdfWriter, "Writing PDF pages object.");
    pdf.beginObject(3);
    pdf.line("<<");
    pdf.line("/Type /Pages");
    std::string kids = format("/Kids [%lu 0 R ", 4ul);
    for (unsigned long k = 1; k < pages; ++k)
        kids += format("%ld 0 R ", long(4 + 5 * k));
    pdf.line(kids + "]");
    pdf.line(format("/Count %lu", pages));
    pdf.line(format("/MediaBox [0 0 %ld %ld]", 0l, 0l));
    pdf.line(">>");
    pdf.line("endobj");

    Deflater deflater;
    for (unsigned long k = 0; k < pages; ++k) {
        // After Open the reader already stands on page 0, so from page 1 on each page is reached
        // by reading the next directory.
        if (int(k) != reader.currentPage && !reader.SelectPage(int(k))) throw ConversionError {kImageError};
        writePage(pdf, reader, k, fileSize, deflater);
    }

    qCDebug(lcPdfWriter, "Writing PDF Xref object.");
    const uint64_t xref = pdf.position();
    const unsigned long objects = static_cast<unsigned long>(pdf.offsets().size());
    pdf.line("xref");
    // One entry more than there are objects, for the free entry 0; every entry is 19 characters
    // plus the CR, the fixed 20 bytes.
    pdf.line(format("0 %lu", objects + 1));
    pdf.line("0000000000 65535 f ");
    for (uint64_t offset : pdf.offsets())
        pdf.line(format("%010lu 00000 n ", static_cast<unsigned long>(offset)));
    pdf.line("trailer");
    pdf.line("<<");
    pdf.line(format("/Size %lu", objects + 1));
    pdf.line(format("/Root %lu 0 R", 2ul));
    pdf.line(format("/Info %lu 0 R", 1ul));
    pdf.line(">>");
    pdf.line("startxref");
    pdf.line(format("%lu", static_cast<unsigned long>(xref)));
    pdf.line("%%EOF");
    return pdf.data();
}

// Turns an error code into the text of the message; any other code gives an empty string.
std::string reasonFor(int code)
{
    switch (code) {
    case kMemoryError:
        return "memmory alloc error. -11";
    case kImageError:
        return "tiff conversion error -10";
    default:
        return {};
    }
}

} // namespace

// Pure ASCII becomes a literal string with backslash and parentheses escaped and CR and LF written
// as \r and \n, e.g. a(b) becomes (a\(b\)). Any other text becomes UTF-16 hex behind a FEFF mark,
// e.g. é becomes <FEFF00E9>; characters outside the BMP come out as two surrogate units, since
// QString holds UTF-16.
std::string pdfTextString(const std::string& utf8)
{
    bool ascii = true;
    for (unsigned char c : utf8)
        ascii = ascii && c < 0x80;
    if (!ascii) {
        const QString text = QString::fromUtf8(utf8.data(), qsizetype(utf8.size()));
        std::string out = "<FEFF";
        for (QChar c : text)
            out += format("%04X", unsigned(c.unicode()));
        return out + ">";
    }
    std::string out = "(";
    for (char c : utf8) {
        switch (c) {
        case '\\':
        case '(':
        case ')':
            out += '\\';
            out += c;
            break;
        case '\r':
            out += "\\r";
            break;
        case '\n':
            out += "\\n";
            break;
        default:
            out += c;
        }
    }
    return out + ")";
}

// Copies every page to tempPath with RowsPerStrip set to the image length, so each page is stored
// as a single strip; rows are decoded and encoded again with the same compression. The reader then
// reopens on the new file, whose pages are not counted again because pageCount is already set.
bool RewriteFaxTiffSingleStrip(TiffPageReader& reader, const QString& tempPath)
{
    gdiplus::TiffDiagnostics diagnostics;
    bool ok = true;
    {
        gdiplus::TiffHandle out = gdiplus::openTiffFile(tempPath, "w", diagnostics);
        ok = bool(out);
        for (int k = 0; ok && k < reader.pageCount; ++k) {
            if (!reader.SelectPage(k) || reader.imageLength == 0 || reader.imageWidth == 0) {
                ok = false;
                break;
            }
            TIFF* in = reader.handle();
            TIFF* o = out.get();
            TIFFSetField(o, TIFFTAG_PLANARCONFIG, reader.planarConfig);
            TIFFSetField(o, TIFFTAG_COMPRESSION, reader.compression);
            TIFFSetField(o, TIFFTAG_IMAGEWIDTH, reader.imageWidth);
            TIFFSetField(o, TIFFTAG_IMAGELENGTH, reader.imageLength);
            TIFFSetField(o, TIFFTAG_SAMPLESPERPIXEL, reader.samplesPerPixel);
            TIFFSetField(o, TIFFTAG_BITSPERSAMPLE, reader.bitsPerSample);
            TIFFSetField(o, TIFFTAG_ROWSPERSTRIP, reader.imageLength);
            TIFFSetField(o, TIFFTAG_PHOTOMETRIC, reader.photometric);
            // Such a page's rows are read as RGB: the JPEG codec makes them YCbCr again.
            if (reader.ycbcrAsRgb) TIFFSetField(o, TIFFTAG_JPEGCOLORMODE, JPEGCOLORMODE_RGB);
            TIFFSetField(o, TIFFTAG_ORIENTATION, reader.orientation);
            TIFFSetField(o, TIFFTAG_XRESOLUTION, reader.xResolution);
            TIFFSetField(o, TIFFTAG_YRESOLUTION, reader.yResolution);
            TIFFSetField(o, TIFFTAG_XPOSITION, reader.xPosition);
            // Pages of other kinds in the same file are copied too: keep what describes their samples.
            uint16_t* red = nullptr;
            uint16_t* green = nullptr;
            uint16_t* blue = nullptr;
            if (reader.photometric == PHOTOMETRIC_PALETTE
                && TIFFGetField(in, TIFFTAG_COLORMAP, &red, &green, &blue) == 1)
                TIFFSetField(o, TIFFTAG_COLORMAP, red, green, blue);
            uint16_t extraCount = 0;
            uint16_t* extraKinds = nullptr;
            if (TIFFGetField(in, TIFFTAG_EXTRASAMPLES, &extraCount, &extraKinds) == 1 && extraCount > 0)
                TIFFSetField(o, TIFFTAG_EXTRASAMPLES, extraCount, extraKinds);
            const uint64_t lineSize = uint64_t(TIFFScanlineSize64(in));
            if (lineSize == 0 || lineSize > kMaxBufferBytes) {
                ok = false;
                break;
            }
            std::vector<uint8_t> line(size_t(lineSize), 0);
            for (uint32_t row = 0; ok && row < reader.imageLength; ++row)
                ok = TIFFReadScanline(in, line.data(), row, 0) >= 0 && TIFFWriteScanline(o, line.data(), row, 0) >= 0;
            ok = ok && TIFFWriteDirectory(o) == 1;
        }
        // Flushed only when every page was written.
        if (out && ok) ok = TIFFFlush(out.get()) == 1;
    }
    ok = ok && diagnostics.errors == 0;
    reader.Close();
    if (ok) ok = reader.Open(tempPath);
    // On failure the reader is left closed and the partial file is removed.
    if (!ok) {
        reader.Close();
        QFile::remove(tempPath);
    }
    return ok;
}

// Returns 1 when the PDF was saved, 0 when conversion failed or the page is CMYK, and -1 when a
// file cannot be opened, rewritten or created; message says which. Without a PDF path the last
// three characters are replaced, so scan.tif becomes scan.pdf.
int convertTiffToPdf(std::string& message, const QString& tiffPath, const QString& pdfPathGiven, const PdfInfo& info)
{
    const QString pdfPath = pdfPathGiven.isEmpty() ? tiffPath.left(tiffPath.size() - 3) + "pdf" : pdfPathGiven;
    // The rewritten fax file lives in a folder of its own, never beside either file.
    std::optional<QTemporaryDir> scratch;
    QString source = tiffPath;
    // The reader is declared after the scratch folder, so it is destroyed, closing the rewritten
    // file, before the folder is removed.
    TiffPageReader reader;
    if (!reader.Open(tiffPath)) {
        message = "Unable to open file.";
        return -1;
    }
    if (reader.multiStripFax) {
        scratch.emplace();
        source = scratch->filePath(QFileInfo(tiffPath).fileName() + ".tmp");
        if (!scratch->isValid() || !RewriteFaxTiffSingleStrip(reader, source)) {
            message = "Unable to convert tiff. invalid fax format.";
            return -1;
        }
    }
    qCDebug(lcPdfWriter, "Opended Image!");
    // The reader stands on the first page here, so only that page's photometric interpretation is
    // checked.
    if (reader.photometric == PHOTOMETRIC_SEPARATED) {
        message = "CMYK File Format not accepted";
        return 0;
    }
    // The size of the file actually read, the rewritten one when present, bounds each raw strip's
    // byte count.
    const uint64_t fileSize = uint64_t(std::max<qint64>(QFileInfo(source).size(), 0));
    QByteArray bytes;
    try {
        bytes = buildPdf(reader, info, fileSize);
    } catch (const ConversionError& e) {
        message = "Error in function reason - " + reasonFor(e.code);
        return 0;
    } catch (const std::bad_alloc&) {
        message = "Error in function reason - " + reasonFor(kMemoryError);
        return 0;
    } catch (...) {
        message = "Error in convertTiffToPdf";
        return 0;
    }
    // The TIFF is closed before the PDF is saved.
    reader.Close();
    if (!files::saveFile(pdfPath, bytes)) {
        message = "Unable to create file.";
        return -1;
    }
    return 1;
}

} // namespace lumivane::pdf
