// Windows metafiles: the records are checked first (every record inside the file and its own
// counts inside the record, object indexes inside the object table, embedded bitmaps within the
// decoding limits, the end record present), then each one is translated into its enhanced
// metafile counterpart and drawn by the enhanced metafile player over QPainter, so both kinds of
// metafile share one drawing of pens, brushes, fonts, text, clipping and bitmaps.
#include "metafile_p.h"

#include "decode_p.h"
#include "emf_records_p.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <initializer_list>
#include <optional>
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

// The sizes of a bitmap inside a record: its header with palette, and its rows.
struct DibParts {
    uint32_t info = 0;
    uint32_t bits = 0;
};

// A bitmap inside a record, checked before it is drawn: an uncompressed DIB with a plain header,
// sides within the decoding limits, its palette and rows inside the record, and every palette
// index naming an entry.
std::optional<DibParts> dibParts(const QByteArray& data, qsizetype at, qsizetype end)
{
    if (at + 40 > end) return std::nullopt;
    const uint32_t headerSize = u32(data, at);
    const int32_t w = int32_t(u32(data, at + 4)), rawH = int32_t(u32(data, at + 8));
    const uint32_t planes = u16(data, at + 12), bpp = u16(data, at + 14), compression = u32(data, at + 16);
    const uint32_t used = u32(data, at + 32);
    const int64_t h = rawH < 0 ? -int64_t(rawH) : rawH;
    if (headerSize != 40 || planes != 1 || compression != 0 || !imagelimits::decodedSizeAllowed(w, h))
        return std::nullopt;
    if (bpp != 1 && bpp != 4 && bpp != 8 && bpp != 16 && bpp != 24 && bpp != 32) return std::nullopt;
    const uint32_t entries = bpp <= 8 ? (used == 0 ? 1u << bpp : used) : used;
    if ((bpp <= 8 && entries > (1u << bpp)) || entries > 256) return std::nullopt;
    const int64_t stride = ((int64_t(w) * bpp + 31) / 32) * 4;
    const qsizetype bits = at + 40 + qsizetype(entries) * 4;
    if (bits + stride * h > end) return std::nullopt;
    const DibParts parts {40 + entries * 4, uint32_t(stride * h)};
    if (bpp > 8 || entries == (1u << bpp)) return parts;
    for (int64_t y = 0; y < h; ++y) {
        const auto* row = reinterpret_cast<const uchar*>(data.constData() + bits + stride * y);
        for (int x = 0; x < w; ++x) {
            const int perByte = 8 / int(bpp);
            const uint32_t index = (row[x / perByte] >> (8 - int(bpp) * (x % perByte + 1))) & ((1u << bpp) - 1);
            if (index >= entries) return std::nullopt;
        }
    }
    return parts;
}

bool dibFits(const QByteArray& data, qsizetype at, qsizetype end)
{
    return dibParts(data, at, end).has_value();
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
// An index past the table, to an object of another kind, or a selection whose entry was deleted
// and then taken by an object of another kind marks the file as damaged. `made` is the entry the
// last record that creates an object took.
struct Objects {
    static constexpr int kPen = 0, kBrush = 1, kFont = 2, kPalette = 3;
    static constexpr size_t kMaxSaved = 4096;
    std::vector<Slot> table;
    std::array<int, 4> selected {-1, -1, -1, -1};
    std::vector<std::array<int, 4>> saved;
    int made = -1;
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
// the high byte of a function number is its parameter count in most records, so a damaged one
// says the parameters are something they are not.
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
        o.made = int(free - table.begin());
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

int16_t i16(const QByteArray& b, qsizetype at)
{
    return int16_t(u16(b, at));
}

// One enhanced record being written: type, size (set when finished), parameters.
class EmfWriter {
public:
    void begin(uint32_t type)
    {
        m_bytes.resize(0); // keeps the room the records so far needed
        put(type);
        put(0);
    }
    void put(uint32_t v)
    {
        for (int i = 0; i < 4; ++i)
            m_bytes.append(char((v >> (8 * i)) & 0xFF));
    }
    void put(int32_t v) { put(uint32_t(v)); }
    void put16(uint16_t v)
    {
        m_bytes.append(char(v & 0xFF));
        m_bytes.append(char(v >> 8));
    }
    void zeros(qsizetype n) { m_bytes.append(n, '\0'); }
    void bytes(const QByteArray& from, qsizetype at, qsizetype n) { m_bytes.append(from.constData() + at, n); }
    qsizetype size() const { return m_bytes.size(); }
    const QByteArray& finish()
    {
        zeros((4 - m_bytes.size() % 4) % 4);
        const auto size = uint32_t(m_bytes.size());
        for (int i = 0; i < 4; ++i)
            m_bytes[4 + i] = char((size >> (8 * i)) & 0xFF);
        return m_bytes;
    }

private:
    QByteArray m_bytes;
};

// A blit record's fields, read from the layout its function (and whether it carries a bitmap)
// gives, each read only when inside the record; `dib` is where its bitmap starts, -1 without one.
struct Blit {
    uint32_t rop = 0;
    int16_t xSrc = 0, ySrc = 0, wSrc = 0, hSrc = 0;
    int16_t x = 0, y = 0, w = 0, h = 0;
    uint16_t usage = 0;
    qsizetype dib = -1;
};

std::optional<Blit> readBlit(const QByteArray& d, uint16_t function, qsizetype p, qsizetype end)
{
    const bool bitmapLess = qsizetype(function >> 8) + 3 == (end - p + 6) / 2;
    // Word k of the parameters; the raster operation takes the first two.
    const auto w = [&](int k) { return p + 2 * k + 2 <= end ? i16(d, p + 2 * k) : int16_t(0); };
    Blit b;
    b.rop = end - p >= 4 ? u32(d, p) : 0;
    switch (function) {
    case 0x061D: // PatBlt: height, width, y, x
        b.h = w(2), b.w = w(3), b.y = w(4), b.x = w(5);
        return b;
    case 0x0922: // BitBlt and DIBBitBlt: y, x source, [reserved], height, width, y, x
    case 0x0940: {
        const int k = bitmapLess ? 1 : 0;
        b.ySrc = w(2), b.xSrc = w(3), b.h = w(4 + k), b.w = w(5 + k), b.y = w(6 + k), b.x = w(7 + k);
        b.hSrc = b.h, b.wSrc = b.w;
        if (!bitmapLess) b.dib = p + 16;
        return b;
    }
    case 0x0B23: // StretchBlt and DIBStretchBlt: source height, width, y, x, [reserved], height, width, y, x
    case 0x0B41: {
        const int k = bitmapLess ? 1 : 0;
        b.hSrc = w(2), b.wSrc = w(3), b.ySrc = w(4), b.xSrc = w(5);
        b.h = w(6 + k), b.w = w(7 + k), b.y = w(8 + k), b.x = w(9 + k);
        if (!bitmapLess) b.dib = p + 20;
        return b;
    }
    case 0x0F43: // StretchDIB: colour use, source height, width, y, x, height, width, y, x
        b.usage = uint16_t(w(2));
        b.hSrc = w(3), b.wSrc = w(4), b.ySrc = w(5), b.xSrc = w(6);
        b.h = w(7), b.w = w(8), b.y = w(9), b.x = w(10);
        b.dib = p + 22;
        return b;
    case 0x0D33: // SetDIBitsToDevice: colour use, scans, first scan, source y, x, height, width, y, x
        b.rop = 0x00CC0020; // SRCCOPY
        b.usage = uint16_t(w(0));
        b.ySrc = w(3), b.xSrc = w(4), b.h = w(5), b.w = w(6), b.y = w(7), b.x = w(8);
        b.hSrc = b.h, b.wSrc = b.w;
        b.dib = p + 18;
        return b;
    default:
        return std::nullopt;
    }
}

// Every point a file without a placeable header draws at, in its logical units: such a file
// states no size, so the picture is the extent of its drawing. Reads stay inside each record and
// the file; an empty extent when nothing is drawn.
class Extent {
public:
    void add(int x, int y)
    {
        m_x0 = std::min(m_x0, x), m_y0 = std::min(m_y0, y);
        m_x1 = std::max(m_x1, x), m_y1 = std::max(m_y1, y);
    }
    bool empty() const { return m_x0 > m_x1; }
    int left() const { return m_x0; }
    int top() const { return m_y0; }
    int width() const { return m_x1 - m_x0; }
    int height() const { return m_y1 - m_y0; }

private:
    int m_x0 = INT32_MAX, m_y0 = INT32_MAX, m_x1 = INT32_MIN, m_y1 = INT32_MIN;
};

Extent drawingExtent(const QByteArray& d, qsizetype start)
{
    Extent e;
    qsizetype at = start + kHeaderSize;
    while (at + 6 <= d.size()) {
        const uint32_t words = u32(d, at);
        const uint16_t function = u16(d, at + 4);
        if (words < 3 || qint64(words) * 2 > d.size() - at || function == 0) break;
        const qsizetype p = at + 6, end = at + qsizetype(words) * 2;
        at = end;
        // A point whose y is at word k and x at word k + 1 (the order of most records), or a
        // run of x, y pairs.
        const auto yx = [&](qsizetype k) {
            if (p + 2 * k + 4 <= end) e.add(i16(d, p + 2 * k + 2), i16(d, p + 2 * k));
        };
        const auto pairs = [&](qsizetype from, qsizetype count) {
            for (qsizetype i = 0; i < count && from + 4 * i + 4 <= end; ++i)
                e.add(i16(d, from + 4 * i), i16(d, from + 4 * i + 2));
        };
        switch (function) {
        case 0x0324: // Polygon
        case 0x0325: // Polyline
            if (p + 2 <= end) pairs(p + 2, u16(d, p));
            break;
        case 0x0538: { // PolyPolygon
            if (p + 2 > end) break;
            const qsizetype polys = u16(d, p);
            qsizetype points = 0;
            for (qsizetype i = 0; i < polys && p + 4 + 2 * i <= end; ++i)
                points += u16(d, p + 2 + 2 * i);
            pairs(p + 2 + 2 * polys, points);
            break;
        }
        case 0x041B: // Rectangle, Ellipse: bottom, right, top, left
        case 0x0418:
            yx(0), yx(2);
            break;
        case 0x061C: // RoundRect: corner height and width first
            yx(2), yx(4);
            break;
        case 0x0817: // Arc, Pie, Chord: end and start points first
        case 0x081A:
        case 0x0830:
            yx(4), yx(6);
            break;
        case 0x0213: // LineTo, MoveTo
        case 0x0214:
        case 0x0A32: // ExtTextOut: y, x first
            yx(0);
            break;
        case 0x041F: // SetPixel: colour, y, x
            yx(2);
            break;
        case 0x0521: // TextOut: length, string, y, x
            if (p + 2 <= end) yx(1 + (qsizetype(u16(d, p)) + 1) / 2);
            break;
        default:
            if (const std::optional<Blit> b = readBlit(d, function, p, end)) {
                e.add(b->x, b->y);
                e.add(b->x + b->w, b->y + b->h);
            }
            break;
        }
    }
    return e;
}

// Turns each checked record into its enhanced counterpart and plays it. The picture's mapping is
// the window the file sets (placeable files) or the drawing's extent (other files) laid onto the
// whole canvas, so records that move the viewport or pick a fixed mapping are not followed:
// a metafile describes its drawing in its window, and the box around it is the placeable header's.
class Translator {
public:
    Translator(const QByteArray& data, EmfRecordPlayer& player, bool followWindow)
        : m_d(data)
        , m_player(player)
        , m_followWindow(followWindow)
    {
    }

    // The mapping before any record: the window (left, top, width, height) onto the canvas.
    bool start(QRect window, QSize canvas)
    {
        m_winOrg = window.topLeft();
        return send(emr::kSetMapMode, {8}) && send(emr::kSetWindowOrgEx, {window.left(), window.top()})
            && send(emr::kSetWindowExtEx, {std::max(window.width(), 1), std::max(window.height(), 1)})
            && send(emr::kSetViewportOrgEx, {0, 0}) && send(emr::kSetViewportExtEx, {canvas.width(), canvas.height()});
    }

    // One record, already found sound; `made` is the object entry it created, if it creates one.
    bool record(uint16_t function, qsizetype p, qsizetype end, int made);

private:
    int16_t w(int k) const { return m_p + 2 * k + 2 <= m_end ? i16(m_d, m_p + 2 * k) : int16_t(0); }
    uint16_t uw(int k) const { return uint16_t(w(k)); }
    uint32_t dw(int k) const { return uint32_t(uw(k)) | (uint32_t(uw(k + 1)) << 16); }

    bool send(uint32_t type, std::initializer_list<int32_t> values)
    {
        m_out.begin(type);
        for (int32_t v : values)
            m_out.put(v);
        return m_player.play(m_out.finish());
    }
    // Rectangle records: bottom, right, top, left at word k.
    bool rect(uint32_t type, int k) { return send(type, {w(k + 3), w(k + 2), w(k + 1), w(k)}); }
    bool poly(uint32_t type);
    bool polyPolygon();
    bool text(bool extended);
    bool font(int made);
    bool blit(uint16_t function);
    bool patternBrush(int made);
    bool setWindowOrg(QPoint org)
    {
        m_winOrg = org;
        return send(emr::kSetWindowOrgEx, {org.x(), org.y()});
    }

    const QByteArray& m_d;
    EmfRecordPlayer& m_player;
    bool m_followWindow;
    qsizetype m_p = 0, m_end = 0;
    EmfWriter m_out;
    // The window origin, kept with SaveDC and RestoreDC, for the records that move it.
    QPoint m_winOrg;
    std::vector<QPoint> m_savedOrgs;
};

bool Translator::poly(uint32_t type)
{
    const qsizetype count = uw(0);
    m_out.begin(type);
    m_out.zeros(16); // bounds, not read
    m_out.put(uint32_t(count));
    m_out.bytes(m_d, m_p + 2, 4 * count);
    return m_player.play(m_out.finish());
}

bool Translator::polyPolygon()
{
    const qsizetype polys = uw(0);
    qsizetype points = 0;
    for (int i = 0; i < polys; ++i)
        points += uw(1 + i);
    m_out.begin(emr::kPolyPolygon16);
    m_out.zeros(16);
    m_out.put(uint32_t(polys));
    m_out.put(uint32_t(points));
    for (int i = 0; i < polys; ++i)
        m_out.put(uint32_t(uw(1 + i)));
    m_out.bytes(m_d, m_p + 2 + 2 * polys, 4 * points);
    return m_player.play(m_out.finish());
}

// TextOut (length, string, y, x) and ExtTextOut (y, x, length, options, [rectangle], string,
// [advances]) as the 8-bit text record: the bytes are in the selected font's character set.
bool Translator::text(bool extended)
{
    const qsizetype count = uw(extended ? 2 : 0);
    const qsizetype padded = (count + 1) / 2 * 2;
    const uint32_t options = extended ? uw(3) : 0;
    const bool hasRect = options & 0x0006;
    const int stringWord = extended ? (hasRect ? 8 : 4) : 1;
    const qsizetype stringAt = m_p + 2 * stringWord;
    const int16_t x = extended ? w(1) : w(stringWord + int(padded / 2) + 1);
    const int16_t y = extended ? w(0) : w(stringWord + int(padded / 2));
    const qsizetype dxAt = stringAt + padded;
    const bool advances = extended && dxAt + 2 * count <= m_end;
    constexpr uint32_t kFixed = 76;
    const auto stringSpace = uint32_t((count + 3) / 4 * 4);
    m_out.begin(emr::kExtTextOutA);
    m_out.zeros(16); // bounds, not read
    m_out.put(1); // compatible graphics mode
    m_out.zeros(8); // no scale of its own
    m_out.put(int32_t(x));
    m_out.put(int32_t(y));
    m_out.put(uint32_t(count));
    m_out.put(kFixed);
    m_out.put(options);
    for (int k : {4, 5, 6, 7})
        m_out.put(int32_t(hasRect ? w(k) : 0)); // left, top, right, bottom
    m_out.put(advances ? kFixed + stringSpace : 0);
    m_out.bytes(m_d, stringAt, count);
    m_out.zeros(stringSpace - count);
    if (advances)
        for (qsizetype i = 0; i < count; ++i)
            m_out.put(int32_t(i16(m_d, dxAt + 2 * i)));
    return m_player.play(m_out.finish());
}

// CreateFontIndirect: height, width, escapement, orientation, weight, italic, underline, strike
// out, character set, precision, clipping, quality, pitch and family, face name (bytes).
bool Translator::font(int made)
{
    m_out.begin(emr::kExtCreateFontIndirectW);
    m_out.put(uint32_t(made + 1));
    for (int k = 0; k < 5; ++k)
        m_out.put(int32_t(w(k)));
    m_out.bytes(m_d, m_p + 10, 8); // italic ... pitch and family, the same bytes in both
    // The face name's bytes as Latin-1 letters, ended by a zero (31 letters at most).
    const qsizetype faceAt = m_p + 18;
    qsizetype letters = 0;
    while (letters < 31 && faceAt + letters < m_end && m_d[faceAt + letters] != '\0')
        ++letters;
    for (qsizetype i = 0; i < 32; ++i)
        m_out.put16(i < letters ? uchar(m_d[faceAt + i]) : 0);
    return m_player.play(m_out.finish());
}

bool Translator::patternBrush(int made)
{
    const std::optional<DibParts> parts = dibParts(m_d, m_p + 4, m_end);
    if (!parts) return false;
    constexpr uint32_t kFixed = 32;
    m_out.begin(emr::kCreateDibPatternBrushPt);
    m_out.put(uint32_t(made + 1));
    m_out.put(uint32_t(0)); // the colours are in the bitmap
    m_out.put(kFixed);
    m_out.put(parts->info);
    m_out.put(kFixed + parts->info);
    m_out.put(parts->bits);
    m_out.bytes(m_d, m_p + 4, qsizetype(parts->info) + parts->bits);
    return m_player.play(m_out.finish());
}

bool Translator::blit(uint16_t function)
{
    const std::optional<Blit> b = readBlit(m_d, function, m_p, m_end);
    if (!b) return true;
    if (b->dib < 0) {
        // Without a bitmap: the brush, or the colour the raster operation names, over the rectangle.
        m_out.begin(emr::kBitBlt);
        m_out.zeros(16);
        for (int32_t v : {int32_t(b->x), int32_t(b->y), int32_t(b->w), int32_t(b->h)})
            m_out.put(v);
        m_out.put(b->rop);
        m_out.zeros(100 - m_out.size());
        return m_player.play(m_out.finish());
    }
    const std::optional<DibParts> parts = dibParts(m_d, b->dib, m_end);
    if (!parts) return false;
    const bool toDevice = function == 0x0D33;
    const uint32_t fixed = toDevice ? 76 : 80;
    m_out.begin(toDevice ? emr::kSetDiBitsToDevice : emr::kStretchDiBits);
    m_out.zeros(16);
    for (int32_t v :
        {int32_t(b->x), int32_t(b->y), int32_t(b->xSrc), int32_t(b->ySrc), int32_t(b->wSrc), int32_t(b->hSrc)})
        m_out.put(v);
    m_out.put(fixed);
    m_out.put(parts->info);
    m_out.put(fixed + parts->info);
    m_out.put(parts->bits);
    m_out.put(uint32_t(b->usage));
    if (toDevice) {
        m_out.put(uint32_t(uw(2))); // first scan
        m_out.put(uint32_t(uw(1))); // scans
    } else {
        m_out.put(b->rop);
        m_out.put(int32_t(b->w));
        m_out.put(int32_t(b->h));
    }
    m_out.bytes(m_d, b->dib, qsizetype(parts->info) + parts->bits);
    return m_player.play(m_out.finish());
}

bool Translator::record(uint16_t function, qsizetype p, qsizetype end, int made)
{
    m_p = p;
    m_end = end;
    switch (function) {
    case 0x0103: // SetMapMode: isotropic keeps its meaning, every other mode maps the window
        return send(emr::kSetMapMode, {uw(0) == 7 ? 7 : 8});
    case 0x020B: // SetWindowOrg: y, x
        return !m_followWindow || setWindowOrg(QPoint(w(1), w(0)));
    case 0x020F: // OffsetWindowOrg: y, x
        return !m_followWindow || setWindowOrg(m_winOrg + QPoint(w(1), w(0)));
    case 0x020C: // SetWindowExt: y, x
        return !m_followWindow || send(emr::kSetWindowExtEx, {w(1), w(0)});
    case 0x0410: // ScaleWindowExt: y denominator, y numerator, x denominator, x numerator
        return !m_followWindow || send(emr::kScaleWindowExtEx, {w(3), w(2), w(1), w(0)});
    case 0x001E: // SaveDC (the player keeps as many states)
        if (m_savedOrgs.size() < 4096) m_savedOrgs.push_back(m_winOrg);
        return send(emr::kSaveDc, {});
    case 0x0127: { // RestoreDC: a negative count goes back that many, a positive one to that state
        const int n = w(0);
        const int64_t level = n < 0 ? int64_t(m_savedOrgs.size()) + n : int64_t(n) - 1;
        if (level >= 0 && level < int64_t(m_savedOrgs.size())) {
            m_winOrg = m_savedOrgs[size_t(level)];
            m_savedOrgs.resize(size_t(level));
        }
        return send(emr::kRestoreDc, {n});
    }
    case 0x0102:
        return send(emr::kSetBkMode, {uw(0)});
    case 0x0106:
        return send(emr::kSetPolyFillMode, {uw(0)});
    case 0x0107:
        return send(emr::kSetStretchBltMode, {uw(0)});
    case 0x012E:
        return send(emr::kSetTextAlign, {uw(0)});
    case 0x0201:
        return send(emr::kSetBkColor, {int32_t(dw(0))});
    case 0x0209:
        return send(emr::kSetTextColor, {int32_t(dw(0))});
    case 0x0213: // LineTo, MoveTo: y, x
        return send(emr::kLineTo, {w(1), w(0)});
    case 0x0214:
        return send(emr::kMoveToEx, {w(1), w(0)});
    case 0x0220: // OffsetClipRgn: y, x
        return send(emr::kOffsetClipRgn, {w(1), w(0)});
    case 0x041F: // SetPixel: colour, y, x
        return send(emr::kSetPixelV, {w(3), w(2), int32_t(dw(0))});
    case 0x02FA: // CreatePenIndirect: style, width (x, y), colour
        return send(emr::kCreatePen, {made + 1, uw(0), w(1), 0, int32_t(dw(3))});
    case 0x02FC: // CreateBrushIndirect: style, colour, hatch
        return send(emr::kCreateBrushIndirect, {made + 1, uw(0), int32_t(dw(1)), uw(3)});
    case 0x0142: // DIBCreatePatternBrush: style, colour use, bitmap
        return patternBrush(made);
    case 0x02FB:
        return font(made);
    case 0x012D: // SelectObject, DeleteObject: the player's entry 0 is reserved
        return send(emr::kSelectObject, {uw(0) + 1});
    case 0x01F0:
        return send(emr::kDeleteObject, {uw(0) + 1});
    case 0x0324:
        return poly(emr::kPolygon16);
    case 0x0325:
        return poly(emr::kPolyline16);
    case 0x0538:
        return polyPolygon();
    case 0x041B:
        return rect(emr::kRectangle, 0);
    case 0x0418:
        return rect(emr::kEllipse, 0);
    case 0x0415:
        return rect(emr::kExcludeClipRect, 0);
    case 0x0416:
        return rect(emr::kIntersectClipRect, 0);
    case 0x061C: // RoundRect: corner height, width, then the rectangle
        return send(emr::kRoundRect, {w(5), w(4), w(3), w(2), w(1), w(0)});
    case 0x0817: // Arc, Chord, Pie: end y, x, start y, x, then the rectangle
    case 0x0830:
    case 0x081A:
        return send(function == 0x0817 ? emr::kArc
                : function == 0x0830   ? emr::kChord
                                       : emr::kPie,
            {w(7), w(6), w(5), w(4), w(3), w(2), w(1), w(0)});
    case 0x0521:
        return text(false);
    case 0x0A32:
        return text(true);
    case 0x061D: // PatBlt
    case 0x0922: // BitBlt
    case 0x0940: // DIBBitBlt
    case 0x0B23: // StretchBlt
    case 0x0B41: // DIBStretchBlt
    case 0x0F43: // StretchDIB
    case 0x0D33: // SetDIBitsToDevice
        return blit(function);
    default:
        // Viewport records (the viewport is the canvas), palettes, regions, escapes and the
        // state the drawing does not depend on.
        return true;
    }
}

// The picture's size at 96 dpi and the window laid onto it: the placeable header's box at its
// units per inch, or the drawing's extent at 1440 units an inch for a file without one.
struct Frame {
    QRect window;
    QSize size;
    bool followWindow = false;
};

std::optional<Frame> frameOf(const QByteArray& data, bool placeable, qsizetype start)
{
    if (placeable) {
        const int left = i16(data, 6), top = i16(data, 8);
        const int boxW = i16(data, 10) - left, boxH = i16(data, 12) - top;
        const int inch = u16(data, 14);
        if (inch > 0 && boxW > 0 && boxH > 0)
            return Frame {QRect(left, top, boxW, boxH),
                QSize(int(std::lround(boxW * 96.0 / inch)), int(std::lround(boxH * 96.0 / inch))), true};
    }
    const Extent e = drawingExtent(data, start);
    if (e.empty()) return std::nullopt;
    return Frame {QRect(e.left(), e.top(), e.width(), e.height()),
        QSize(std::max(1, e.width() * 96 / 1440), std::max(1, e.height() * 96 / 1440)), false};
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
    const qsizetype start = placeable ? kPlaceableSize : 0;
    if (start + kHeaderSize > data.size()) return {};
    const uint16_t type = u16(data, start), headerWords = u16(data, start + 2);
    if ((type != 1 && type != 2) || headerWords != 9) return {};
    const std::optional<Frame> frame = frameOf(data, placeable, start);
    if (!frame || !imagelimits::decodedSizeAllowed(frame->size.width(), frame->size.height())) return {};

    QImage canvas(frame->size, QImage::Format_RGB32);
    if (canvas.isNull()) return {};
    canvas.fill(Qt::white);
    Objects objects;
    objects.table.assign(u16(data, start + 10), Slot::Free);
    {
        EmfRecordPlayer player(canvas, uint32_t(objects.table.size()) + 1);
        Translator translator(data, player, frame->followWindow);
        if (!translator.start(frame->window, frame->size)) return {};
        // Each record inside the file, at least three words, sound in itself, then drawn; the
        // end record reached. A damaged record anywhere gives no picture at all.
        qsizetype at = start + kHeaderSize;
        for (;;) {
            if (at + 6 > data.size()) return {};
            const uint32_t words = u32(data, at);
            const uint16_t function = u16(data, at + 4);
            if (words < 3 || qint64(words) * 2 > data.size() - at) return {};
            if (function == 0) break;
            const qsizetype end = at + qsizetype(words) * 2;
            objects.made = -1;
            if (!recordSound(data, function, at + 6, end, objects)) return {};
            if (!translator.record(function, at + 6, end, objects.made)) return {};
            at = end;
        }
    }
    return canvas;
}

} // namespace gdiplus::detail
