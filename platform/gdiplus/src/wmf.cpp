// Windows metafiles through libwmf: the records are checked here first (every record inside the
// file and its own counts inside the record, object indexes inside the object table, embedded
// bitmaps within the decoding limits, the end record present), then libwmf's gd device draws
// them and hands back a PNG, which the bounded raster decoder reads.
#include "metafile_p.h"

#include "decode_p.h"

#include <libwmf/api.h>
#include <libwmf/gd.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <initializer_list>
#include <mutex>
#include <vector>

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

// A bitmap inside a record, checked the way libwmf will read it: an uncompressed DIB with a
// plain header, sides within the decoding limits, its palette and rows inside the record, and
// every palette index naming an entry (libwmf looks colours up without checking).
bool dibFits(const QByteArray& data, qsizetype at, qsizetype end)
{
    if (at + 40 > end) return false;
    const uint32_t headerSize = u32(data, at);
    const int32_t w = int32_t(u32(data, at + 4)), rawH = int32_t(u32(data, at + 8));
    const uint32_t planes = u16(data, at + 12), bpp = u16(data, at + 14), compression = u32(data, at + 16);
    const uint32_t used = u32(data, at + 32);
    const int64_t h = rawH < 0 ? -int64_t(rawH) : rawH;
    if (headerSize != 40 || planes != 1 || compression != 0 || !imagelimits::decodedSizeAllowed(w, h)) return false;
    if (bpp != 1 && bpp != 4 && bpp != 8 && bpp != 16 && bpp != 24 && bpp != 32) return false;
    const uint32_t entries = bpp <= 8 ? (used == 0 ? 1u << bpp : used) : used;
    if ((bpp <= 8 && entries > (1u << bpp)) || entries > 256) return false;
    const int64_t stride = ((int64_t(w) * bpp + 31) / 32) * 4;
    const qsizetype bits = at + 40 + qsizetype(entries) * 4;
    if (bits + stride * h > end) return false;
    if (bpp > 8 || entries == (1u << bpp)) return true;
    for (int64_t y = 0; y < h; ++y) {
        const auto* row = reinterpret_cast<const uchar*>(data.constData() + bits + stride * y);
        for (int x = 0; x < w; ++x) {
            const int perByte = 8 / int(bpp);
            const uint32_t index = (row[x / perByte] >> (8 - int(bpp) * (x % perByte + 1))) & ((1u << bpp) - 1);
            if (index >= entries) return false;
        }
    }
    return true;
}

// Smallest parameter size of the records whose parameters are all fixed, by function number.
struct FixedRecord {
    uint16_t function;
    uint16_t bytes;
};
constexpr FixedRecord kFixedRecords[] = {
    {0x001E, 0}, // SaveDC
    {0x0035, 0}, // RealizePalette
    {0x0102, 2}, // SetBkMode
    {0x0103, 2}, // SetMapMode
    {0x0104, 2}, // SetROP2
    {0x0105, 2}, // SetRelAbs
    {0x0106, 2}, // SetPolyFillMode
    {0x0107, 2}, // SetStretchBltMode
    {0x0108, 2}, // SetTextCharExtra
    {0x0127, 2}, // RestoreDC
    {0x012E, 2}, // SetTextAlign
    {0x0139, 2}, // ResizePalette
    {0x0149, 2}, // SetLayout
    {0x0201, 4}, // SetBkColor
    {0x0209, 4}, // SetTextColor
    {0x020A, 4}, // SetTextJustification
    {0x020B, 4}, // SetWindowOrg
    {0x020C, 4}, // SetWindowExt
    {0x020D, 4}, // SetViewportOrg
    {0x020E, 4}, // SetViewportExt
    {0x020F, 4}, // OffsetWindowOrg
    {0x0211, 4}, // OffsetViewportOrg
    {0x0213, 4}, // LineTo
    {0x0214, 4}, // MoveTo
    {0x0220, 4}, // OffsetClipRgn
    {0x0231, 4}, // SetMapperFlags
    {0x02FA, 10}, // CreatePenIndirect
    {0x02FB, 18}, // CreateFontIndirect
    {0x0410, 8}, // ScaleWindowExt
    {0x0412, 8}, // ScaleViewportExt
    {0x0415, 8}, // ExcludeClipRect
    {0x0416, 8}, // IntersectClipRect
    {0x0418, 8}, // Ellipse
    {0x0419, 8}, // FloodFill
    {0x041B, 8}, // Rectangle
    {0x041F, 8}, // SetPixel
    {0x0548, 10}, // ExtFloodFill
    {0x061C, 12}, // RoundRect
    {0x061D, 12}, // PatBlt
    {0x0817, 16}, // Arc
    {0x081A, 16}, // Pie
    {0x0830, 16}, // Chord
};

// What an entry of the object table holds while the records are walked.
enum class Slot : uint8_t { Free, Pen, Brush, Font, Palette, Region };

// The kind of object a record creates (in the lowest free entry), Free for other records.
Slot creates(uint16_t function)
{
    switch (function) {
    case 0x02FA:
        return Slot::Pen; // CreatePenIndirect
    case 0x02FC: // CreateBrushIndirect
    case 0x0142:
        return Slot::Brush; // DIBCreatePatternBrush
    case 0x02FB:
        return Slot::Font; // CreateFontIndirect
    case 0x00F7:
        return Slot::Palette; // CreatePalette
    case 0x06FF:
        return Slot::Region; // CreateRegion
    default:
        return Slot::Free;
    }
}

// The object table as the records so far left it, and which entries the device context has
// selected (pen, brush, font, palette; -1 for the stock object), with the selections SaveDC kept.
// libwmf follows an index without checking its range or the kind of object there, and keeps a
// selection pointing at its entry after the object is deleted, so a later object of another kind
// in that entry is read as the selected one.
struct Objects {
    static constexpr int kPen = 0, kBrush = 1, kFont = 2, kPalette = 3;
    static constexpr size_t kMaxSaved = 4096;
    std::vector<Slot> table;
    std::array<int, 4> selected {-1, -1, -1, -1};
    std::vector<std::array<int, 4>> saved;
};

// The selections a record draws or works with, as bits (1 << Objects::kPen ...).
int selectionsUsed(uint16_t function)
{
    constexpr int pen = 1 << Objects::kPen, brush = 1 << Objects::kBrush;
    constexpr int font = 1 << Objects::kFont, palette = 1 << Objects::kPalette;
    switch (function) {
    case 0x0213: // LineTo
    case 0x0325: // Polyline
    case 0x0817:
        return pen; // Arc
    case 0x0324: // Polygon
    case 0x0538: // PolyPolygon
    case 0x041B: // Rectangle
    case 0x0418: // Ellipse
    case 0x061C: // RoundRect
    case 0x081A: // Pie
    case 0x0830:
        return pen | brush; // Chord
    case 0x061D: // PatBlt
    case 0x0419: // FloodFill
    case 0x0548: // ExtFloodFill
    case 0x012B: // PaintRegion
    case 0x0940: // DIBBitBlt (without a bitmap it paints the brush)
    case 0x0B41:
        return brush; // DIBStretchBlt
    case 0x0521: // TextOut
    case 0x0A32:
        return font; // ExtTextOut
    case 0x0035: // RealizePalette
    case 0x0037: // SetPalEntries
    case 0x0436: // AnimatePalette
    case 0x0139:
        return palette; // ResizePalette
    default:
        return 0;
    }
}

// One record's own counts, offsets and object references inside it. `p` is where its parameters
// start, `end` where the record ends. Function numbers the format does not define are refused:
// libwmf picks a handler by the low byte alone, so a damaged high byte would send any parameters
// to any handler.
bool recordSound(const QByteArray& d, uint16_t function, qsizetype p, qsizetype end, Objects& o)
{
    std::vector<Slot>& table = o.table;
    const qsizetype len = end - p;
    const auto has = [&](qsizetype bytes) { return bytes <= len; };
    // Parameter i names an entry holding one of the given kinds.
    const auto names = [&](int i, std::initializer_list<Slot> kinds) {
        if (!has(2 * i + 2)) return false;
        const uint16_t index = u16(d, p + 2 * i);
        return index < table.size() && std::find(kinds.begin(), kinds.end(), table[index]) != kinds.end();
    };
    const bool bitmapLess = qsizetype(function >> 8) + 3 == (end - p + 6) / 2;
    if (const Slot made = creates(function); made != Slot::Free) {
        const auto free = std::find(table.begin(), table.end(), Slot::Free);
        if (free == table.end()) return false;
        *free = made;
    }
    // Every selection the record uses still holds an object of its kind.
    static constexpr Slot kKinds[] = {Slot::Pen, Slot::Brush, Slot::Font, Slot::Palette};
    const int used = selectionsUsed(function);
    for (int k = 0; k < 4; ++k)
        if ((used & (1 << k)) && o.selected[size_t(k)] >= 0 && table[size_t(o.selected[size_t(k)])] != kKinds[k])
            return false;
    if (function == 0x001E) { // SaveDC
        if (o.saved.size() >= Objects::kMaxSaved) return false;
        o.saved.push_back(o.selected);
    } else if (function == 0x0127 && has(2)) { // RestoreDC: a negative count pops that many
        const int n = int16_t(u16(d, p));
        if (n < 0 && size_t(-n) <= o.saved.size()) {
            o.selected = o.saved[o.saved.size() - size_t(-n)];
            o.saved.resize(o.saved.size() - size_t(-n));
        }
    }
    for (const FixedRecord& r : kFixedRecords)
        if (r.function == function) return has(r.bytes);
    switch (function) {
    case 0x02FC: // CreateBrushIndirect: solid, hollow or hatched (pattern styles need a bitmap)
        return has(8) && u16(d, p) <= 2 && (u16(d, p) != 2 || u16(d, p + 6) <= 5);
    case 0x012D: { // SelectObject
        if (!names(0, {Slot::Pen, Slot::Brush, Slot::Font})) return false;
        const uint16_t index = u16(d, p);
        const Slot kind = table[index];
        o.selected[size_t(kind == Slot::Pen ? Objects::kPen
                : kind == Slot::Brush       ? Objects::kBrush
                                            : Objects::kFont)]
            = index;
        return true;
    }
    case 0x01F0: // DeleteObject
        if (!names(0, {Slot::Pen, Slot::Brush, Slot::Font, Slot::Palette, Slot::Region})) return false;
        table[u16(d, p)] = Slot::Free;
        return true;
    case 0x0234: // SelectPalette
        if (!names(0, {Slot::Palette})) return false;
        o.selected[Objects::kPalette] = u16(d, p);
        return true;
    case 0x012C: // SelectClipRegion
    case 0x012B: // PaintRegion
    case 0x012A: // InvertRegion
        return names(0, {Slot::Region});
    case 0x0228: // FillRegion: region, brush
        return names(0, {Slot::Region}) && names(1, {Slot::Brush});
    case 0x0429: // FrameRegion: region, brush, height, width
        return has(8) && names(0, {Slot::Region}) && names(1, {Slot::Brush});
    case 0x0324: // Polygon
    case 0x0325: // Polyline
        return has(2) && has(2 + 4 * qsizetype(u16(d, p)));
    case 0x0538: { // PolyPolygon: polygon count, point counts, points
        if (!has(2)) return false;
        const qsizetype polys = u16(d, p);
        if (!has(2 + 2 * polys)) return false;
        qsizetype points = 0;
        for (qsizetype i = 0; i < polys; ++i)
            points += u16(d, p + 2 + 2 * i);
        return has(2 + 2 * polys + 4 * points);
    }
    case 0x0521: // TextOut: length, string (padded to words), y, x
        return has(2) && has(2 + (qsizetype(u16(d, p)) + 1) / 2 * 2 + 4);
    case 0x0A32: { // ExtTextOut: y, x, length, options, [rectangle], string, [advances]
        if (!has(8)) return false;
        const qsizetype rect = (u16(d, p + 6) & 0x0006) ? 8 : 0;
        return has(8 + rect + u16(d, p + 4));
    }
    case 0x0626: // Escape: function, byte count, bytes
        return has(4) && has(4 + qsizetype(u16(d, p + 2)));
    case 0x00F7: // CreatePalette
    case 0x0037: // SetPalEntries
    case 0x0436: // AnimatePalette: start, count, entries
        return has(4) && has(4 + 4 * qsizetype(u16(d, p + 2)));
    case 0x06FF: { // CreateRegion: a 20-byte header, then scans of (count, top, bottom, count x 2 bytes, count)
        if (!has(20)) return false;
        qsizetype at = p + 20;
        for (int scan = 0; scan < u16(d, p + 10); ++scan) {
            if (at + 6 > end) return false;
            at += 6 + 2 * qsizetype(u16(d, at)) + 2;
            if (at > end) return false;
        }
        return true;
    }
    case 0x0F43:
        return dibFits(d, p + 22, end); // StretchDIB
    case 0x0B41:
        return bitmapLess || dibFits(d, p + 20, end); // DIBStretchBlt
    case 0x0940:
        return bitmapLess || dibFits(d, p + 16, end); // DIBBitBlt
    case 0x0142:
        return dibFits(d, p + 4, end); // DIBCreatePatternBrush
    case 0x0D33:
        return dibFits(d, p + 18, end); // SetDIBitsToDevice
    case 0x0922: // BitBlt and StretchBlt carry an old device-dependent bitmap when they have one
    case 0x0B23:
        return bitmapLess;
    default:
        return false; // CreatePatternBrush (old bitmaps) and numbers the format does not define
    }
}

// Walks the records: each one inside the file, at least three words, sound in itself, the end
// record reached.
bool recordsSound(const QByteArray& data, qsizetype start)
{
    if (start + kHeaderSize > data.size()) return false;
    const uint16_t type = u16(data, start), headerWords = u16(data, start + 2);
    if ((type != 1 && type != 2) || headerWords != 9) return false;
    Objects objects;
    objects.table.assign(u16(data, start + 10), Slot::Free);
    qsizetype at = start + kHeaderSize;
    while (at + 6 <= data.size()) {
        const uint32_t words = u32(data, at);
        const uint16_t function = u16(data, at + 4);
        if (words < 3 || qint64(words) * 2 > data.size() - at) return false;
        if (function == 0) return true;
        const qsizetype end = at + qsizetype(words) * 2;
        if (!recordSound(data, function, at + 6, end, objects)) return false;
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
