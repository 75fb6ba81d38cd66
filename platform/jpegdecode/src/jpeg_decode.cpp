// Plain JPEG decoding through libjpeg.
#include "jpegdecode/jpeg_decode.h"

#include "imagelimits/image_limits.h"

#include <QColorSpace>

#include <algorithm>
#include <cmath>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <optional>

#include <jpeglib.h>
// The entropy coder hooks: the coefficients are taken from the writer and given to the reader
// where its coder would hand them on.
#include <jpegint.h>

namespace jpegdecode {

// Blue, green, red, pad in memory is Qt's 32-bit 0xffRRGGBB on a little-endian machine only.
static_assert(Q_BYTE_ORDER == Q_LITTLE_ENDIAN);

namespace {

struct ErrorManager {
    jpeg_error_mgr base;
    std::jmp_buf jump;
};

[[noreturn]] void onError(j_common_ptr info)
{
    std::longjmp(reinterpret_cast<ErrorManager*>(info->err)->jump, 1);
}

// Warnings (damaged data the library works around) are counted, not printed: a picture with any
// goes to Qt's reader, which has its own way with them.
void onMessage(j_common_ptr info, int level)
{
    if (level < 0) ++info->err->num_warnings;
}

/// The library's error handling with a jump back instead of an exit, and warnings counted.
jpeg_error_mgr* jumpingErrors(ErrorManager& errors)
{
    jpeg_error_mgr* handling = jpeg_std_error(&errors.base);
    errors.base.error_exit = onError;
    errors.base.emit_message = onMessage;
    return handling;
}

/// How a picture is read beyond the library's settings.
struct Reading {
    int scaleDenom = 1;
    bool anyMarkers = false; ///< comments and application data are passed over, not refused
    bool damageKept = false; ///< damage the library works around is kept as it worked around
};

// The colour profile a picture carries, as Qt's reader gathers it: the ICC chunks of the APP2
// segments in their order. False when a segment other than JFIF's APP0 or such a chunk is there
// (application data or a comment, which Qt's reader would turn into text on the picture), unless
// the caller keeps no text.
bool plainMarkers(const jpeg_decompress_struct& info, QByteArray& profile, bool anyMarkers)
{
    static constexpr char kIcc[] = "ICC_PROFILE"; // 12 bytes with its zero, then sequence and count
    for (jpeg_saved_marker_ptr m = info.marker_list; m; m = m->next) {
        if (m->marker == JPEG_APP0) continue;
        if (m->marker != JPEG_APP0 + 2 || m->data_length < sizeof kIcc + 2
            || std::memcmp(m->data, kIcc, sizeof kIcc) != 0) {
            if (anyMarkers) continue;
            return false;
        }
        // A chunk too short to hold a profile's header and tag count is passed over, as there.
        if (m->data_length > 128 + 4 + 14)
            profile.append(reinterpret_cast<const char*>(m->data) + 14, qsizetype(m->data_length) - 14);
    }
    return true;
}

// The decoding itself, apart from anything with a destructor: a library error jumps back here.
/// The reader's coded units, taken from collected coefficients instead of the bytes.
struct CoefficientSource {
    const Coefficients* coefficients = nullptr;
    size_t next = 0; // the next value
    bool dcOnly = false; // every block is reduced to one pixel, which only its first value makes
};

boolean unitFromCoefficients(j_decompress_ptr info, JBLOCKROW* unit)
{
    auto* source = static_cast<CoefficientSource*>(info->client_data);
    const Coefficients& c = *source->coefficients;
    const size_t count = 64 * static_cast<size_t>(info->blocks_in_MCU);
    // More units than collected: the reader waits (a read of finished units then fails).
    if (source->next + count > c.values.size()) return FALSE;
    if (source->dcOnly) {
        for (int b = 0; b < info->blocks_in_MCU; ++b)
            unit[b][0][0] = c.values[source->next + 64 * static_cast<size_t>(b)];
    } else {
        for (int b = 0; b < info->blocks_in_MCU; ++b)
            std::memcpy(unit[b][0], c.values.data() + source->next + 64 * static_cast<size_t>(b), 64 * sizeof(JCOEF));
    }
    source->next += count;
    return TRUE;
}

// The reading up to its first row: the headers, the settings, the picture to fill. Runs under the
// caller's jump back.
bool startReading(jpeg_decompress_struct& info, const void* data, size_t size, Layout layout, QImage& image,
    QByteArray& profile, CoefficientSource* units, const Reading& how)
{
    jpeg_create_decompress(&info);
    jpeg_mem_src(&info, static_cast<const unsigned char*>(data), static_cast<unsigned long>(size));
    // Kept only to be seen, a few bytes of each; colour profiles whole.
    jpeg_save_markers(&info, JPEG_COM, 16);
    for (int m = 0; m < 16; ++m)
        jpeg_save_markers(&info, JPEG_APP0 + m, m == 2 ? 0xFFFF : 16);
    if (jpeg_read_header(&info, TRUE) != JPEG_HEADER_OK) return false;
    if (info.num_components != 3 || info.data_precision != 8 || !plainMarkers(info, profile, how.anyMarkers)
        || (info.jpeg_color_space != JCS_YCbCr && info.jpeg_color_space != JCS_RGB))
        return false;
    if (!imagelimits::decodedSizeAllowed(info.image_width, info.image_height)) return false;
    QImage::Format format = QImage::Format_RGB32;
    switch (layout) {
    case Layout::Rgb32:
        info.out_color_space = JCS_EXT_BGRX; // 0xffRRGGBB in memory order on this machine
        break;
    case Layout::Rgb888:
        info.out_color_space = JCS_RGB;
        format = QImage::Format_RGB888;
        break;
    case Layout::Bgr888:
        info.out_color_space = JCS_EXT_BGR;
        format = QImage::Format_BGR888;
        break;
    }
    info.dct_method = JDCT_ISLOW;
    info.do_fancy_upsampling = TRUE;
    info.scale_num = 1;
    info.scale_denom = unsigned(how.scaleDenom);
    if (!jpeg_start_decompress(&info)) return false;
    if (units) {
        // One scan, coded unit after unit: the collected units stand in for the coded data.
        if (info.progressive_mode || info.comps_in_scan != info.num_components || !info.entropy
            || info.blocks_in_MCU != units->coefficients->blocksPerUnit)
            return false;
        info.client_data = units;
        info.entropy->decode_mcu = unitFromCoefficients;
        // At an eighth of each side the inverse transform reads a block's first value alone.
        units->dcOnly = true;
        for (int c = 0; c < info.num_components; ++c) {
#if JPEG_LIB_VERSION >= 70
            if (info.comp_info[c].DCT_h_scaled_size != 1 || info.comp_info[c].DCT_v_scaled_size != 1)
                units->dcOnly = false;
#else
            if (info.comp_info[c].DCT_scaled_size != 1) units->dcOnly = false;
#endif
        }
    }
    image = QImage(int(info.output_width), int(info.output_height), format);
    if (image.isNull()) return false;
    if (!profile.isEmpty()) image.setColorSpace(QColorSpace::fromIccProfile(profile));
    // The density as Qt's reader records it.
    if (info.density_unit == 1) {
        image.setDotsPerMeterX(int(100. * info.X_density / 2.54));
        image.setDotsPerMeterY(int(100. * info.Y_density / 2.54));
    } else if (info.density_unit == 2) {
        image.setDotsPerMeterX(int(100. * info.X_density));
        image.setDotsPerMeterY(int(100. * info.Y_density));
    }
    return true;
}

// Reads rows until the picture is full or the reader waits for units not collected yet. Runs under
// the caller's jump back.
void readRows(jpeg_decompress_struct& info, QImage& image)
{
    while (info.output_scanline < info.output_height) {
        JSAMPROW row = image.scanLine(int(info.output_scanline));
        if (jpeg_read_scanlines(&info, &row, 1) != 1) return;
    }
}

bool decodeInto(jpeg_decompress_struct& info, ErrorManager& errors, const void* data, size_t size, Layout layout,
    QImage& image, QByteArray& profile, CoefficientSource* units, const Reading& how)
{
    if (setjmp(errors.jump)) return false;
    if (!startReading(info, data, size, layout, image, profile, units, how)) return false;
    readRows(info, image);
    if (info.output_scanline < info.output_height) return false;
    // The units came from elsewhere: the reader's place in the bytes is still before the coded data,
    // which a finish would read through for the end marker.
    if (units) return units->next == units->coefficients->values.size() && info.err->num_warnings == 0;
    if (!jpeg_finish_decompress(&info)) return false;
    return how.damageKept || info.err->num_warnings == 0;
}

/// Appends each unit the writer codes to the collected coefficients, then codes it (unless the
/// coding is skipped).
struct Collector {
    Coefficients* out;
    boolean (*code)(j_compress_ptr, JBLOCKROW*);
};

boolean collectUnit(j_compress_ptr info, JBLOCKROW* unit)
{
    auto* collector = static_cast<Collector*>(info->client_data);
    for (int b = 0; b < info->blocks_in_MCU; ++b)
        collector->out->values.insert(collector->out->values.end(), unit[b][0], unit[b][0] + 64);
    return collector->code ? collector->code(info, unit) : TRUE;
}

} // namespace

void collectCoefficients(jpeg_compress_struct& writer, Coefficients& out, Coding coding)
{
    static_assert(sizeof(JCOEF) == sizeof(int16_t));
    out.values.clear();
    out.blocksPerUnit = writer.blocks_in_MCU;
    size_t blocks = 0;
    for (int c = 0; c < writer.num_components; ++c)
        blocks += size_t(writer.comp_info[c].width_in_blocks + writer.comp_info[c].h_samp_factor)
            * size_t(writer.comp_info[c].height_in_blocks + writer.comp_info[c].v_samp_factor);
    if (!out.streamed) out.values.reserve(64 * blocks);
    // Kept with the writer, which owns its memory pools for as long as it writes.
    auto* collector = static_cast<Collector*>(
        (*writer.mem->alloc_small)(reinterpret_cast<j_common_ptr>(&writer), JPOOL_IMAGE, sizeof(Collector)));
    collector->out = &out;
    collector->code = coding == Coding::Coded ? writer.entropy->encode_mcu : nullptr;
    writer.client_data = collector;
    writer.entropy->encode_mcu = collectUnit;
}

namespace {

QImage decodeFrom(const void* data, size_t size, Layout layout, CoefficientSource* units, const Reading& how)
{
    const int d = how.scaleDenom;
    if (!data || size < 4 || (d != 1 && d != 2 && d != 4 && d != 8)) return {};
    // Collected units stand in for the coded data, which the bytes then need not hold.
    if (!units && lacksScanData(data, size)) return {};
    jpeg_decompress_struct info {};
    ErrorManager errors {};
    info.err = jumpingErrors(errors);
    QImage image;
    QByteArray profile;
    const bool ok = decodeInto(info, errors, data, size, layout, image, profile, units, how);
    jpeg_destroy_decompress(&info);
    if (!ok) return {};
    return image;
}

} // namespace

QImage decodeWithCoefficients(
    const void* data, size_t size, const Coefficients& coefficients, Layout layout, int scaleDenom)
{
    if (coefficients.values.empty()) return {};
    CoefficientSource units {&coefficients, 0};
    return decodeFrom(data, size, layout, &units, {.scaleDenom = scaleDenom});
}

struct UnitReader::State {
    Coefficients* units = nullptr; ///< those the writer collects, which `source` reads
    jpeg_decompress_struct info {};
    ErrorManager errors {};
    CoefficientSource source;
    Layout layout;
    QByteArray headers; ///< the writer's bytes as the reading started, which the reader reads from
    QImage image;
    QByteArray profile;
    bool created = false, started = false, failed = false;

    ~State()
    {
        if (created) jpeg_destroy_decompress(&info);
    }

    // Starts (once the headers are there) and reads what the collected units allow.
    bool read(const void* written, size_t size)
    {
        if (failed) return false;
        if (setjmp(errors.jump)) return !(failed = true);
        if (!started) {
            if (size < 4) return true;
            headers = QByteArray(static_cast<const char*>(written), qsizetype(size));
            info.err = jumpingErrors(errors);
            created = true;
            started = true;
            if (!startReading(info, headers.constData(), size_t(headers.size()), layout, image, profile, &source, {}))
                return !(failed = true);
        }
        readRows(info, image);
        return true;
    }

    // Drops the units read.
    void dropRead()
    {
        units->values.erase(units->values.begin(), units->values.begin() + std::ptrdiff_t(source.next));
        source.next = 0;
    }
};

UnitReader::UnitReader(Coefficients& units, Layout layout)
    : m_state(std::make_unique<State>())
{
    units.streamed = true;
    m_state->units = &units;
    m_state->source = {&units, 0};
    m_state->layout = layout;
}

UnitReader::~UnitReader() = default;

bool UnitReader::advance(const void* written, size_t size)
{
    const bool ok = m_state->read(written, size);
    m_state->dropRead();
    return ok;
}

QImage UnitReader::finish()
{
    State& s = *m_state;
    const bool ok = s.started && s.read(nullptr, 0) && s.info.output_scanline == s.info.output_height
        && s.source.next == s.units->values.size() && s.info.err->num_warnings == 0;
    s.dropRead();
    return ok ? std::move(s.image) : QImage();
}

QImage decodePlain(const void* data, size_t size, Layout layout, int scaleDenom)
{
    return decodeFrom(data, size, layout, nullptr, {.scaleDenom = scaleDenom});
}

QImage decodeColour(const void* data, size_t size, Layout layout)
{
    return decodeFrom(data, size, layout, nullptr, {.anyMarkers = true, .damageKept = true});
}

namespace {

uint32_t be16(const uint8_t* p)
{
    return (uint32_t(p[0]) << 8) | p[1];
}

/// The blocks of every component of a frame header's segment (after its length), and whether it
/// codes with arithmetic coding; nothing for a header the library would refuse itself.
struct FrameBlocks {
    uint64_t blocks = 0;
    bool arithmetic = false;
};

std::optional<FrameBlocks> frameBlocks(uint8_t marker, const uint8_t* segment, size_t length)
{
    if (length < 6) return std::nullopt;
    const uint64_t height = be16(segment + 1), width = be16(segment + 3);
    const size_t components = segment[5];
    // A height given later (by a DNL marker) is not something the library reads.
    if (height == 0 || width == 0 || components == 0 || length < 6 + 3 * components) return std::nullopt;
    uint64_t hMax = 0, vMax = 0;
    for (size_t c = 0; c < components; ++c) {
        const uint8_t sampling = segment[6 + 3 * c + 1];
        if ((sampling >> 4) == 0 || (sampling & 15) == 0) return std::nullopt;
        hMax = std::max<uint64_t>(hMax, sampling >> 4);
        vMax = std::max<uint64_t>(vMax, sampling & 15);
    }
    FrameBlocks frame;
    for (size_t c = 0; c < components; ++c) {
        const uint8_t sampling = segment[6 + 3 * c + 1];
        const uint64_t across = (width * (sampling >> 4) + 8 * hMax - 1) / (8 * hMax);
        const uint64_t down = (height * (sampling & 15) + 8 * vMax - 1) / (8 * vMax);
        frame.blocks += across * down;
    }
    frame.arithmetic = marker >= 0xC9;
    return frame;
}

} // namespace

bool lacksScanData(const void* data, size_t size)
{
    const auto* p = static_cast<const uint8_t*>(data);
    if (!p || size < 4 || p[0] != 0xFF || p[1] != 0xD8) return false;
    std::optional<FrameBlocks> frame;
    bool scanned = false;
    uint64_t coded = 0; // bytes of scan data
    const auto enough = [&] { return scanned && (frame->arithmetic ? coded > 0 : 8 * coded >= frame->blocks); };
    size_t pos = 2;
    while (pos + 1 < size) {
        // Bytes between segments and fill bytes before a marker, which the library passes over.
        if (p[pos] != 0xFF || p[pos + 1] == 0xFF) {
            ++pos;
            continue;
        }
        const uint8_t marker = p[pos + 1];
        pos += 2;
        if (marker == 0xD9) break; // the end of the picture
        if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD8)) continue; // markers without a length
        if (pos + 2 > size) break;
        const size_t length = be16(p + pos);
        if (length < 2) break;
        const bool frameHeader = marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
        if (frameHeader && !frame) {
            frame = frameBlocks(marker, p + pos + 2, std::min(length - 2, size - pos - 2));
            if (!frame) return false;
        }
        pos += length;
        if (marker != 0xDA || !frame) continue;
        // The scan's coded data runs to the next marker that is not a restart marker; a 0xFF byte
        // of data is followed by a zero.
        scanned = true;
        while (pos < size) {
            const auto* ff = static_cast<const uint8_t*>(std::memchr(p + pos, 0xFF, size - pos));
            const size_t next = ff ? size_t(ff - p) : size;
            coded += next - pos;
            pos = next;
            if (enough()) return false;
            if (pos + 1 >= size) {
                pos = size;
                break;
            }
            const uint8_t after = p[pos + 1];
            if (after == 0x00) {
                ++coded;
                pos += 2;
            } else if (after >= 0xD0 && after <= 0xD7) {
                pos += 2;
            } else if (after == 0xFF) {
                ++pos;
            } else {
                break;
            }
        }
    }
    return frame && !enough();
}

namespace {

/// The writer's output, straight into a byte array that doubles as it fills.
struct ByteDestination {
    jpeg_destination_mgr base;
    QByteArray* bytes;
};

void startBytes(j_compress_ptr info)
{
    auto* d = reinterpret_cast<ByteDestination*>(info->dest);
    d->bytes->resize(64 * 1024);
    d->base.next_output_byte = reinterpret_cast<JOCTET*>(d->bytes->data());
    d->base.free_in_buffer = size_t(d->bytes->size());
}

// Called with the whole array written.
boolean moreBytes(j_compress_ptr info)
{
    auto* d = reinterpret_cast<ByteDestination*>(info->dest);
    const qsizetype used = d->bytes->size();
    d->bytes->resize(2 * used);
    d->base.next_output_byte = reinterpret_cast<JOCTET*>(d->bytes->data()) + used;
    d->base.free_in_buffer = size_t(d->bytes->size() - used);
    return TRUE;
}

void endBytes(j_compress_ptr info)
{
    auto* d = reinterpret_cast<ByteDestination*>(info->dest);
    d->bytes->resize(d->bytes->size() - qsizetype(d->base.free_in_buffer));
}

// The writing itself, apart from anything with a destructor: a library error jumps back here.
bool encodeInto(jpeg_compress_struct& info, ErrorManager& errors, ByteDestination& destination, const QImage& image,
    int quality, Coefficients* units)
{
    if (setjmp(errors.jump)) return false;
    jpeg_create_compress(&info);
    destination.base.init_destination = startBytes;
    destination.base.empty_output_buffer = moreBytes;
    destination.base.term_destination = endBytes;
    info.dest = &destination.base;
    info.image_width = JDIMENSION(image.width());
    info.image_height = JDIMENSION(image.height());
    if (image.format() == QImage::Format_RGB888) {
        info.input_components = 3;
        info.in_color_space = JCS_RGB;
    } else {
        info.input_components = 4;
        info.in_color_space = JCS_EXT_BGRX; // 0xffRRGGBB in memory order on this machine
    }
    jpeg_set_defaults(&info);
    // The density in whichever unit holds it closer, as Qt's writer chooses.
    const int dpmX = image.dotsPerMeterX(), dpmY = image.dotsPerMeterY();
    const double inchX = dpmX * 2.54 / 100., inchY = dpmY * 2.54 / 100.;
    const double diffInch = std::abs(inchX - qRound(inchX)) + std::abs(inchY - qRound(inchY));
    const double diffCm
        = (std::abs(dpmX / 100. - qRound(dpmX / 100.)) + std::abs(dpmY / 100. - qRound(dpmY / 100.))) * 2.54;
    if (diffInch < diffCm) {
        info.density_unit = 1;
        info.X_density = UINT16(qRound(inchX));
        info.Y_density = UINT16(qRound(inchY));
    } else {
        info.density_unit = 2;
        info.X_density = UINT16((dpmX + 50) / 100);
        info.Y_density = UINT16((dpmY + 50) / 100);
    }
    jpeg_set_quality(&info, quality, TRUE);
    jpeg_start_compress(&info, TRUE);
    if (units) collectCoefficients(info, *units);
    while (info.next_scanline < info.image_height) {
        auto row = const_cast<JSAMPROW>(image.constScanLine(int(info.next_scanline)));
        jpeg_write_scanlines(&info, &row, 1);
    }
    jpeg_finish_compress(&info);
    return info.err->num_warnings == 0;
}

} // namespace

bool encodePlain(const QImage& image, int quality, QByteArray* out, Coefficients* units)
{
    if (image.isNull() || (image.format() != QImage::Format_RGB32 && image.format() != QImage::Format_RGB888)
        || quality < 0 || quality > 100 || !image.textKeys().isEmpty() || image.colorSpace().isValid())
        return false;
    jpeg_compress_struct info {};
    ErrorManager errors {};
    info.err = jumpingErrors(errors);
    QByteArray bytes;
    ByteDestination destination {{}, &bytes};
    Coefficients collected;
    const bool ok = encodeInto(info, errors, destination, image, quality, units ? &collected : nullptr);
    jpeg_destroy_compress(&info);
    if (ok) {
        *out = std::move(bytes);
        if (units) *units = std::move(collected);
    }
    return ok;
}

} // namespace jpegdecode
