// Windows metafiles through libwmf: the records are checked here first (every record inside the
// file, the end record present, embedded bitmaps within the decoding limits), then libwmf's gd
// device draws them and hands back a PNG, which the bounded raster decoder reads.
#include "metafile_p.h"

#include "decode_p.h"

#include <libwmf/api.h>
#include <libwmf/gd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <mutex>

namespace gdiplus::detail {

namespace {

constexpr uint32_t kPlaceableKey = 0x9AC6CDD7;
constexpr qsizetype kPlaceableSize = 22;
constexpr qsizetype kHeaderSize = 18;

uint16_t u16(const QByteArray& b, qsizetype at)
{
    const auto* p = reinterpret_cast<const uchar*>(b.constData() + at);
    return uint16_t(p[0] | (p[1] << 8));
}
uint32_t u32(const QByteArray& b, qsizetype at)
{
    return uint32_t(u16(b, at)) | (uint32_t(u16(b, at + 2)) << 16);
}

// Offset of the bitmap header inside records that carry a device-independent bitmap.
int dibOffset(uint16_t function, uint32_t words)
{
    switch (function) {
    case 0x0F43:
        return 28; // StretchDIB
    case 0x0B41:
        return 26; // DIBStretchBlt
    case 0x0940:
        return words == 9 ? -1 : 22; // DIBBitBlt (nine words: no bitmap)
    case 0x0142:
        return 10; // DIBCreatePatternBrush
    default:
        return -1;
    }
}

// A bitmap inside a record: its sides within the decoding limits and its rows inside the record.
bool dibFits(const QByteArray& data, qsizetype at, qsizetype end)
{
    if (at + 40 > end) return false;
    const int32_t w = int32_t(u32(data, at + 4)), rawH = int32_t(u32(data, at + 8));
    const uint32_t bpp = u16(data, at + 14), compression = u32(data, at + 16);
    const int64_t h = rawH < 0 ? -int64_t(rawH) : rawH;
    if (!imagelimits::decodedSizeAllowed(w, h)) return false;
    if (compression != 0 || bpp == 0 || bpp > 32) return true; // compressed data is sized by its runs
    const int64_t stride = ((int64_t(w) * bpp + 31) / 32) * 4;
    return at + 40 + stride * h <= end;
}

// Walks the records: each one inside the file, at least three words, the end record reached.
bool recordsSound(const QByteArray& data, qsizetype start)
{
    if (start + kHeaderSize > data.size()) return false;
    const uint16_t type = u16(data, start), headerWords = u16(data, start + 2);
    if ((type != 1 && type != 2) || headerWords != 9) return false;
    qsizetype at = start + kHeaderSize;
    while (at + 6 <= data.size()) {
        const uint32_t words = u32(data, at);
        const uint16_t function = u16(data, at + 4);
        if (words < 3 || qint64(words) * 2 > data.size() - at) return false;
        if (function == 0) return true;
        const qsizetype end = at + qsizetype(words) * 2;
        if (const int off = dibOffset(function, words); off >= 0 && !dibFits(data, at + off, end)) return false;
        at = end;
    }
    return false;
}

// libwmf keeps process-wide state in its font and drawing layers: one metafile at a time.
std::mutex& wmfLock()
{
    static std::mutex m;
    return m;
}

} // namespace

bool looksLikeWmf(const QByteArray& head)
{
    if (head.size() >= 4 && u32(head, 0) == kPlaceableKey) return true;
    return head.size() >= 6 && (u16(head, 0) == 1 || u16(head, 0) == 2) && u16(head, 2) == 9
        && (u16(head, 4) == 0x0100 || u16(head, 4) == 0x0300);
}

QImage playWmf(const QByteArray& data)
{
    if (!looksLikeWmf(data)) return {};
    const bool placeable = u32(data, 0) == kPlaceableKey;
    if (!recordsSound(data, placeable ? kPlaceableSize : 0)) return {};

    const std::lock_guard<std::mutex> lock(wmfLock());
    wmfAPI* api = nullptr;
    wmfAPI_Options options {};
    options.function = wmf_gd_function;
    // Errors and debugging output stay out of the host's streams.
    const unsigned long flags = WMF_OPT_FUNCTION | WMF_OPT_IGNORE_NONFATAL | WMF_OPT_NO_ERROR | WMF_OPT_NO_DEBUG;
    if (wmf_api_create(&api, flags, &options) != wmf_E_None || api == nullptr) {
        if (api) wmf_api_destroy(api);
        return {};
    }
    struct Api {
        wmfAPI* api;
        ~Api()
        {
            if (api) wmf_api_destroy(api);
        }
    } guard {api};
    wmf_gd_t* device = WMF_GD_GetData(api);
    if (!(device->flags & WMF_GD_SUPPORTS_PNG)) return {};

    // libwmf reads the buffer and never writes it; its interface just lacks the const.
    QByteArray bytes = data;
    if (wmf_mem_open(api, reinterpret_cast<unsigned char*>(bytes.data()), long(bytes.size())) != wmf_E_None) return {};
    wmfD_Rect box {};
    unsigned int width = 0, height = 0;
    if (wmf_scan(api, 0, &box) != wmf_E_None || wmf_display_size(api, &width, &height, 96, 96) != wmf_E_None) {
        wmf_mem_close(api);
        return {};
    }
    if (placeable) {
        // The placeable header's box in metafile units and its units per inch, at 96 dpi.
        const int boxW = int16_t(u16(data, 10)) - int16_t(u16(data, 6));
        const int boxH = int16_t(u16(data, 12)) - int16_t(u16(data, 8));
        const int inch = u16(data, 14);
        if (inch > 0 && boxW > 0 && boxH > 0) {
            width = unsigned(std::lround(boxW * 96.0 / inch));
            height = unsigned(std::lround(boxH * 96.0 / inch));
        }
    }
    if (!imagelimits::decodedSizeAllowed(width, height)) {
        wmf_mem_close(api);
        return {};
    }

    // The gd device writes its picture as a PNG into a memory stream.
    char* png = nullptr;
    size_t pngSize = 0;
    FILE* out = open_memstream(&png, &pngSize);
    if (!out) {
        wmf_mem_close(api);
        return {};
    }
    device->type = wmf_gd_png;
    device->flags |= WMF_GD_OUTPUT_FILE;
    device->file = out;
    device->bbox = box;
    device->width = width;
    device->height = height;
    const wmf_error_t played = wmf_play(api, 0, &box);
    wmf_mem_close(api);
    guard.api = nullptr;
    const wmf_error_t closed = wmf_api_destroy(api); // the device writes its PNG when it closes
    std::fclose(out);
    const QByteArray encoded(png, qsizetype(pngSize));
    std::free(png);
    if (played != wmf_E_None || closed != wmf_E_None || encoded.isEmpty()) return {};
    const DecodedFrame frame = decodeWithQt(encoded, ImageFormat::Png, 0);
    if (frame.status != Status::Ok || frame.image.size() != QSize(int(width), int(height))) return {};
    return frame.image.convertToFormat(QImage::Format_RGB32);
}

} // namespace gdiplus::detail
