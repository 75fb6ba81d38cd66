// Enhanced metafile player: walks the GDI records of an EMF and draws them with QPainter, keeping
// the device context state (mapping, world transform, objects, clip, path) the way the records
// expect. Records it does not know are skipped; records whose counts or offsets do not fit inside
// them mark the file as damaged.
#include "emf_records_p.h"
#include "metafile_p.h"

#include "decode_p.h"

#include <QFont>
#include <QFontMetricsF>
#include <QList>
#include <QPainter>
#include <QPainterPath>
#include <QStringDecoder>
#include <QTransform>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <optional>
#include <variant>
#include <vector>

namespace gdiplus::detail {

namespace {

using namespace emr;

// Identifier that opens the data of a comment record carrying EMF+ records; scan compares it with
// the four bytes at offset 12 of each comment record.
constexpr uint32_t kEmfPlusId = 0x2B464D45; // "EMF+"
// An object index with this high bit set names a stock object by its low bits instead of a slot in
// m_objects; objectAt strips the bit and asks stockObject.
constexpr uint32_t kStockBit = 0x80000000u;
// Bound on the SaveDC stack: a save made while this many states are stored is not kept.
constexpr int kMaxSavedStates = 4096;

// Raster operations of the blit records that are drawn with their own meaning.
constexpr uint32_t kSrcCopy = 0x00CC0020, kSrcAnd = 0x008800C6, kSrcPaint = 0x00EE0086, kSrcInvert = 0x00660046;
// Operations that read no source bitmap: blit sends them to patBlt, which uses the brush or a
// fixed colour instead.
constexpr uint32_t kNotSrcCopy = 0x00330008, kPatCopy = 0x00F00021, kPatInvert = 0x005A0049;
// Operations that ignore both source and brush: patBlt fills with black or white, or inverts what
// is already on the canvas.
constexpr uint32_t kBlackness = 0x00000042, kWhiteness = 0x00FF0062, kDstInvert = 0x00550009;

// Thrown out of a record handler when the record's own counts or offsets run past it.
struct Damaged { };

// Bounds-checked little-endian reads inside one record.
class Rec {
public:
    // p must point at size readable bytes; every typed read is checked against size, the record's
    // own length, not the whole file.
    Rec(const uchar* p, uint32_t size)
        : m_p(p)
        , m_size(size)
    {
    }
    uint32_t size() const { return m_size; }
    // The sum is taken in 64 bits, so it cannot wrap for 32-bit inputs: at 0xFFFFFFFC with len 8
    // gives 0x100000004, larger than any record size.
    bool has(uint64_t at, uint64_t len) const { return at + len <= m_size; }
    // Throws rather than returning, so handlers read fields without testing each result; the throw
    // unwinds to play, playOne, singleRaster or playEmf, which report the record as damaged.
    void need(uint64_t at, uint64_t len) const
    {
        if (!has(at, len)) throw Damaged {};
    }
    // Little-endian: the byte at `at` is the least significant.
    uint32_t u32(uint32_t at) const
    {
        need(at, 4);
        return uint32_t(m_p[at]) | (uint32_t(m_p[at + 1]) << 8) | (uint32_t(m_p[at + 2]) << 16)
            | (uint32_t(m_p[at + 3]) << 24);
    }
    // Same four bytes read as a two's-complement signed value.
    int32_t i32(uint32_t at) const { return int32_t(u32(at)); }
    uint16_t u16(uint32_t at) const
    {
        need(at, 2);
        // The uchar operands are promoted to int before the shift, so the high byte is not lost.
        return uint16_t(m_p[at] | (m_p[at + 1] << 8));
    }
    int16_t i16(uint32_t at) const { return int16_t(u16(at)); }
    uchar u8(uint32_t at) const
    {
        need(at, 1);
        return m_p[at];
    }
    // The four bytes are read as an integer and their bits copied into a float, which is how the
    // IEEE single fields of transform records are stored; memcpy keeps this within the aliasing
    // rules.
    float f32(uint32_t at) const
    {
        const uint32_t v = u32(at);
        float f;
        std::memcpy(&f, &v, 4);
        return f;
    }
    // Unchecked pointer into the record; each caller calls need over the whole range before
    // reading through it.
    const uchar* at(uint32_t offset) const { return m_p + offset; }
    // A 32-bit signed x followed by a 32-bit signed y.
    QPointF pointl(uint32_t at) const { return QPointF(i32(at), i32(at + 4)); }
    // A 16-bit signed x followed by a 16-bit signed y, as used by the records with 16-bit
    // coordinates.
    QPointF points(uint32_t at) const { return QPointF(i16(at), i16(at + 2)); }
    // Reads left, top, right, bottom; the QRectF spans those corners, so an inverted rectangle has
    // a negative width or height until normalized.
    QRectF rectl(uint32_t at) const
    {
        const double l = i32(at), t = i32(at + 4), r = i32(at + 8), b = i32(at + 12);
        return QRectF(QPointF(l, t), QPointF(r, b));
    }

private:
    const uchar* m_p;
    uint32_t m_size;
};

// COLORREF layout: red in the low byte, then green, then blue; the high byte is ignored. For
// example 0x00FF8000 gives red 0, green 0x80, blue 0xFF.
QColor colorRef(uint32_t c)
{
    return QColor(int(c & 0xFF), int((c >> 8) & 0xFF), int((c >> 16) & 0xFF));
}

// A pen as the records describe it; qpen turns it into a QPen only when drawing, because its width
// in pixels depends on the transforms current at that moment.
struct PenObj {
    // True for the null line style and for an extended pen with a null brush: strokeOut then draws
    // nothing.
    bool null = false;
    QColor color = Qt::black;
    double width = 0; // logical units; 0 = one device pixel
    // True for stock pens and for extended pens whose type bits are zero; pens from CreatePen are
    // created with false.
    bool cosmetic = true;
    Qt::PenStyle style = Qt::SolidLine;
    Qt::PenCapStyle cap = Qt::RoundCap;
    Qt::PenJoinStyle join = Qt::RoundJoin;
    // A user style's dash and gap lengths: logical units for a geometric pen, pixels for a
    // cosmetic one. Empty: the line style alone.
    std::vector<double> dashes;
};

// Brush as selected into the context; null means areas are not filled at all, which differs from a
// white fill.
struct BrushObj {
    bool null = false;
    // Default is a solid white brush until a brush record is selected.
    QBrush brush = QBrush(Qt::white);
};

// The font fields drawTextRun needs, from an EXTCREATEFONTINDIRECTW record or a stock font.
struct FontObj {
    // Empty face: drawTextRun uses DejaVu Sans.
    QString face;
    double height = 0; // logical; negative = character height, positive = cell height
    // Weight 0 is read as 400 by drawTextRun, and any value is clamped to 100..900.
    int weight = 400;
    int escapement = 0; // tenths of a degree, counterclockwise
    bool italic = false;
    bool underline = false;
    bool strikeout = false;
    uint8_t charset = 1; // DEFAULT_CHARSET: the text of 8-bit records is read as Windows-1252
};

using Object = std::variant<std::monostate, PenObj, BrushObj, FontObj>;

// Everything SaveDC copies and RestoreDC puts back. Selected objects are held as values, so
// deleting or replacing the object in its slot later does not change the selected or saved copy.
struct DcState {
    // Map mode 1 and any value pageTransform does not list: one logical unit is one device pixel.
    int mapMode = 1;
    QPointF winOrg, vpOrg;
    // Extents start at 1 by 1 so the scaled map modes divide by something non-zero until the
    // records set them.
    QSizeF winExt {1, 1}, vpExt {1, 1};
    // Applied first in full(): world, then page, then device to output.
    QTransform world;
    PenObj pen;
    BrushObj brush;
    FontObj font;
    QColor textColor = Qt::black;
    // Drawn behind hatch brushes and text when bkOpaque is set, and inside text boxes with the
    // opaque option.
    QColor bkColor = Qt::white;
    // SetBkMode with 2 makes it true; any other value makes it false.
    bool bkOpaque = true;
    // Alternate by default; SetPolyFillMode with 2 selects winding.
    Qt::FillRule fillRule = Qt::OddEvenFill;
    // Bits as tested in drawTextRun: 1 update current position, the 6 bits horizontal alignment,
    // the 24 bits vertical alignment.
    uint32_t textAlign = 0;
    // Arc direction; false draws arcs counterclockwise.
    bool clockwise = false;
    // Kept within 1..100 by the miter-limit record.
    double miterLimit = 10;
    // Set by a stretch mode record value of 4; any other value clears it.
    bool halftone = false; // stretched bitmaps are smoothed only in halftone mode
    QPointF current; // logical
    // Unset means no clip. When set, a path in output pixels, so later changes to the transforms
    // do not move it.
    std::optional<QPainterPath> clip; // output pixels
};

// The line style in the low bits of a pen's style (inside-frame and alternate draw solid, and so
// does a user style until its dash entries are given).
Qt::PenStyle penStyle(uint32_t style)
{
    // Nine entries for indexes 0..8; index 5 is the null style. The index is clamped to 8, so any
    // larger value draws solid.
    static constexpr Qt::PenStyle kStyles[] = {Qt::SolidLine, Qt::DashLine, Qt::DotLine, Qt::DashDotLine,
        Qt::DashDotDotLine, Qt::NoPen, Qt::SolidLine, Qt::SolidLine, Qt::SolidLine};
    // For example a style of 0x2003 keeps 3 and gives Qt::DashDotLine.
    return kStyles[std::min<uint32_t>(style & 0xF, 8)];
}

// Low style value that means the dash entries come from the pen record.
constexpr uint32_t kUserStyle = 7;
// GDI makes no pen of a longer user style.
constexpr uint32_t kMaxStyleEntries = 16;

// A pen from the fields of a LOGPEN (CreatePen) or LOGPENEX (ExtCreatePen): the style word holds
// the line style (low bits), the end cap (PS_ENDCAP_ROUND 0x000, SQUARE 0x100, FLAT 0x200) and
// the join (PS_JOIN_ROUND 0x0000, BEVEL 0x1000, MITER 0x2000); `width` is in logical units for a
// geometric pen; `dashes` are a user style's entries. Whether the cap and join show is decided
// when the pen draws (Player::qpen): a line one pixel wide has neither.
PenObj makePen(uint32_t style, double width, QColor colour, bool cosmetic, std::vector<double> dashes = {})
{
    // Starts from PenObj's defaults, then overwrites every field the style word and arguments
    // give.
    PenObj p;
    p.width = width;
    p.color = colour;
    p.cosmetic = cosmetic;
    // Line style 5 draws nothing, whatever the width or colour.
    p.null = (style & 0xF) == 5;
    p.style = penStyle(style);
    // Example: style 0x1201 gives line style 1 (dashed), cap 0x200 (flat) and join 0x1000 (bevel).
    const uint32_t cap = style & 0xF00, join = style & 0xF000;
    p.cap = cap == 0x100 ? Qt::SquareCap : cap == 0x200 ? Qt::FlatCap : Qt::RoundCap;
    p.join = join == 0x1000 ? Qt::BevelJoin : join == 0x2000 ? Qt::MiterJoin : Qt::RoundJoin;
    // Dash entries are kept only for the user style; with any other style they are dropped.
    if ((style & 0xF) == kUserStyle) p.dashes = std::move(dashes);
    return p;
}

// Takes the stock index with the stock bit already removed. Indexes not listed, among them 9 and
// 15, give nullopt, so selecting them leaves the context unchanged.
std::optional<Object> stockObject(uint32_t index)
{
    switch (index) {
    case 0:
        return Object(BrushObj {false, QBrush(Qt::white)});
    case 1:
        return Object(BrushObj {false, QBrush(QColor(192, 192, 192))});
    case 2:
        return Object(BrushObj {false, QBrush(QColor(128, 128, 128))});
    case 3:
        return Object(BrushObj {false, QBrush(QColor(64, 64, 64))});
    case 4:
        return Object(BrushObj {false, QBrush(Qt::black)});
    case 5:
        // The null brush: shapes are outlined but not filled.
        return Object(BrushObj {true, QBrush()});
    case 6:
        return Object(makePen(0, 0, Qt::white, true));
    case 7:
        return Object(makePen(0, 0, Qt::black, true));
    case 8:
        // Line style 5: the null pen.
        return Object(makePen(5, 0, Qt::black, true));
    case 10: {
        // Charset 255 makes textFromCharset read the 8-bit text as IBM437.
        FontObj oem; // the OEM fixed font reads 8-bit text in the OEM code page
        oem.charset = 255;
        return Object(oem);
    }
    case 11:
    case 12:
    case 13:
    case 14:
    case 16:
    case 17:
        // These stock fonts share the default FontObj, so they draw with the default face and
        // height.
        return Object(FontObj {});
    case 18:
        return Object(BrushObj {false, QBrush(Qt::white)}); // DC brush, white by default
    case 19:
        return Object(makePen(0, 0, Qt::black, true)); // DC pen, black by default
    default:
        return std::nullopt;
    }
}

// Rejects matrices with NaN or infinite entries and singular ones; a world-transform record whose
// result fails this leaves the previous transform in place.
bool finiteTransform(const QTransform& t)
{
    for (double v : {t.m11(), t.m12(), t.m21(), t.m22(), t.dx(), t.dy()})
        if (!std::isfinite(v)) return false;
    return t.isInvertible();
}

// Average linear scale of a transform (output pixels per unit).
double scaleOf(const QTransform& t)
{
    // Square root of the absolute determinant, the geometric mean of the two axis scales: a scale
    // of 2 by 8 gives 4, and a rotation leaves it unchanged.
    return std::sqrt(std::abs(t.m11() * t.m22() - t.m12() * t.m21()));
}

// Text options of a string.
constexpr uint32_t kOpaque = 0x2, kClipped = 0x4, kGlyphIndex = 0x10, kPdy = 0x2000;
// Size of one EMRTEXT entry: readEmrText reads fields from at through at + 40, and PolyTextOut
// records place their entries this far apart.
constexpr uint32_t kEmrTextSize = 40;

// One string of a text record: where it goes, its characters, how it is drawn and spaced.
struct TextRun {
    // The point the alignment bits position the string against, unless the update-current-position
    // bit is set.
    QPointF reference; // logical
    QString text; // empty: nothing to draw (no characters, or glyph indexes)
    uint32_t options = 0;
    // Used only when the options ask for an opaque fill or clipping.
    QRectF box; // logical: the opaque and clip rectangle
    // Logical units to the next UTF-16 unit's origin (0 after the first of a pair); empty: the font's own.
    std::vector<double> advances;
};

// Draws records onto the canvas with one QPainter. Context state lives in m_s, saved states in
// m_saved, created objects in m_objects by handle index, and a path bracket in m_path. Coordinates
// pass through full() into output pixels before painting; the painter's own transform is reset to
// identity after each draw.
class Player {
public:
    // handles sizes the object table; slot 0 exists but createObject never fills it.
    Player(const QByteArray& data, QImage& canvas, const QTransform& deviceToOutput, double dpmmX, double dpmmY,
        uint32_t handles)
        : m_data(data)
        , m_canvas(canvas)
        , m_devOut(deviceToOutput)
        , m_dpmmX(dpmmX)
        , m_dpmmY(dpmmY)
        , m_objects(handles)
        , m_painter(&canvas)
    {
        // Antialiasing is on for every shape and text the player draws.
        m_painter.setRenderHint(QPainter::Antialiasing);
        m_painter.setRenderHint(QPainter::TextAntialiasing);
        // Upper bound on pen widths and font sizes in output pixels: an 800 by 600 canvas gives 4
        // × 1400 = 5600.
        m_maxSide = 4.0 * (canvas.width() + canvas.height());
    }

    // Plays every record up to the end-of-file record; false when the file is damaged.
    bool play();
    // Plays one record handed in on its own; false when its counts or offsets run past it.
    bool playOne(const uchar* p, uint32_t size);

private:
    // Dispatches one record by type; handlers read through r and may throw Damaged.
    void record(uint32_t type, const Rec& r);

    // Logical to reference-device mapping from the map mode, window and viewport of m_s.
    QTransform pageTransform() const;
    // Qt composes left to right, so a point goes through the world transform, then the page
    // transform, then device to output.
    QTransform full() const { return m_s.world * pageTransform() * m_devOut; }

    // Built from m_s.pen against the current transforms.
    QPen qpen() const;
    // Pushes m_s.clip to the painter only when it changed since the last push.
    void applyClip();
    // Adds to the open path bracket, or fills (when closed) and strokes right away.
    void emitShape(const QPainterPath& logical, bool closed);
    // Both take paths already in output pixels.
    void fillOut(const QPainterPath& out, const QBrush& brush);
    void strokeOut(const QPainterPath& out);

    // small selects 16-bit coordinates; otherwise 32-bit.
    void polyRecord(uint32_t type, const Rec& r, bool small);
    void polyPolyRecord(uint32_t type, const Rec& r, bool small);
    void polyDraw(const Rec& r, bool small);
    void arcRecord(uint32_t type, const Rec& r);
    // Text: one string of a text record read (its bytes in the selected font's character set when
    // not `wide`), then drawn with the context's font, colours, alignment and clip.
    TextRun readEmrText(const Rec& r, uint32_t at, bool wide) const;
    void drawTextRun(const TextRun& run);
    void blit(uint32_t type, const Rec& r);
    void clipRegion(const Rec& r);
    // mode follows the region combine values: 1 and, 2 or, 3 xor, 4 difference, 5 copy.
    void combineClip(const QPainterPath& region, uint32_t mode);
    // The region at `at`, `size` bytes long, mapped from device units to output pixels.
    QPainterPath regionPath(const Rec& r, uint32_t at, uint32_t size) const;
    QImage readDib(
        const Rec& r, uint32_t offBmi, uint32_t cbBmi, uint32_t offBits, uint32_t cbBits, bool keepAlpha) const;
    // source is in image pixels and dest in logical units; rop picks the composition mode.
    void drawImage(const QImage& image, QRectF source, const QRectF& dest, uint32_t rop, double opacity = 1.0);
    // Fills dest (logical) according to rop without a source bitmap.
    void patBlt(const QRectF& dest, uint32_t rop);
    // Stores object in slot index; index 0 and indexes past the table are ignored.
    void createObject(uint32_t index, Object object);

    // Path bracket: figures collected in output pixels.
    void pathMoveTo(const QPointF& logical);
    // Outside a path bracket this strokes a line from the current position; inside it extends the
    // figure.
    void pathLineTo(const QPointF& logical);
    // Starts a subpath at the current position if no figure is open.
    void ensureFigure();
    // Adds a logical path that starts at the current position to the figure being built.
    void continueFigure(const QPainterPath& logical);
    // Stock object for a stock index, slot contents for a table index, nullopt otherwise.
    std::optional<Object> objectAt(uint32_t index) const;

    // Held by reference: the array must outlive the player. Impl keeps an empty one for
    // record-by-record use.
    const QByteArray& m_data;
    QImage& m_canvas;
    // Reference-device pixels to output pixels.
    QTransform m_devOut;
    // Reference-device pixels per millimetre, used by the metric map modes.
    double m_dpmmX, m_dpmmY;
    std::vector<Object> m_objects;
    // Painter open on the canvas for the player's whole lifetime.
    QPainter m_painter;
    double m_maxSide;

    DcState m_s;
    // Saved contexts, oldest first.
    std::vector<DcState> m_saved;
    // Between BeginPath and EndPath or AbortPath: shapes go into m_path and nothing is painted.
    bool m_inPath = false;
    // Whether m_path has a subpath that line and curve records can continue.
    bool m_figureOpen = false;
    // The path bracket's figures, already in output pixels.
    QPainterPath m_path;
    // Starts true so the first draw sets the painter's clipping state.
    bool m_clipDirty = true;
};

QTransform Player::pageTransform() const
{
    // Scales stay 1 for text mode and unknown modes.
    double sx = 1, sy = 1;
    switch (m_s.mapMode) {
    case 2:
        // Metric and English modes grow upward, hence the negated y. At 96 dpi (about 3.78 pixels
        // per mm), a 0.1 mm unit is about 0.378 pixels.
        sx = 0.1 * m_dpmmX, sy = -0.1 * m_dpmmY;
        break; // 0.1 mm
    case 3:
        sx = 0.01 * m_dpmmX, sy = -0.01 * m_dpmmY;
        break; // 0.01 mm
    case 4:
        // 0.01 inch is 0.254 mm.
        sx = 0.254 * m_dpmmX, sy = -0.254 * m_dpmmY;
        break; // 0.01 inch
    case 5:
        sx = 0.0254 * m_dpmmX, sy = -0.0254 * m_dpmmY;
        break; // 0.001 inch
    case 6:
        // A twip is 1/1440 inch, 25.4/1440 mm.
        sx = 25.4 / 1440 * m_dpmmX, sy = -25.4 / 1440 * m_dpmmY;
        break; // twips
    case 7:
    case 8: {
        // A zero window extent counts as 1, so the ratio stays finite.
        const double wx = m_s.winExt.width() != 0 ? m_s.winExt.width() : 1;
        const double wy = m_s.winExt.height() != 0 ? m_s.winExt.height() : 1;
        sx = m_s.vpExt.width() / wx;
        sy = m_s.vpExt.height() / wy;
        // Example: viewport 200 by -100 over window 100 by 100 gives sx 2, sy -1; isotropic makes
        // both magnitude 1, so sx 1, sy -1.
        if (m_s.mapMode == 7) {
            // Isotropic: the smaller magnitude wins on both axes, each keeping its sign.
            const double m = std::min(std::abs(sx), std::abs(sy));
            sx = std::copysign(m, sx);
            sy = std::copysign(m, sy);
        }
        // A zero viewport extent would collapse the drawing; a scale of 1 is used instead.
        if (sx == 0) sx = 1;
        if (sy == 0) sy = 1;
        break;
    }
    default:
        break; // text mode: one logical unit is one device pixel
    }
    // Maps the window origin onto the viewport origin: device = vpOrg + (logical − winOrg) ×
    // scale. With winOrg (100, 0), vpOrg (0, 0) and sx 2, x 150 maps to 100.
    return QTransform(sx, 0, 0, sy, m_s.vpOrg.x() - m_s.winOrg.x() * sx, m_s.vpOrg.y() - m_s.winOrg.y() * sy);
}

QPen Player::qpen() const
{
    const PenObj& p = m_s.pen;
    // A null pen draws nothing, so callers skip stroking.
    if (p.null) return QPen(Qt::NoPen);
    // Output pixels per device pixel: the width of a one-pixel line.
    const double device = scaleOf(m_devOut);
    // A geometric pen's width in output pixels under the full transform.
    const double geometric = p.width * scaleOf(full());
    // Cosmetic pens and pens no wider than a pixel draw GDI's one-pixel lines, which have no caps
    // (a line stops before its last pixel): short segments stay apart.
    const bool onePixel = p.cosmetic || p.width <= 1 || geometric <= device;
    // Widths are kept within 0..m_maxSide, so a huge logical width cannot produce a stroke larger
    // than the bound.
    const double w = std::clamp(onePixel ? device : geometric, 0.0, m_maxSide);
    // One-pixel lines get flat caps whatever the pen asked for; wider geometric pens keep their
    // cap and join.
    QPen pen(QBrush(p.color), w, p.style, onePixel ? Qt::FlatCap : p.cap, p.join);
    pen.setMiterLimit(m_s.miterLimit);
    if (!p.dashes.empty() && w > 0) {
        // Qt measures dashes in pen widths.
        const double unit = (p.cosmetic ? device : scaleOf(full())) / w;
        QList<qreal> pattern;
        double total = 0;
        for (double length : p.dashes) {
            pattern.append(length * unit);
            total += length * unit;
        }
        // For example [3, 1, 2] becomes [3, 1, 2, 3, 1, 2], so each length serves once as dash and
        // once as gap.
        if (pattern.size() % 2 != 0) pattern += pattern; // an odd list runs twice, dashes and gaps swapped
        // A pattern whose total is zero or not finite is not set; the pen keeps its line style.
        if (std::isfinite(total) && total > 0) pen.setDashPattern(pattern);
    }
    return pen;
}

void Player::applyClip()
{
    // Nothing changed since the last push: the painter's clip is already right.
    if (!m_clipDirty) return;
    m_clipDirty = false;
    if (m_s.clip)
        m_painter.setClipPath(*m_s.clip);
    else
        m_painter.setClipping(false);
}

void Player::fillOut(const QPainterPath& out, const QBrush& brush)
{
    applyClip();
    // The path is already in output pixels, so the painter's transform must be identity.
    m_painter.setTransform(QTransform());
    // For a hatch brush with an opaque background, the background colour is painted first so the
    // gaps between hatch lines show it.
    if (brush.style() >= Qt::HorPattern && brush.style() <= Qt::DiagCrossPattern && m_s.bkOpaque)
        m_painter.fillPath(out, m_s.bkColor);
    m_painter.fillPath(out, brush);
}

void Player::strokeOut(const QPainterPath& out)
{
    const QPen pen = qpen();
    // Nothing to draw; the clip is not pushed either.
    if (pen.style() == Qt::NoPen) return;
    applyClip();
    m_painter.setTransform(QTransform());
    m_painter.strokePath(out, pen);
}

void Player::emitShape(const QPainterPath& logical, bool closed)
{
    // Maps the logical path to output pixels once, for the path bracket or for painting.
    const QPainterPath out = full().map(logical);
    // Inside a path bracket the shape is only collected. A closed shape leaves no open figure, so
    // a following line starts a new figure at the current position.
    if (m_inPath) {
        m_path.addPath(out);
        m_figureOpen = !closed;
        return;
    }
    // Only closed shapes are filled, and only with a non-null brush; the stroke follows so the
    // outline sits on top.
    if (closed && !m_s.brush.null) {
        QPainterPath filled = out;
        filled.setFillRule(m_s.fillRule);
        fillOut(filled, m_s.brush.brush);
    }
    strokeOut(out);
}

void Player::ensureFigure()
{
    if (!m_figureOpen) {
        // The current position is logical, so it goes through full() like every other point of
        // m_path.
        m_path.moveTo(full().map(m_s.current));
        m_figureOpen = true;
    }
}

void Player::continueFigure(const QPainterPath& logical)
{
    ensureFigure();
    const QPainterPath out = full().map(logical);
    // Starts at element 1: element 0 is the start at the current position, which the open figure
    // already ends at.
    for (int e = 1; e < out.elementCount(); ++e) {
        const QPainterPath::Element el = out.elementAt(e);
        // A curve element followed by its two data elements becomes one cubic; a curve element
        // without both data elements is drawn as a line.
        if (el.type == QPainterPath::CurveToElement && e + 2 < out.elementCount()) {
            m_path.cubicTo(el, out.elementAt(e + 1), out.elementAt(e + 2));
            e += 2;
        } else {
            m_path.lineTo(el);
        }
    }
}

std::optional<Object> Player::objectAt(uint32_t index) const
{
    // Stock objects are built anew on each call; nothing is stored for them.
    if (index & kStockBit) return stockObject(index & ~kStockBit);
    // A deleted or never created slot holds monostate, which SelectObject ignores because no
    // alternative matches.
    if (index < m_objects.size()) return m_objects[index];
    return std::nullopt;
}

void Player::pathMoveTo(const QPointF& p)
{
    m_s.current = p;
    if (m_inPath) {
        // Inside a path bracket a move starts a new subpath and opens a figure.
        m_path.moveTo(full().map(p));
        m_figureOpen = true;
    }
}

void Player::pathLineTo(const QPointF& p)
{
    if (m_inPath) {
        ensureFigure();
        m_path.lineTo(full().map(p));
    } else {
        // Outside a path bracket a line is stroked at once with the current pen and never filled.
        QPainterPath line(m_s.current);
        line.lineTo(p);
        strokeOut(full().map(line));
    }
    m_s.current = p;
}

void Player::polyRecord(uint32_t type, const Rec& r, bool small)
{
    // bounds, count, points
    const uint32_t count = r.u32(24);
    const uint32_t step = small ? 4 : 8;
    // The whole point array is checked before any point is read.
    r.need(28, uint64_t(count) * step);
    const auto pt = [&](uint32_t i) { return small ? r.points(28 + i * step) : r.pointl(28 + i * step); };
    const bool to = type == kPolyBezierTo || type == kPolylineTo || type == kPolyBezierTo16 || type == kPolylineTo16;
    const bool bezier
        = type == kPolyBezier || type == kPolyBezierTo || type == kPolyBezier16 || type == kPolyBezierTo16;
    const bool polygon = type == kPolygon || type == kPolygon16;
    // An empty list draws nothing and leaves the current position unchanged.
    if (count == 0) return;
    QPainterPath path;
    uint32_t i = 0;
    if (to) {
        // The "to" records start at the current position and use every point as a target.
        path.moveTo(m_s.current);
    } else {
        path.moveTo(pt(0));
        i = 1;
    }
    if (bezier) {
        // Points are used in groups of three; leftovers are dropped. PolyBezier with 6 points:
        // point 0 starts, 1–3 form one curve, 4 and 5 are ignored.
        for (; i + 2 < count; i += 3)
            path.cubicTo(pt(i), pt(i + 1), pt(i + 2));
    } else {
        for (; i < count; ++i)
            path.lineTo(pt(i));
    }
    if (polygon) path.closeSubpath();
    if (to) m_s.current = path.currentPosition(); // only the "to" records move the current position
    // In a path bracket a "to" record adds to the open figure instead of starting a subpath.
    if (m_inPath && to) {
        // Continues the figure being built rather than starting a new one.
        return continueFigure(path);
    }
    // Polygons are closed and so filled; lines and Béziers are only stroked.
    emitShape(path, polygon);
}

void Player::polyPolyRecord(uint32_t type, const Rec& r, bool small)
{
    // bounds, polygon count, point count, counts[], points[]
    const uint32_t polys = r.u32(24);
    const uint32_t total = r.u32(28);
    const uint32_t step = small ? 4 : 8;
    // One 32-bit point count per polygon follows the two totals.
    r.need(32, uint64_t(polys) * 4);
    // The points start right after the counts array.
    const uint64_t pointsAt = 32 + uint64_t(polys) * 4;
    r.need(pointsAt, uint64_t(total) * step);
    const bool polygon = type == kPolyPolygon || type == kPolyPolygon16;
    QPainterPath path;
    uint64_t next = 0;
    for (uint32_t k = 0; k < polys; ++k) {
        const uint32_t n = r.u32(32 + k * 4);
        // Counts that add up to more points than the total are damage, so no point past the
        // checked array is read.
        if (next + n > total) throw Damaged {};
        for (uint32_t i = 0; i < n; ++i) {
            // The narrowing is exact: the offset lies inside the record, which was checked above.
            const uint32_t at = uint32_t(pointsAt + (next + i) * step);
            const QPointF p = small ? r.points(at) : r.pointl(at);
            if (i == 0)
                path.moveTo(p);
            else
                path.lineTo(p);
        }
        // Empty polygons add nothing, not even an empty closed subpath.
        if (polygon && n > 0) path.closeSubpath();
        next += n;
    }
    // All polygons form one path, so overlaps are filled by the context's fill rule.
    emitShape(path, polygon);
}

void Player::polyDraw(const Rec& r, bool small)
{
    // bounds, count, points[count], types[count]
    const uint32_t count = r.u32(24);
    const uint32_t step = small ? 4 : 8;
    // Each entry has a point and one type byte.
    r.need(28, uint64_t(count) * (step + 1));
    // The type bytes follow the whole point array.
    const uint32_t typesAt = 28 + count * step;
    // Drawing starts at the current position.
    QPainterPath path(m_s.current);
    for (uint32_t i = 0; i < count; ++i) {
        const QPointF p = small ? r.points(28 + i * step) : r.pointl(28 + i * step);
        const uchar t = r.u8(typesAt + i);
        // Type bytes use the point-type values: 6 move, 4 Bézier, 2 line, with bit 1 closing the
        // figure.
        if ((t & 6) == 6) {
            path.moveTo(p);
        } else if ((t & 6) == 4 && i + 2 < count) {
            const QPointF c2 = small ? r.points(28 + (i + 1) * step) : r.pointl(28 + (i + 1) * step);
            const QPointF e = small ? r.points(28 + (i + 2) * step) : r.pointl(28 + (i + 2) * step);
            path.cubicTo(p, c2, e);
            i += 2;
            // The close flag of a Bézier is read from the type byte of its end point.
            if (r.u8(typesAt + i) & 1) path.closeSubpath();
            continue;
        } else {
            path.lineTo(p);
        }
        if (t & 1) path.closeSubpath();
    }
    m_s.current = path.currentPosition();
    // Passed as open, so the result is stroked and never filled.
    emitShape(path, false);
}

void Player::arcRecord(uint32_t type, const Rec& r)
{
    // Bounding box at 8, start radial at 24, end radial at 32.
    const QRectF box = r.rectl(8).normalized();
    const QPointF start = r.pointl(24), end = r.pointl(32);
    // An empty box draws nothing and leaves the current position unchanged, even for ArcTo.
    if (box.width() <= 0 || box.height() <= 0) return;
    const QPointF c = box.center();
    const auto angleOf = [&](const QPointF& p) {
        // The offset is divided by the box's height and width, as if the box were scaled to a
        // square; y is negated because it grows downward and the angle runs counterclockwise.
        return qRadiansToDegrees(std::atan2(-(p.y() - c.y()) / box.height(), (p.x() - c.x()) / box.width()));
    };
    const double a0 = angleOf(start), a1 = angleOf(end);
    // Counterclockwise sweeps fall in (0, 360] and clockwise ones in [-360, 0). From 90 to 0
    // counterclockwise gives −90 + 360 = 270; equal angles give a full ellipse.
    double sweep = a1 - a0;
    if (m_s.clockwise) {
        if (sweep >= 0) sweep -= 360;
    } else if (sweep <= 0) {
        sweep += 360;
    }
    QPainterPath path;
    if (type == kPie) {
        // A pie starts at the centre, so closing the subpath draws both radii.
        path.moveTo(c);
        path.arcTo(box, a0, sweep);
        path.closeSubpath();
    } else {
        // Leaves the path's current position at the arc's start, which ArcTo needs.
        path.arcMoveTo(box, a0);
        // ArcTo adds a line from the current position to the arc's start, then the arc.
        if (type == kArcTo) {
            const QPointF arcStart = path.currentPosition();
            path = QPainterPath(m_s.current);
            path.lineTo(arcStart);
        }
        path.arcTo(box, a0, sweep);
        if (type == kChord) path.closeSubpath();
    }
    if (type == kArcTo) {
        // Only ArcTo moves the current position, to the arc's end.
        m_s.current = path.currentPosition();
        if (m_inPath) {
            return continueFigure(path);
        }
    }
    emitShape(path, type == kPie || type == kChord);
}

TextRun Player::readEmrText(const Rec& r, uint32_t at, bool wide) const
{
    // reference, count, string offset, options, rectangle, advances offset; the offsets count from
    // the record's start
    TextRun run;
    // EMRTEXT fields from `at`: reference 0, count 8, string offset 12, options 16, rectangle 20,
    // advances offset 36.
    run.reference = r.pointl(at);
    const uint32_t count = r.u32(at + 8);
    const uint32_t offString = r.u32(at + 12);
    run.options = r.u32(at + 16);
    run.box = r.rectl(at + 20);
    const uint32_t offDx = r.u32(at + 36);
    // The characters are checked even when glyph indexes make them unused.
    r.need(offString, uint64_t(count) * (wide ? 2 : 1));
    const uint32_t dxStep = (run.options & kPdy) ? 8 : 4; // with vertical advances: x, y pairs
    // An advances offset of 0 means no advances; otherwise the whole array is checked.
    if (offDx != 0) r.need(offDx, uint64_t(count) * dxStep);
    // No characters, or glyph indexes: the text stays empty, but options and box remain so an
    // opaque or clipped box is still applied.
    if (count == 0 || (run.options & kGlyphIndex)) return run;
    // Signed horizontal advances; with the vertical option each entry is a pair, and the y half is
    // skipped.
    const auto dx = [&](uint32_t i) { return double(r.i32(offDx + i * dxStep)); };
    if (wide) {
        run.text = QString(int(count), Qt::Uninitialized);
        for (uint32_t i = 0; i < count; ++i)
            run.text[int(i)] = QChar(r.u16(offString + i * 2));
        // One advance per UTF-16 unit of the wide string.
        if (offDx != 0) {
            run.advances.resize(count);
            for (uint32_t i = 0; i < count; ++i)
                run.advances[i] = dx(i);
        }
        return run;
    }
    // One spacing entry per byte: a character of several bytes moves by the sum of its bytes' entries.
    std::vector<uint32_t> ends;
    const QByteArrayView bytes(reinterpret_cast<const char*>(r.at(offString)), qsizetype(count));
    run.text = textFromCharset(bytes, m_s.font.charset, offDx != 0 ? &ends : nullptr);
    if (offDx != 0) {
        // Bytes forming characters of 1 and 2 bytes give ends [1, 3]: advances [dx(0),
        // dx(1)+dx(2)]. The second unit of a surrogate pair shares its end and so gets 0.
        run.advances.resize(ends.size());
        uint32_t next = 0;
        for (size_t u = 0; u < ends.size(); ++u) {
            double advance = 0;
            for (; next < ends[u]; ++next)
                advance += dx(next);
            run.advances[u] = advance;
        }
    }
    return run;
}

void Player::drawTextRun(const TextRun& run)
{
    const QTransform xf = full();
    // The clipped option narrows the clip to the box for this string only; the previous clip comes
    // back afterwards.
    std::optional<QPainterPath> savedClip;
    if (run.options & kClipped) {
        savedClip = m_s.clip;
        QPainterPath rect;
        rect.addRect(run.box.normalized());
        combineClip(xf.map(rect), 1);
    }
    // The opaque box is filled even when there is no text to draw.
    if ((run.options & kOpaque) && !run.box.isEmpty()) {
        QPainterPath rect;
        rect.addRect(run.box.normalized());
        fillOut(xf.map(rect), m_s.bkColor);
    }
    // Must run on every exit after the clip was narrowed.
    const auto restoreClip = [&] {
        if (run.options & kClipped) {
            m_s.clip = savedClip;
            m_clipDirty = true;
        }
    };
    // Text adds nothing to a path bracket.
    if (run.text.isEmpty() || m_inPath) return restoreClip();
    const QString& str = run.text;
    const auto count = uint32_t(str.size());

    // Sizes in output pixels: along the baseline and across it.
    const QLineF xAxis = xf.map(QLineF(0, 0, 1, 0));
    const double along = xAxis.length();
    const double scale = scaleOf(xf);
    const FontObj& f = m_s.font;
    QFont font(f.face.isEmpty() ? QStringLiteral("DejaVu Sans") : f.face);
    font.setWeight(QFont::Weight(std::clamp(f.weight == 0 ? 400 : f.weight, 100, 900)));
    font.setItalic(f.italic);
    font.setUnderline(f.underline);
    font.setStrikeOut(f.strikeout);
    // A 100-point probe size, used only to measure the cell of a positive height.
    font.setPointSizeF(100);
    double em;
    if (f.height < 0) {
        // A negative height is the character height: the em is its magnitude in output pixels.
        em = -f.height * scale;
    } else if (f.height > 0) {
        // A cell height: the em is the part of it that ascent and descent leave to the glyphs.
        const QFontMetricsF probe(font, &m_canvas);
        // Example at 96 dpi: the probe em is 100 × 96/72 ≈ 133.3 pixels; with ascent plus descent
        // of 160, a cell of 20 logical units at scale 1 gives an em of about 16.7.
        const double cell = probe.ascent() + probe.descent();
        const double probeEm = 100.0 * m_canvas.logicalDpiY() / 72.0;
        em = cell > 0 ? f.height * scale * probeEm / cell : f.height * scale;
    } else {
        // Height 0: 16 device pixels.
        em = 16 * scaleOf(m_devOut);
    }
    // The negated test also rejects NaN; text too small or beyond m_maxSide is skipped.
    if (!(em >= 0.5) || em > m_maxSide) return restoreClip();
    // Output pixels to points at the canvas's logical resolution.
    font.setPointSizeF(em * 72.0 / m_canvas.logicalDpiY());
    const QFontMetricsF fm(font, &m_canvas);

    std::vector<double> advances;
    double width = 0;
    if (!run.advances.empty()) {
        advances.resize(count);
        for (uint32_t i = 0; i < count; ++i) {
            // Logical advances are scaled by the baseline's length in output pixels.
            advances[i] = run.advances[i] * along;
            width += advances[i];
        }
    } else {
        // Without advances the font's own width is used for alignment.
        width = fm.horizontalAdvance(str);
    }
    QPointF origin = run.reference;
    // With the update-current-position bit the text starts at the current position and the
    // reference point is ignored.
    if (m_s.textAlign & 1) origin = m_s.current; // TA_UPDATECP
    double x0 = 0;
    // Horizontal bits: 6 centres the text and 2 right-aligns it; otherwise the origin is its left
    // end.
    if ((m_s.textAlign & 6) == 6)
        x0 = -width / 2;
    else if ((m_s.textAlign & 6) == 2)
        x0 = -width;
    // By default the origin is the text's top, so the baseline sits one ascent below; 24 puts the
    // baseline at the origin, 8 the bottom of the cell.
    double y0 = fm.ascent();
    if ((m_s.textAlign & 24) == 24)
        y0 = 0;
    else if (m_s.textAlign & 8)
        y0 = -fm.descent();

    // Baseline direction minus escapement, since Qt rotates clockwise with y down: an escapement
    // of 900 gives −90 degrees, text running upward on the canvas.
    const double angle = qRadiansToDegrees(std::atan2(xAxis.dy(), xAxis.dx())) - f.escapement / 10.0;
    applyClip();
    QTransform at;
    // The text is laid out in unrotated pixels around the origin; the painter's transform carries
    // it to place and angle.
    at.translate(xf.map(origin).x(), xf.map(origin).y());
    at.rotate(angle);
    m_painter.setTransform(at);
    // An opaque background fills the text cell, ascent plus descent high and the text's width
    // long.
    if (m_s.bkOpaque) m_painter.fillRect(QRectF(x0, y0 - fm.ascent(), width, fm.ascent() + fm.descent()), m_s.bkColor);
    m_painter.setFont(font);
    m_painter.setPen(m_s.textColor);
    if (advances.empty()) {
        m_painter.drawText(QPointF(x0, y0), str);
    } else {
        double x = x0;
        for (uint32_t i = 0; i < count; ++i) {
            // A surrogate pair is drawn as one string and moves by both units' advances.
            const bool pair = str[int(i)].isHighSurrogate() && i + 1 < count;
            m_painter.drawText(QPointF(x, y0), str.mid(int(i), pair ? 2 : 1));
            x += advances[i];
            if (pair) x += advances[++i];
        }
    }
    m_painter.setTransform(QTransform());
    // The current position moves along x by the text's width back in logical units.
    if ((m_s.textAlign & 1) && along > 0) m_s.current = origin + QPointF(width / along, 0);
    restoreClip();
}

QImage Player::readDib(
    const Rec& r, uint32_t offBmi, uint32_t cbBmi, uint32_t offBits, uint32_t cbBits, bool keepAlpha) const
{
    // Both blocks lie inside the record before any field is read from them.
    r.need(offBmi, cbBmi);
    r.need(offBits, cbBits);
    // Smaller than a BITMAPINFOHEADER: no image.
    if (cbBmi < 40) return {};
    const uint32_t headerSize = r.u32(offBmi);
    // The header may not claim more bytes than the info block holds.
    if (headerSize < 40 || headerSize > cbBmi) return {};
    const int32_t w = r.i32(offBmi + 4), rawH = r.i32(offBmi + 8);
    const uint32_t bpp = r.u16(offBmi + 14), compression = r.u32(offBmi + 16);
    uint32_t colours = r.u32(offBmi + 32);
    // Positive height: the first stored row is the bottom one.
    const bool bottomUp = rawH > 0;
    const int64_t h = rawH < 0 ? -int64_t(rawH) : rawH;
    // Sizes come from the file: bounded before anything is allocated.
    if (!imagelimits::decodedSizeAllowed(w, h)) return {};
    // Compression 4 and 5 are embedded JPEG and PNG.
    if (compression == 4 || compression == 5) {
        // An embedded JPEG or PNG, through the bounded raster decoders.
        const DecodedFrame frame
            = decodeWithQt(QByteArray(reinterpret_cast<const char*>(r.at(offBits)), qsizetype(cbBits)),
                compression == 4 ? ImageFormat::Jpeg : ImageFormat::Png, 0);
        return frame.status == Status::Ok ? frame.image.convertToFormat(QImage::Format_ARGB32) : QImage();
    }
    // Only uncompressed and bit-field DIBs are read here; any other compression gives no image.
    if (compression != 0 && compression != 3) return {}; // run-length DIBs are not drawn
    if (bpp != 1 && bpp != 4 && bpp != 8 && bpp != 16 && bpp != 24 && bpp != 32) return {};
    QList<QRgb> palette;
    if (bpp <= 8) {
        const uint32_t maxColours = 1u << bpp;
        // A count of 0 means the full table: at 8 bpp, 256 entries, 1024 bytes after the header.
        if (colours == 0) colours = maxColours;
        if (colours > maxColours || uint64_t(headerSize) + uint64_t(colours) * 4 > cbBmi) return {};
        for (uint32_t i = 0; i < colours; ++i) {
            const uint32_t q = r.u32(offBmi + headerSize + i * 4);
            // Palette entries are blue, green, red, reserved from the low byte up.
            palette.append(qRgb(int((q >> 16) & 0xFF), int((q >> 8) & 0xFF), int(q & 0xFF)));
        }
    }
    uint32_t masks[3] = {0x00FF0000, 0x0000FF00, 0x000000FF};
    // 16-bit pixels without masks are 5-5-5.
    if (bpp == 16) masks[0] = 0x7C00, masks[1] = 0x03E0, masks[2] = 0x001F;
    if (compression == 3) {
        if (bpp != 16 && bpp != 32) return {};
        // The three masks follow a plain header and sit at the same place inside V4 and V5 ones.
        const uint32_t at = offBmi + 40;
        if (uint64_t(40) + 12 > cbBmi) return {};
        for (int i = 0; i < 3; ++i)
            masks[i] = r.u32(at + uint32_t(i) * 4);
    }
    // Rows are padded to 4 bytes: 3 pixels at 24 bpp are 72 bits, rounded up to 12 bytes.
    const int64_t stride = ((int64_t(w) * bpp + 31) / 32) * 4;
    // The pixel data must hold every row before anything is drawn.
    if (stride * h > int64_t(cbBits)) return {};
    QImage img(w, int(h), keepAlpha ? QImage::Format_ARGB32_Premultiplied : QImage::Format_ARGB32);
    if (img.isNull()) return {};
    // Scales a masked field to 0..255: mask 0x7C00 is shifted by 10 to 31, so 31 maps to 255 and
    // 16 to 131.
    const auto channel = [](uint32_t v, uint32_t mask) -> int {
        if (mask == 0) return 0;
        int shift = 0;
        // Ends because the mask is non-zero.
        while (!((mask >> shift) & 1))
            ++shift;
        const uint32_t bits = mask >> shift;
        return bits == 0 ? 0 : int(((v & mask) >> shift) * 255 / bits);
    };
    const uchar* bits = r.at(offBits);
    for (int64_t y = 0; y < h; ++y) {
        // Rows are read from the bottom up for a bottom-up DIB, so output row 0 is the top.
        const uchar* in = bits + stride * (bottomUp ? h - 1 - y : y);
        auto* o = reinterpret_cast<QRgb*>(img.scanLine(int(y)));
        for (int x = 0; x < w; ++x) {
            switch (bpp) {
            case 1:
            case 4:
            case 8: {
                const int perByte = 8 / int(bpp);
                // Pixels are packed from the high bits: at 4 bpp pixel 0 is the upper nibble
                // (shift 4), pixel 1 the lower (shift 0).
                const int shift = 8 - int(bpp) * (x % perByte + 1);
                const uint32_t index = (in[x / perByte] >> shift) & ((1u << bpp) - 1);
                // Indexes past the palette give black.
                o[x] = index < uint32_t(palette.size()) ? palette[qsizetype(index)] : qRgb(0, 0, 0);
                break;
            }
            case 16: {
                const uint32_t v = uint32_t(in[x * 2]) | (uint32_t(in[x * 2 + 1]) << 8);
                o[x] = qRgb(channel(v, masks[0]), channel(v, masks[1]), channel(v, masks[2]));
                break;
            }
            case 24:
                // Stored blue, green, red.
                o[x] = qRgb(in[x * 3 + 2], in[x * 3 + 1], in[x * 3]);
                break;
            default: {
                const uchar* px = in + size_t(x) * 4;
                const uint32_t v
                    = uint32_t(px[0]) | (uint32_t(px[1]) << 8) | (uint32_t(px[2]) << 16) | (uint32_t(px[3]) << 24);
                // Alpha is kept only when asked for; otherwise every pixel is opaque.
                const int a = keepAlpha ? px[3] : 255;
                o[x] = compression == 3 ? qRgba(channel(v, masks[0]), channel(v, masks[1]), channel(v, masks[2]), a)
                                        : qRgba(px[2], px[1], px[0], a);
                break;
            }
            }
        }
    }
    return img;
}

void Player::drawImage(const QImage& image, QRectF source, const QRectF& dest, uint32_t rop, double opacity)
{
    // The source is cut to the image; nothing remains when it lies outside or the destination has
    // no extent.
    source = source.intersected(QRectF(image.rect()));
    if (source.isEmpty() || dest.width() == 0 || dest.height() == 0) return;
    // toAlignedRect rounds fractional edges outward.
    const QImage part = image.copy(source.toAlignedRect());
    // The destination rectangle in logical units, mirrored where its extents are negative.
    const QTransform place
        = QTransform(dest.width() / part.width(), 0, 0, dest.height() / part.height(), dest.x(), dest.y());
    applyClip();
    // The placement is applied before full(), so world, page and device mapping act on the image
    // too.
    m_painter.setTransform(place * full());
    m_painter.setOpacity(opacity);
    // Stretched bitmaps are smoothed only in halftone mode.
    m_painter.setRenderHint(QPainter::SmoothPixmapTransform, m_s.halftone);
    // Any other operation, including SRCCOPY, draws the source normally over the canvas.
    switch (rop) {
    case kSrcAnd:
        m_painter.setCompositionMode(QPainter::RasterOp_SourceAndDestination);
        break;
    case kSrcPaint:
        m_painter.setCompositionMode(QPainter::RasterOp_SourceOrDestination);
        break;
    case kSrcInvert:
        m_painter.setCompositionMode(QPainter::RasterOp_SourceXorDestination);
        break;
    case kNotSrcCopy:
        m_painter.setCompositionMode(QPainter::RasterOp_NotSource);
        break;
    default:
        break;
    }
    m_painter.drawImage(QPointF(0, 0), part);
    // The composition mode, opacity and transform are reset so later drawing is unaffected.
    m_painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    m_painter.setOpacity(1.0);
    m_painter.setTransform(QTransform());
}

void Player::patBlt(const QRectF& dest, uint32_t rop)
{
    QPainterPath rect;
    rect.addRect(dest.normalized());
    const QPainterPath out = full().map(rect);
    applyClip();
    m_painter.setTransform(QTransform());
    switch (rop) {
    // Ignores the brush.
    case kBlackness:
        m_painter.fillPath(out, Qt::black);
        break;
    case kWhiteness:
        m_painter.fillPath(out, Qt::white);
        break;
    // Inverts what is on the canvas; the fill colour does not matter under this mode.
    case kDstInvert:
        m_painter.setCompositionMode(QPainter::RasterOp_NotDestination);
        m_painter.fillPath(out, Qt::white);
        m_painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
        break;
    case kPatInvert:
        if (m_s.brush.null) break;
        m_painter.setCompositionMode(QPainter::RasterOp_SourceXorDestination);
        m_painter.fillPath(out, m_s.brush.brush);
        m_painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
        break;
    // Any other operation, PATCOPY included, fills with the current brush.
    default:
        if (!m_s.brush.null) fillOut(out, m_s.brush.brush);
        break;
    }
}

void Player::blit(uint32_t type, const Rec& r)
{
    // Both records have destination, source rectangle and bitmap offsets at the same places.
    if (type == kStretchDiBits || type == kSetDiBitsToDevice) {
        const double xDest = r.i32(24), yDest = r.i32(28);
        const double xSrc = r.i32(32), ySrc = r.i32(36);
        const double cxSrc = r.i32(40), cySrc = r.i32(44);
        const uint32_t offBmi = r.u32(48), cbBmi = r.u32(52), offBits = r.u32(56), cbBits = r.u32(60);
        const uint32_t usage = r.u32(64);
        // SetDIBitsToDevice always copies, at the source size.
        const uint32_t rop = type == kStretchDiBits ? r.u32(68) : kSrcCopy;
        const double cxDest = type == kStretchDiBits ? r.i32(72) : cxSrc;
        const double cyDest = type == kStretchDiBits ? r.i32(76) : cySrc;
        // With no bitmap header, or colours that are not RGB, the record is drawn as a pattern
        // operation over the destination.
        if (cbBmi == 0 || usage != 0) return patBlt(QRectF(xDest, yDest, cxDest, cyDest), rop);
        const QImage image = readDib(r, offBmi, cbBmi, offBits, cbBits, false);
        if (image.isNull()) return;
        // The source rectangle counts rows from the bottom of a bottom-up DIB.
        const bool bottomUp = r.i32(offBmi + 8) > 0;
        // Example: a 100-row bottom-up DIB with ySrc 10 and cySrc 20 gives rows 70 to 90 of the
        // top-down image.
        const double top = bottomUp ? image.height() - ySrc - cySrc : ySrc;
        return drawImage(image, QRectF(xSrc, top, cxSrc, cySrc), QRectF(xDest, yDest, cxDest, cyDest), rop);
    }
    // BitBlt, StretchBlt and AlphaBlend share their first fields.
    const QRectF dest(r.i32(24), r.i32(28), r.i32(32), r.i32(36));
    const uint32_t rop = r.u32(40);
    const double xSrc = r.i32(44), ySrc = r.i32(48);
    const uint32_t usage = r.u32(80);
    const uint32_t offBmi = r.u32(84), cbBmi = r.u32(88), offBits = r.u32(92), cbBits = r.u32(96);
    // BitBlt copies at the destination's size.
    const double cxSrc = type == kBitBlt ? dest.width() : r.i32(100);
    const double cySrc = type == kBitBlt ? dest.height() : r.i32(104);
    // Operations that ignore the source are drawn without reading the bitmap, except for
    // AlphaBlend, whose operation field holds blend values.
    if (type != kAlphaBlend
        && (cbBmi == 0 || rop == kPatCopy || rop == kBlackness || rop == kWhiteness || rop == kDstInvert
            || rop == kPatInvert))
        return patBlt(dest, rop);
    // No bitmap, or colours that are not RGB: nothing is drawn.
    if (cbBmi == 0 || usage != 0) return;
    // For AlphaBlend the operation field holds the blend: constant alpha in bits 16..23 and the
    // per-pixel alpha flag in bits 24..31.
    const bool perPixelAlpha = type == kAlphaBlend && ((rop >> 24) & 0xFF) == 1;
    const QImage image = readDib(r, offBmi, cbBmi, offBits, cbBits, perPixelAlpha);
    if (image.isNull()) return;
    // Constant alpha 128 draws at about half opacity.
    const double opacity = type == kAlphaBlend ? ((rop >> 16) & 0xFF) / 255.0 : 1.0;
    drawImage(image, QRectF(xSrc, ySrc, cxSrc, cySrc), dest, type == kAlphaBlend ? kSrcCopy : rop, opacity);
}

QPainterPath Player::regionPath(const Rec& r, uint32_t at, uint32_t size) const
{
    // RGNDATAHEADER (size, type, count, region size, bounds) then the rectangles, device units.
    r.need(at, size);
    // Shorter than the region header is damage.
    if (size < 32) throw Damaged {};
    const uint32_t count = r.u32(at + 8);
    // The rectangles must fit after the 32-byte header.
    if (uint64_t(count) * 16 > size - 32) throw Damaged {};
    QPainterPath path;
    // Rectangles are in device units, 16 bytes each after the header.
    for (uint32_t i = 0; i < count; ++i)
        path.addRect(r.rectl(at + 32 + i * 16).normalized());
    // Only device to output is applied; regions ignore the world and page transforms.
    return m_devOut.map(path);
}

void Player::combineClip(const QPainterPath& region, uint32_t mode)
{
    QPainterPath whole;
    whole.addRect(QRectF(m_canvas.rect()));
    // No clip is the same as clipping to the whole canvas.
    const QPainterPath current = m_s.clip ? *m_s.clip : whole;
    switch (mode) {
    case 1:
        m_s.clip = current.intersected(region);
        break; // and
    case 2:
        // Or with no clip stays the whole canvas.
        m_s.clip = m_s.clip ? current.united(region) : whole;
        break; // or
    case 3:
        m_s.clip = current.united(region).subtracted(current.intersected(region));
        break; // xor
    case 4:
        m_s.clip = current.subtracted(region);
        break; // diff
    case 5:
        m_s.clip = region;
        break; // copy
    // Unknown modes leave the clip and the dirty flag as they were.
    default:
        return;
    }
    m_clipDirty = true;
}

void Player::clipRegion(const Rec& r)
{
    // Region size at 8, mode at 12, region data from 16.
    const uint32_t size = r.u32(8), mode = r.u32(12);
    if (size == 0) {
        // No region: only a copy resets the clip to the whole picture.
        if (mode == 5) {
            m_s.clip.reset();
            m_clipDirty = true;
        }
        return;
    }
    combineClip(regionPath(r, 16, size), mode);
}

void Player::createObject(uint32_t index, Object object)
{
    // Slot 0 is reserved; a later create with the same index replaces the earlier object.
    if (index == 0 || index >= m_objects.size()) return;
    m_objects[index] = std::move(object);
}

void Player::record(uint32_t type, const Rec& r)
{
    switch (type) {
    case kPolyBezier:
    case kPolygon:
    case kPolyline:
    case kPolyBezierTo:
    case kPolylineTo:
        return polyRecord(type, r, false);
    case kPolyBezier16:
    case kPolygon16:
    case kPolyline16:
    case kPolyBezierTo16:
    case kPolylineTo16:
        return polyRecord(type, r, true);
    case kPolyPolyline:
    case kPolyPolygon:
        return polyPolyRecord(type, r, false);
    case kPolyPolyline16:
    case kPolyPolygon16:
        return polyPolyRecord(type, r, true);
    case kPolyDraw:
        return polyDraw(r, false);
    case kPolyDraw16:
        return polyDraw(r, true);
    case kSetWindowExtEx:
        // The extents and origins feed pageTransform on the next draw.
        m_s.winExt = QSizeF(r.i32(8), r.i32(12));
        return;
    case kSetWindowOrgEx:
        m_s.winOrg = r.pointl(8);
        return;
    case kSetViewportExtEx:
        m_s.vpExt = QSizeF(r.i32(8), r.i32(12));
        return;
    case kSetViewportOrgEx:
        m_s.vpOrg = r.pointl(8);
        return;
    case kScaleViewportExtEx:
    case kScaleWindowExtEx: {
        // Each extent is multiplied by num/den: 100 with 3 over 2 becomes 150.
        const int32_t xNum = r.i32(8), xDen = r.i32(12), yNum = r.i32(16), yDen = r.i32(20);
        // A zero denominator leaves the extents unchanged.
        if (xDen == 0 || yDen == 0) return;
        QSizeF& ext = type == kScaleViewportExtEx ? m_s.vpExt : m_s.winExt;
        ext = QSizeF(ext.width() * xNum / xDen, ext.height() * yNum / yDen);
        return;
    }
    case kSetPixelV: {
        QPainterPath dot;
        // One logical unit square at the point, filled and not stroked.
        dot.addRect(QRectF(r.pointl(8), QSizeF(1, 1)));
        applyClip();
        m_painter.setTransform(QTransform());
        m_painter.fillPath(full().map(dot), colorRef(r.u32(16)));
        return;
    }
    case kSetMapMode:
        m_s.mapMode = int(r.u32(8));
        return;
    case kSetBkMode:
        // 2 is OPAQUE; any other mode is transparent.
        m_s.bkOpaque = r.u32(8) == 2;
        return;
    case kSetPolyFillMode:
        m_s.fillRule = r.u32(8) == 2 ? Qt::WindingFill : Qt::OddEvenFill;
        return;
    case kSetTextAlign:
        m_s.textAlign = r.u32(8);
        return;
    case kSetStretchBltMode:
        m_s.halftone = r.u32(8) == 4;
        return;
    case kSetTextColor:
        m_s.textColor = colorRef(r.u32(8));
        return;
    case kSetBkColor:
        m_s.bkColor = colorRef(r.u32(8));
        return;
    case kSetArcDirection:
        m_s.clockwise = r.u32(8) == 2;
        return;
    case kSetMiterLimit:
        // Out-of-range limits are clamped rather than refused.
        m_s.miterLimit = std::clamp(double(r.u32(8)), 1.0, 100.0);
        return;
    case kMoveToEx:
        return pathMoveTo(r.pointl(8));
    case kLineTo:
        return pathLineTo(r.pointl(8));
    case kOffsetClipRgn:
        if (m_s.clip) {
            // The offset is in logical units: mapped by page and device transforms, without the
            // world transform, then applied as a translation to the existing clip.
            const QTransform toOut = pageTransform() * m_devOut;
            const QPointF d = toOut.map(r.pointl(8)) - toOut.map(QPointF(0, 0));
            m_s.clip->translate(d);
            m_clipDirty = true;
        }
        return;
    case kExcludeClipRect:
    case kIntersectClipRect: {
        QPainterPath rect;
        rect.addRect(r.rectl(8).normalized());
        // ExcludeClipRect subtracts the rectangle, IntersectClipRect keeps only its overlap with
        // the clip.
        return combineClip(full().map(rect), type == kIntersectClipRect ? 1 : 4);
    }
    case kExtSelectClipRgn:
        return clipRegion(r);
    case kSaveDc:
        if (m_saved.size() < size_t(kMaxSavedStates)) m_saved.push_back(m_s);
        return;
    case kRestoreDc: {
        const int32_t n = r.i32(8);
        // Negative n counts back from the newest save, positive n is a 1-based level. With 3
        // saves, −1 gives level 2 and 1 gives level 0.
        const int64_t level = n < 0 ? int64_t(m_saved.size()) + n : int64_t(n) - 1;
        if (level < 0 || level >= int64_t(m_saved.size())) return;
        // Restores the state, then drops that save and every newer one.
        m_s = m_saved[size_t(level)];
        m_saved.resize(size_t(level));
        m_clipDirty = true;
        return;
    }
    case kSetWorldTransform:
    case kModifyWorldTransform: {
        // XFORM: eM11, eM12, eM21, eM22, eDx, eDy as floats.
        const QTransform x(r.f32(8), r.f32(12), r.f32(16), r.f32(20), r.f32(24), r.f32(28));
        // Modify modes: 1 identity, 2 the new matrix applied before the world transform, 3 after
        // it, 4 replace.
        const uint32_t mode = type == kSetWorldTransform ? 4 : r.u32(32);
        QTransform next = m_s.world;
        if (mode == 1)
            next = QTransform();
        else if (mode == 2)
            next = x * m_s.world;
        else if (mode == 3)
            next = m_s.world * x;
        else if (mode == 4)
            next = x;
        // A result that is not finite or not invertible is ignored and the old transform kept.
        if (finiteTransform(next)) m_s.world = next;
        return;
    }
    case kSelectObject: {
        const std::optional<Object> obj = objectAt(r.u32(8));
        if (!obj) return;
        // Only the matching part of the context changes; the object is copied, so later changes to
        // its slot do not affect the selection.
        if (auto* p = std::get_if<PenObj>(&*obj)) m_s.pen = *p;
        if (auto* b = std::get_if<BrushObj>(&*obj)) m_s.brush = *b;
        if (auto* f = std::get_if<FontObj>(&*obj)) m_s.font = *f;
        return;
    }
    case kDeleteObject: {
        const uint32_t index = r.u32(8);
        // Only empties the slot; a copy already selected or saved stays in use.
        if (index < m_objects.size()) m_objects[index] = std::monostate {};
        return;
    }
    case kCreatePen:
        // index, LOGPEN: style, width (a point: x is the width), colour
        return createObject(r.u32(8), makePen(r.u32(12), r.i32(16), colorRef(r.u32(24)), false));
    case kExtCreatePen: {
        // index, bitmap offsets and sizes, LOGPENEX: style, width, brush style, colour, hatch,
        // number of style entries, entries
        const uint32_t style = r.u32(28);
        const uint32_t brushStyle = r.u32(36);
        std::vector<double> dashes;
        const uint32_t entries = r.u32(48);
        // Dash entries are read only for a user style with at most the limit of entries; otherwise
        // the pen has none and draws its line style.
        if ((style & 0xF) == kUserStyle && entries <= kMaxStyleEntries) {
            r.need(52, uint64_t(entries) * 4);
            for (uint32_t i = 0; i < entries; ++i)
                dashes.push_back(r.u32(52 + i * 4));
        }
        // Type bits of zero in 0xF0000 make a cosmetic pen.
        PenObj p = makePen(style, r.u32(32), colorRef(r.u32(40)), (style & 0xF0000) == 0, std::move(dashes));
        // Brush style 1 is the null brush: the pen draws nothing.
        if (brushStyle == 1) p.null = true;
        return createObject(r.u32(8), p);
    }
    case kCreateBrushIndirect: {
        BrushObj b;
        const uint32_t style = r.u32(12);
        const QColor c = colorRef(r.u32(16));
        const uint32_t hatch = r.u32(20);
        static constexpr Qt::BrushStyle kHatches[] = {
            Qt::HorPattern, Qt::VerPattern, Qt::FDiagPattern, Qt::BDiagPattern, Qt::CrossPattern, Qt::DiagCrossPattern};
        // Brush style 1 is null and 2 hatched; every other style gives a solid brush of the
        // colour.
        if (style == 1)
            b.null = true;
        else if (style == 2)
            b.brush = QBrush(c, kHatches[std::min<uint32_t>(hatch, 5)]);
        else
            b.brush = QBrush(c);
        return createObject(r.u32(8), b);
    }
    case kCreateDibPatternBrushPt: {
        // Index at 8, colour usage at 12, then the bitmap's offsets and sizes at 16..28.
        const QImage pattern = readDib(r, r.u32(16), r.u32(20), r.u32(24), r.u32(28), false);
        BrushObj b;
        if (pattern.isNull())
            b.brush = QBrush(Qt::gray);
        else
            b.brush = QBrush(pattern);
        return createObject(r.u32(8), b);
    }
    case kExtCreateFontIndirectW: {
        FontObj f;
        // LOGFONTW begins at 12: height, width, escapement, orientation, weight, then the italic,
        // underline, strikeout and charset bytes, with the face name from 40.
        f.height = r.i32(12);
        f.escapement = r.i32(20);
        f.weight = r.i32(28);
        f.italic = r.u8(32) != 0;
        f.underline = r.u8(33) != 0;
        f.strikeout = r.u8(34) != 0;
        f.charset = r.u8(35);
        // The face has at most 32 UTF-16 units and ends at the first zero.
        for (uint32_t i = 0; i < 32; ++i) {
            const uint16_t ch = r.u16(40 + i * 2);
            if (ch == 0) break;
            f.face.append(QChar(ch));
        }
        return createObject(r.u32(8), f);
    }
    case kRectangle: {
        QPainterPath path;
        path.addRect(r.rectl(8).normalized());
        return emitShape(path, true);
    }
    case kRoundRect: {
        QPainterPath path;
        // Corner ellipse width and height are at 24 and 28; Qt takes radii, hence the halving.
        path.addRoundedRect(r.rectl(8).normalized(), std::abs(r.i32(24)) / 2.0, std::abs(r.i32(28)) / 2.0);
        return emitShape(path, true);
    }
    case kEllipse: {
        QPainterPath path;
        path.addEllipse(r.rectl(8).normalized());
        return emitShape(path, true);
    }
    case kArc:
    case kArcTo:
    case kChord:
    case kPie:
        return arcRecord(type, r);
    case kBeginPath:
        // A new bracket discards any path left from before.
        m_inPath = true;
        m_figureOpen = false;
        m_path = QPainterPath();
        return;
    case kEndPath:
        // m_path is kept for the fill, stroke or clip-path record that follows.
        m_inPath = false;
        return;
    case kAbortPath:
        m_inPath = false;
        m_path = QPainterPath();
        return;
    case kCloseFigure:
        if (m_inPath) {
            m_path.closeSubpath();
            m_figureOpen = false;
        }
        return;
    case kFillPath:
    case kStrokeAndFillPath:
    case kStrokePath: {
        // These records consume the path and end the bracket; the path is already in output
        // pixels.
        QPainterPath path = m_path;
        m_path = QPainterPath();
        m_inPath = false;
        path.setFillRule(m_s.fillRule);
        if (type != kStrokePath && !m_s.brush.null) fillOut(path, m_s.brush.brush);
        if (type != kFillPath) strokeOut(path);
        return;
    }
    case kSelectClipPath: {
        const QPainterPath path = m_path;
        m_path = QPainterPath();
        m_inPath = false;
        // Mode at 8; an empty path combines as an empty region.
        return combineClip(path, r.u32(8));
    }
    case kFillRgn: {
        // bounds, region size, brush index, region
        const uint32_t size = r.u32(24), index = r.u32(28);
        const QPainterPath region = regionPath(r, 32, size);
        // The brush comes from the object table or stock objects, not from the context.
        if (const std::optional<Object> obj = objectAt(index))
            if (auto* b = std::get_if<BrushObj>(&*obj); b && !b->null) fillOut(region, b->brush);
        return;
    }
    case kBitBlt:
    case kStretchBlt:
    case kAlphaBlend:
    case kStretchDiBits:
    case kSetDiBitsToDevice:
        return blit(type, r);
    case kExtTextOutA:
    case kExtTextOutW:
        // bounds, graphics mode, x/y scale, then the one string
        return drawTextRun(readEmrText(r, 36, type == kExtTextOutW));
    case kPolyTextOutA:
    case kPolyTextOutW: {
        // bounds, graphics mode, x/y scale, number of strings, the strings
        const uint32_t strings = r.u32(36);
        // Every EMRTEXT entry must fit before any is drawn.
        r.need(40, uint64_t(strings) * kEmrTextSize);
        for (uint32_t i = 0; i < strings; ++i)
            drawTextRun(readEmrText(r, 40 + i * kEmrTextSize, type == kPolyTextOutW));
        return;
    }
    default:
        return; // state the picture does not depend on, and records not drawn
    }
}

bool Player::play()
{
    const auto* base = reinterpret_cast<const uchar*>(m_data.constData());
    const qsizetype total = m_data.size();
    qsizetype at = 0;
    // Records are walked in order; each handler sees only its own bytes.
    while (at + 8 <= total) {
        const Rec head(base + at, 8);
        const uint32_t type = head.u32(0), size = head.u32(4);
        // A size under 8, not a multiple of 4, or past the data ends playback as damaged.
        if (size < 8 || (size & 3) != 0 || at + qsizetype(size) > total) return false;
        // The end record ends playback successfully; bytes after it are not read.
        if (type == kEof) return true;
        const Rec r(base + at, size);
        try {
            // Header and comment records, EMF+ data included, are skipped.
            if (type != kHeader && type != kComment) record(type, r);
        } catch (const Damaged&) {
            return false;
        }
        at += size;
    }
    return false; // no end-of-file record: cut short
}

bool Player::playOne(const uchar* p, uint32_t size)
{
    // Returns true for unknown types and for header, comment and end records, which draw nothing.
    if (size < 8) return false;
    const Rec r(p, size);
    try {
        const uint32_t type = r.u32(0);
        if (type != kHeader && type != kComment && type != kEof) record(type, r);
    } catch (const Damaged&) {
        return false;
    }
    return true;
}

// The viewer's own recordings and other single-image files: one SRCCOPY stretch-DIB record filling
// the frame and no other record. Its pixels are the picture, alpha and pixel depth kept.
struct Scan {
    // True only when the walk reached the end record with every record in bounds.
    bool ok = false;
    // Taken from the last EMF+ header comment seen: true when its dual flag is clear.
    bool emfPlusOnly = false;
    // Records not in the state list below.
    int drawing = 0;
    int records = 0; // every record but the header, comments and the end
    // Offset of the last stretch-DIB record; −1 when there is none.
    qsizetype stretchAt = -1;
};

Scan scan(const QByteArray& data)
{
    Scan s;
    const auto* base = reinterpret_cast<const uchar*>(data.constData());
    qsizetype at = 0;
    while (at + 8 <= data.size()) {
        const Rec head(base + at, 8);
        const uint32_t type = head.u32(0), size = head.u32(4);
        // A malformed record stops the scan with ok false.
        if (size < 8 || (size & 3) != 0 || at + qsizetype(size) > data.size()) return s;
        const Rec r(base + at, size);
        if (type == kEof) {
            s.ok = true;
            return s;
        }
        // EMF+ identifier at 12, the first EMF+ record's type at 16 and its flags at 18; the dual
        // flag is bit 0.
        if (type == kComment && size >= 24 && r.u32(12) == kEmfPlusId && r.u16(16) == 0x4001)
            s.emfPlusOnly = (r.u16(18) & 1) == 0; // the EMF+ header's dual flag
        // The listed types count as state; every other record counts as drawing.
        const bool state = type == kHeader || type == kComment || (type >= kSetWindowExtEx && type <= kSetViewportOrgEx)
            || type == kSetMapMode || type == kSetBkMode || type == kSetPolyFillMode || type == kSaveDc
            || type == kRestoreDc || type == kSetWorldTransform || type == kModifyWorldTransform || type == 98
            || type == kSetStretchBltMode || type == 20 || type == 16 || type == 13;
        // State records count here too, so a count of 1 means the file has exactly one record
        // besides header and comments.
        if (type != kHeader && type != kComment) ++s.records;
        if (!state) {
            ++s.drawing;
            if (type == kStretchDiBits) s.stretchAt = at;
        }
        at += size;
    }
    return s;
}

// handled false: the caller plays the file normally. handled true: the returned image, null or
// not, is the result.
QImage singleRaster(const QByteArray& data, qsizetype at, QSize picture, bool& handled)
{
    handled = false;
    const auto* base = reinterpret_cast<const uchar*>(data.constData());
    // The record's size is its own header field; scan already checked it lies within the data.
    const Rec r(base + at, Rec(base + at, 8).u32(4));
    try {
        // Only an SRCCOPY record with RGB colours and the full 80-byte fixed part qualifies.
        if (r.size() < 80 || r.u32(68) != kSrcCopy || r.u32(64) != 0) return {};
        const uint32_t offBmi = r.u32(48), cbBmi = r.u32(52), offBits = r.u32(56), cbBits = r.u32(60);
        r.need(offBmi, cbBmi);
        r.need(offBits, cbBits);
        if (cbBmi < 40) return {};
        const int32_t w = r.i32(offBmi + 4), rawH = r.i32(offBmi + 8);
        const uint32_t bpp = r.u16(offBmi + 14), compression = r.u32(offBmi + 16);
        const int32_t cxDest = r.i32(72), cyDest = r.i32(76);
        // Only a record that fills the picture from its top-left corner is the picture itself.
        if (r.i32(24) != 0 || r.i32(28) != 0 || std::abs(int64_t(cxDest) - picture.width()) > 1
            || std::abs(int64_t(cyDest) - picture.height()) > 1)
            return {};
        // Only uncompressed 24- and 32-bit DIBs take this path.
        if ((bpp != 24 && bpp != 32) || compression != 0 || w < 1 || rawH == 0) return {};
        const int64_t h = rawH < 0 ? -int64_t(rawH) : rawH;
        // Too large: the file is refused instead of played.
        if (!imagelimits::decodedSizeAllowed(w, h) || cxDest > kMaxDecodedSide || cyDest > kMaxDecodedSide) {
            handled = true; // beyond the limits: the file is refused
            return {};
        }
        const int64_t stride = ((int64_t(w) * bpp + 31) / 32) * 4;
        // Pixel data shorter than the rows: refused.
        if (stride * h > int64_t(cbBits)) {
            handled = true;
            return {};
        }
        QImage img(w, int(h), QImage::Format_ARGB32);
        if (img.isNull()) return {};
        const uchar* bits = r.at(offBits);
        for (int64_t y = 0; y < h; ++y) {
            const uchar* in = bits + stride * (rawH > 0 ? h - 1 - y : y);
            auto* o = reinterpret_cast<QRgb*>(img.scanLine(int(y)));
            for (int x = 0; x < w; ++x) {
                const uchar* px = in + size_t(x) * (bpp / 8);
                // 32-bit pixels keep their alpha; 24-bit ones are opaque.
                o[x] = qRgba(px[2], px[1], px[0], bpp == 32 ? px[3] : 255);
            }
        }
        // A destination size different from the DIB's size scales the image smoothly to it.
        if (cxDest > 0 && cyDest > 0 && (cxDest != w || cyDest != h))
            img = img.scaled(cxDest, cyDest, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        // A 24-bit source gives an image without alpha.
        if (bpp == 24) img = img.convertToFormat(QImage::Format_RGB888);
        handled = true;
        return img;
    } catch (const Damaged&) {
        handled = true;
        return {};
    }
}

QImage playChecked(const QByteArray& data)
{
    // Fields up to offset 88 are read from the header.
    if (data.size() < 88) return {};
    const auto* base = reinterpret_cast<const uchar*>(data.constData());
    // The header record is limited to its declared size and to the data.
    const Rec header(
        base, std::min<uint32_t>(Rec(base, 8).u32(4), uint32_t(std::min<qsizetype>(data.size(), 0x7FFFFFFF))));
    // Signature at 40.
    if (header.u32(0) != kHeader || header.size() < 88 || header.u32(40) != 0x464D4520) return {};
    const Scan s = scan(data);
    // Incomplete files, EMF+-only files and files with nothing to draw give no image.
    if (!s.ok || s.emfPlusOnly || s.drawing == 0) return {};
    // The picture's size: its frame (hundredths of a millimetre, inclusive) at 96 dpi; files
    // without a usable frame fall back to their bounds in device pixels.
    const QRectF frame = header.rectl(24);
    const QRectF bounds = header.rectl(8);
    const double devW = header.i32(72), devH = header.i32(76);
    double mmW = header.i32(80), mmH = header.i32(84);
    // A header of 108 bytes or more with positive micrometre sizes at 100 and 104 gives a finer
    // millimetre size.
    if (header.size() >= 108 && header.i32(100) > 0 && header.i32(104) > 0)
        mmW = header.i32(100) / 1000.0, mmH = header.i32(104) / 1000.0;
    // Device pixels per millimetre; 96 dpi when sizes are missing.
    const double dpmmX = devW > 0 && mmW > 0 ? devW / mmW : 96 / 25.4;
    const double dpmmY = devH > 0 && mmH > 0 ? devH / mmH : 96 / 25.4;
    QRectF frameDevice; // the frame in reference device pixels
    double outW, outH;
    if (frame.width() > 0 && frame.height() > 0) {
        frameDevice = QRectF(frame.x() / 100 * dpmmX, frame.y() / 100 * dpmmY, frame.width() / 100 * dpmmX,
            frame.height() / 100 * dpmmY);
        // A frame 26458 hundredths of a millimetre wide gives 26458 × 96 / 2540 ≈ 999.99, rounded
        // to 1000 pixels.
        outW = std::round(frame.width() * 96 / 2540);
        outH = std::round(frame.height() * 96 / 2540);
    } else if (bounds.width() >= 0 && bounds.height() >= 0) {
        // Bounds are inclusive, hence the +1.
        frameDevice = QRectF(bounds.x(), bounds.y(), bounds.width() + 1, bounds.height() + 1);
        outW = std::round((bounds.width() + 1) / dpmmX * 96 / 25.4);
        outH = std::round((bounds.height() + 1) / dpmmY * 96 / 25.4);
    } else {
        return {};
    }
    if (!std::isfinite(outW) || !std::isfinite(outH) || !imagelimits::decodedSizeAllowed(int64_t(outW), int64_t(outH))
        || frameDevice.width() <= 0 || frameDevice.height() <= 0)
        return {};
    // One stretch-DIB record and nothing else: its pixels may be the picture itself.
    if (s.records == 1 && s.stretchAt >= 0) {
        bool handled = false;
        QImage single = singleRaster(data, s.stretchAt, QSize(int(outW), int(outH)), handled);
        if (handled) return single;
    }
    // Handle count at 56; it sizes the object table.
    const uint32_t handles = header.u16(56);

    QImage canvas(int(outW), int(outH), QImage::Format_RGB32);
    if (canvas.isNull()) return {};
    // Parts no record paints stay white.
    canvas.fill(Qt::white);
    // Moves the frame's corner to the origin, then scales the frame to the output size: a frame
    // 1920 device pixels wide drawn 1000 pixels wide scales by about 0.52.
    const QTransform deviceToOutput = QTransform::fromTranslate(-frameDevice.x(), -frameDevice.y())
        * QTransform::fromScale(outW / frameDevice.width(), outH / frameDevice.height());
    {
        // The scope ends the player, and with it its painter, before the canvas is returned.
        Player player(data, canvas, deviceToOutput, dpmmX, dpmmY, std::max<uint32_t>(handles, 1));
        // A damaged file gives no image; what was drawn so far is discarded.
        if (!player.play()) return {};
    }
    return canvas;
}

// The Windows code page of a font character set (LOGFONT lfCharSet) and whether its characters
// may take more than one byte; null for byte-for-byte reading.
struct CodePage {
    const char* name;
    bool multiByte;
};

// Names go to QStringDecoder; multiByte marks sets whose bytes must be fed one at a time to find
// where characters end.
CodePage codePageOf(uint8_t charset)
{
    switch (charset) {
    case 2:
        // No name: the bytes are read byte for byte.
        return {nullptr, false}; // SYMBOL: each byte is the font's own code
    case 77:
        return {"macintosh", false};
    case 128:
        return {"windows-932", true}; // SHIFTJIS
    case 129:
        return {"windows-949", true}; // HANGUL
    case 134:
        return {"windows-936", true}; // GB2312
    case 136:
        return {"windows-950", true}; // CHINESEBIG5
    case 161:
        return {"windows-1253", false}; // GREEK
    case 162:
        return {"windows-1254", false}; // TURKISH
    case 163:
        return {"windows-1258", false}; // VIETNAMESE
    case 177:
        return {"windows-1255", false}; // HEBREW
    case 178:
        return {"windows-1256", false}; // ARABIC
    case 186:
        return {"windows-1257", false}; // BALTIC
    case 204:
        return {"windows-1251", false}; // RUSSIAN
    case 222:
        return {"windows-874", false}; // THAI
    case 238:
        return {"windows-1250", false}; // EASTEUROPE
    case 255:
        return {"IBM437", false}; // OEM
    default:
        return {"windows-1252", false}; // ANSI, DEFAULT, and sets without a converter (JOHAB)
    }
}

} // namespace

QString textFromCharset(QByteArrayView bytes, uint8_t charset, std::vector<uint32_t>* ends)
{
    const CodePage page = codePageOf(charset);
    // An unnamed page gives an invalid decoder.
    QStringDecoder decoder = page.name ? QStringDecoder(page.name) : QStringDecoder();
    // Symbol fonts, and code pages this Qt has no converter for: byte for byte.
    QString text = decoder.isValid() ? QString() : QString::fromLatin1(bytes);
    // Decodes at once unless character ends are wanted for a multibyte set.
    if (decoder.isValid() && !(page.multiByte && ends)) text = decoder(bytes);
    if (!ends) return text;
    // One UTF-16 unit per byte: each unit ends at its own byte.
    if (text.size() == bytes.size()) {
        ends->resize(size_t(bytes.size()));
        for (size_t i = 0; i < ends->size(); ++i)
            (*ends)[i] = uint32_t(i + 1);
        return text;
    }
    // A byte at a time: a character is complete at the byte that makes the converter give it.
    QStringDecoder stepper(page.name);
    text.clear();
    ends->clear();
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        const QString part = stepper(bytes.sliced(i, 1));
        text += part;
        // Each unit the byte completes gets end i + 1; a byte that completes nothing adds no
        // entry, and a surrogate pair adds two with the same end.
        ends->insert(ends->end(), size_t(part.size()), uint32_t(i + 1));
    }
    return text;
}

struct EmfRecordPlayer::Impl {
    QByteArray noFile; // records come one at a time, not from a file the player walks
    Player player;
    // Identity device transform and 96 dpi: records are drawn in canvas pixels.
    Impl(QImage& canvas, uint32_t handles)
        : player(noFile, canvas, QTransform(), 96 / 25.4, 96 / 25.4, std::max<uint32_t>(handles, 1))
    {
    }
};

EmfRecordPlayer::EmfRecordPlayer(QImage& canvas, uint32_t handles)
    : m_impl(std::make_unique<Impl>(canvas, handles))
{
}

EmfRecordPlayer::~EmfRecordPlayer() = default;

bool EmfRecordPlayer::play(const QByteArray& record)
{
    // A record longer than 32 bits can express is refused.
    if (record.size() > qsizetype(UINT32_MAX)) return false;
    return m_impl->player.playOne(reinterpret_cast<const uchar*>(record.constData()), uint32_t(record.size()));
}

QImage playEmf(const QByteArray& data)
{
    // Any read past a record or the header marks the file as damaged.
    try {
        // Damaged thrown while reading the header in playChecked also ends here, as no image.
        return playChecked(data);
    } catch (const Damaged&) {
        return {};
    }
}

} // namespace gdiplus::detail
