// The enhanced metafile player, one kind of record at a time: small metafiles written here draw
// where their geometry says. A 96 dpi reference device in text mode makes one logical unit one
// pixel, so every probe is worked out by hand from the record's numbers.
#include "gdiplus/emf.h"

#include <QImage>
#include <QRect>
#include <QString>
#include <cstring>
#include <gtest/gtest.h>
#include <initializer_list>
#include <vector>

using namespace gdiplus;
using namespace Qt::StringLiterals;

namespace {

constexpr uint32_t kStock = 0x80000000u;
constexpr uint32_t kNullPen = kStock | 8;
constexpr uint32_t kRed = 0x0000FF, kGreen = 0x00FF00, kBlue = 0xFF0000, kBlack = 0, kYellow = 0x00FFFF;

uint32_t fbits(float f)
{
    uint32_t v;
    std::memcpy(&v, &f, 4);
    return v;
}

uint32_t pt16(int x, int y)
{
    return uint32_t(uint16_t(int16_t(x))) | (uint32_t(uint16_t(int16_t(y))) << 16);
}

// Writes a metafile of w x h pixels record by record.
class Emf {
public:
    Emf& rec(uint32_t type, std::initializer_list<uint32_t> words, const QByteArray& tail = {})
    {
        const uint32_t size = uint32_t(8 + words.size() * 4 + tail.size());
        put(type);
        put(size);
        for (uint32_t w : words)
            put(w);
        m_body.append(tail);
        ++m_records;
        return *this;
    }
    // A brush of one colour made and selected into the context, with no outline.
    Emf& solid(uint32_t colour, uint32_t handle = 1)
    {
        rec(39, {handle, 0, colour, 0}); // CreateBrushIndirect
        rec(37, {handle}); // SelectObject
        return rec(37, {kNullPen});
    }
    QByteArray finish(int w, int h)
    {
        rec(14, {0, 16, 20}); // EOF
        QByteArray header;
        const auto h32 = [&](uint32_t v) {
            for (int i = 0; i < 4; ++i)
                header.append(char((v >> (8 * i)) & 0xFF));
        };
        const auto hmm = [](int px) { return uint32_t(px * 2540 / 96); };
        for (uint32_t v : {1u, 108u, 0u, 0u, uint32_t(w - 1), uint32_t(h - 1), 0u, 0u, hmm(w), hmm(h), 0x464D4520u,
                 0x10000u, uint32_t(108 + m_body.size()), uint32_t(m_records + 1), 16u, 0u, 0u, 0u, 1920u, 1080u, 508u,
                 286u, 0u, 0u, 0u, 508000u, 285750u})
            h32(v);
        return header + m_body;
    }

private:
    void put(uint32_t v)
    {
        for (int i = 0; i < 4; ++i)
            m_body.append(char((v >> (8 * i)) & 0xFF));
    }
    QByteArray m_body;
    int m_records = 0;
};

// A bitmap info header and bottom-up 24-bit rows for a DIB of w x h pixels given top row first.
QByteArray dib(int w, int h, const std::vector<uint32_t>& topDown)
{
    QByteArray b;
    const auto p32 = [&](uint32_t v) {
        for (int i = 0; i < 4; ++i)
            b.append(char((v >> (8 * i)) & 0xFF));
    };
    for (uint32_t v : {40u, uint32_t(w), uint32_t(h), 1u | (24u << 16), 0u, 0u, 0u, 0u, 0u, 0u})
        p32(v);
    const int stride = (w * 3 + 3) / 4 * 4;
    for (int y = h - 1; y >= 0; --y) {
        QByteArray row(stride, '\0');
        for (int x = 0; x < w; ++x) {
            const uint32_t c = topDown[size_t(y * w + x)]; // 0x00BBGGRR
            row[x * 3] = char((c >> 16) & 0xFF);
            row[x * 3 + 1] = char((c >> 8) & 0xFF);
            row[x * 3 + 2] = char(c & 0xFF);
        }
        b.append(row);
    }
    return b;
}

QByteArray utf16(const char* text)
{
    QByteArray b;
    for (const char* c = text; *c; ++c) {
        b.append(*c);
        b.append('\0');
    }
    while (b.size() % 4)
        b.append('\0');
    return b;
}

struct Probe {
    int x, y;
    uint32_t colour; // 0x00BBGGRR; white where nothing is drawn
};

struct Case {
    const char* name;
    QByteArray emf;
    int width, height;
    std::vector<Probe> probes;
};

constexpr uint32_t kWhite = 0xFFFFFF;

std::vector<Case> cases()
{
    std::vector<Case> out;
    const auto add = [&](const char* name, Emf e, int w, int h, std::vector<Probe> probes) {
        out.push_back({name, e.finish(w, h), w, h, std::move(probes)});
    };
    add("Rectangle", Emf().solid(kRed).rec(43, {5, 5, 20, 15}), 40, 30,
        {{10, 10, kRed}, {25, 10, kWhite}, {3, 3, kWhite}, {10, 18, kWhite}});
    add("Ellipse", Emf().solid(kBlue).rec(42, {0, 0, 40, 30}), 40, 30,
        {{20, 15, kBlue}, {1, 1, kWhite}, {38, 28, kWhite}, {2, 15, kBlue}});
    add("RoundRectangle", Emf().solid(kGreen).rec(44, {0, 0, 40, 30, 20, 20}), 40, 30,
        {{20, 15, kGreen}, {1, 1, kWhite}, {20, 1, kGreen}, {1, 15, kGreen}});
    // Start at 0 degrees (40, 20), end at 90 degrees (20, 0), counterclockwise: the top-right quarter.
    add("Pie", Emf().solid(kRed).rec(47, {0, 0, 40, 40, 40, 20, 20, 0}), 40, 40,
        {{30, 10, kRed}, {25, 15, kRed}, {10, 10, kWhite}, {30, 30, kWhite}});
    // The same ends as a chord: only the part beyond the line from (40, 20) to (20, 0).
    add("Chord", Emf().solid(kRed).rec(46, {0, 0, 40, 40, 40, 20, 20, 0}), 40, 40,
        {{32, 8, kRed}, {25, 15, kWhite}, {10, 30, kWhite}});
    // A 4-pixel pen along the arc: counterclockwise the short way through 45 degrees, clockwise
    // the long way through the bottom.
    add("ArcCounterclockwise", Emf().rec(38, {1, 0, 4, 0, kGreen}).rec(37, {1}).rec(45, {0, 0, 40, 40, 40, 20, 20, 0}),
        40, 40, {{34, 6, kGreen}, {20, 38, kWhite}, {20, 20, kWhite}});
    add("ArcClockwise",
        Emf().rec(57, {2}).rec(38, {1, 0, 4, 0, kGreen}).rec(37, {1}).rec(45, {0, 0, 40, 40, 40, 20, 20, 0}), 40, 40,
        {{34, 6, kWhite}, {20, 38, kGreen}, {1, 20, kGreen}});
    // Two squares one inside the other, both clockwise: a hole when alternating, filled when winding.
    const QByteArray squares = [] {
        QByteArray b;
        for (uint32_t v : {pt16(0, 0), pt16(40, 0), pt16(40, 40), pt16(0, 40), pt16(10, 10), pt16(30, 10), pt16(30, 30),
                 pt16(10, 30)})
            for (int i = 0; i < 4; ++i)
                b.append(char((v >> (8 * i)) & 0xFF));
        return b;
    }();
    add("PolyPolygon16Alternate", Emf().solid(kBlue).rec(91, {0, 0, 40, 40, 2, 8, 4, 4}, squares), 40, 40,
        {{20, 20, kWhite}, {5, 5, kBlue}, {35, 20, kBlue}});
    add("PolyPolygon16Winding", Emf().rec(19, {2}).solid(kBlue).rec(91, {0, 0, 40, 40, 2, 8, 4, 4}, squares), 40, 40,
        {{20, 20, kBlue}, {5, 5, kBlue}});
    add("Polyline16",
        Emf().rec(38, {1, 0, 5, 0, kBlack}).rec(37, {1}).rec(87, {0, 0, 40, 40, 2, pt16(0, 20), pt16(40, 20)}), 40, 40,
        {{20, 20, kBlack}, {20, 10, kWhite}, {20, 30, kWhite}});
    // Tenths of a millimetre with y up, origin moved to (10, 5): 53 units are 20 pixels.
    add("LoMetricMapping", Emf().rec(17, {2}).rec(12, {10, 5}).solid(kRed).rec(43, {0, 0, 53, uint32_t(-53)}), 40, 30,
        {{15, 10, kRed}, {5, 10, kWhite}, {15, 2, kWhite}, {35, 10, kWhite}});
    // Window 100 x 100 from (50, 0) onto a 40 x 40 viewport: (50, 0)-(100, 50) is (0, 0)-(20, 20).
    add("AnisotropicMapping",
        Emf()
            .rec(17, {8})
            .rec(9, {100, 100})
            .rec(11, {40, 40})
            .rec(10, {50, 0})
            .solid(kGreen)
            .rec(43, {50, 0, 100, 50}),
        40, 40, {{10, 10, kGreen}, {25, 10, kWhite}, {10, 25, kWhite}});
    // Twice as large and 10 to the right.
    add("WorldTransform", Emf().rec(35, {fbits(2), 0, 0, fbits(2), fbits(10), 0}).solid(kBlue).rec(43, {0, 0, 5, 5}),
        40, 30, {{15, 5, kBlue}, {5, 5, kWhite}, {22, 5, kWhite}, {15, 12, kWhite}});
    // Clip to the left half, save, clip to the left quarter, fill everything red; restore (back to
    // the left half) and fill the lower half blue.
    add("ClipSaveRestore",
        Emf()
            .rec(30, {0, 0, 20, 40})
            .rec(33, {})
            .rec(30, {0, 0, 10, 40})
            .solid(kRed)
            .rec(43, {0, 0, 40, 40})
            .rec(34, {uint32_t(-1)})
            .solid(kBlue, 2)
            .rec(43, {0, 20, 40, 40}),
        40, 40, {{5, 5, kRed}, {15, 5, kWhite}, {30, 5, kWhite}, {5, 30, kBlue}, {15, 30, kBlue}, {30, 30, kWhite}});
    // A path: triangle above the diagonal, filled.
    add("PathFill",
        Emf()
            .solid(kGreen)
            .rec(59, {})
            .rec(27, {5, 5})
            .rec(54, {35, 5})
            .rec(54, {35, 35})
            .rec(61, {})
            .rec(60, {})
            .rec(62, {0, 0, 40, 40}),
        40, 40, {{30, 10, kGreen}, {10, 30, kWhite}});
    // A pattern blit with the selected brush.
    add("BitBltPattern",
        Emf().solid(kGreen).rec(
            76, {5, 5, 14, 14, 5, 5, 10, 10, 0x00F00021, 0, 0, fbits(1), 0, 0, fbits(1), 0, 0, 0, 0, 0, 0, 0, 0}),
        40, 30, {{10, 10, kGreen}, {3, 3, kWhite}, {17, 17, kWhite}});
    // A 2 x 1 bitmap (red, blue) stretched over 40 x 20: each colour on its own half.
    const QByteArray twoPixels = dib(2, 1, {kRed, kBlue});
    add("StretchBlt",
        Emf().rec(77,
            {0, 0, 39, 19, 0, 0, 40, 20, 0x00CC0020, 0, 0, fbits(1), 0, 0, fbits(1), 0, 0, 0, 0, 108, 40, 148,
                uint32_t(twoPixels.size() - 40), 2, 1},
            twoPixels),
        40, 30, {{10, 10, kRed}, {30, 10, kBlue}, {20, 25, kWhite}});
    // A bottom-up 1 x 2 bitmap (yellow above green) onto the lower 20 rows.
    const QByteArray column = dib(1, 2, {kYellow, kGreen});
    // A geometric pen with a user style of 10 on, 10 off and flat ends: gaps where the style says.
    add("UserStyleDashes",
        Emf()
            .rec(95, {1, 0, 0, 0, 0, 0x10207, 4, 0, kBlack, 0, 2, 10, 10})
            .rec(37, {1})
            .rec(87, {0, 0, 80, 20, 2, pt16(0, 10), pt16(80, 10)}),
        80, 20,
        {{5, 10, kBlack}, {15, 10, kWhite}, {25, 10, kBlack}, {35, 10, kWhite}, {65, 10, kBlack}, {75, 10, kWhite}});
    // A cosmetic pen's style counts pixels whatever the transform: 4 on, 4 off at twice the size
    // (the half pixel down puts the one-pixel line on a row of pixels).
    add("CosmeticUserStyleCountsPixels",
        Emf()
            .rec(35, {fbits(2), 0, 0, fbits(2), 0, fbits(0.5f)})
            .rec(95, {1, 0, 0, 0, 0, 0x7, 1, 0, kBlack, 0, 2, 4, 4})
            .rec(37, {1})
            .rec(87, {0, 0, 40, 10, 2, pt16(0, 5), pt16(40, 5)}),
        80, 20, {{1, 10, kBlack}, {6, 10, kWhite}, {10, 10, kBlack}, {14, 10, kWhite}});
    // CreatePen's style word carries the end cap and join: flat ends and a mitred corner, then
    // square ends and a bevelled corner, on a 10-pixel pen.
    const auto corner = [](uint32_t style) {
        return Emf()
            .rec(38, {1, style, 10, 0, kBlack})
            .rec(37, {1})
            .rec(87, {0, 0, 40, 40, 3, pt16(10, 30), pt16(30, 30), pt16(30, 10)});
    };
    add("CreatePenFlatCapMiterJoin", corner(0x2200), 40, 40,
        {{20, 30, kBlack}, {34, 34, kBlack}, {7, 30, kWhite}, {30, 7, kWhite}});
    add("CreatePenSquareCapBevelJoin", corner(0x1100), 40, 40,
        {{20, 30, kBlack}, {33, 33, kWhite}, {31, 31, kBlack}, {5, 25, kBlack}, {25, 5, kBlack}});
    // Short segments of a one-pixel pen, as a dotted grid is drawn: no caps (GDI's one-pixel line
    // stops before its last pixel), so the dots stay apart.
    add("OnePixelSegmentsStayApart",
        Emf()
            .rec(35, {fbits(1), 0, 0, fbits(1), 0, fbits(0.5f)})
            .rec(38, {1, 0, 1, 0, kBlack})
            .rec(37, {1})
            .rec(27, {10, 10})
            .rec(54, {12, 10})
            .rec(27, {14, 10})
            .rec(54, {16, 10}),
        30, 20, {{11, 10, kBlack}, {15, 10, kBlack}, {9, 10, kWhite}, {12, 10, kWhite}, {13, 10, kWhite}});
    add("StretchDiBits",
        Emf().rec(81,
            {0, 20, 39, 39, 0, 20, 0, 0, 1, 2, 80, 40, 120, uint32_t(column.size() - 40), 0, 0x00CC0020, 40, 20},
            column),
        40, 40, {{20, 25, kYellow}, {20, 35, kGreen}, {20, 10, kWhite}});
    return out;
}

bool near(QRgb pixel, uint32_t colour)
{
    const int r = int(colour & 0xFF), g = int((colour >> 8) & 0xFF), b = int((colour >> 16) & 0xFF);
    return std::abs(qRed(pixel) - r) <= 40 && std::abs(qGreen(pixel) - g) <= 40 && std::abs(qBlue(pixel) - b) <= 40;
}

} // namespace

TEST(EmfPlayer, RecordsDrawWhereTheirGeometrySays)
{
    for (const Case& c : cases()) {
        SCOPED_TRACE(c.name);
        const Bitmap b = decodeEmf(c.emf);
        ASSERT_FALSE(b.isEmpty());
        ASSERT_EQ(b.width(), c.width);
        ASSERT_EQ(b.height(), c.height);
        const QImage img = b.toArgb32();
        for (const Probe& p : c.probes) {
            SCOPED_TRACE(testing::Message() << "(" << p.x << ", " << p.y << ")");
            EXPECT_TRUE(near(img.pixel(p.x, p.y), p.colour)) << std::hex << img.pixel(p.x, p.y);
        }
    }
}

namespace {

// A 20-pixel DejaVu Sans font record (handle 1) in a character set, selected, black text on a
// transparent background, with a text alignment.
Emf fontAndText(uint8_t charset, uint32_t align)
{
    QByteArray font;
    for (uint32_t v : {uint32_t(-20), 0u, 0u, 0u, 400u, uint32_t(charset) << 24, 0u})
        for (int i = 0; i < 4; ++i)
            font.append(char((v >> (8 * i)) & 0xFF));
    QByteArray face = utf16("DejaVu Sans");
    face.resize(64, '\0');
    font.append(face);
    Emf e;
    e.rec(82, {1}, font).rec(37, {1}).rec(24, {kBlack}).rec(18, {1}).rec(22, {align});
    return e;
}

void put32(QByteArray& b, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        b.append(char((v >> (8 * i)) & 0xFF));
}

QByteArray padded(QByteArray b)
{
    while (b.size() % 4)
        b.append('\0');
    return b;
}

// One string of a text record: its reference, options and rectangle, its characters (bytes, or
// UTF-16 units for the wide form) and its spacing array.
struct TextString {
    int x, y;
    uint32_t options;
    QRect box;
    QByteArray chars;
    uint32_t count;
    std::vector<int32_t> dx;
};

// The strings' EmrText structures (their offsets counted from a record start where the first
// structure sits at `at`), then their characters and spacing arrays.
QByteArray emrTexts(const std::vector<TextString>& strings, uint32_t at)
{
    QByteArray head, tail;
    uint32_t next = at + uint32_t(strings.size()) * 40;
    for (const TextString& t : strings) {
        const QByteArray chars = padded(t.chars);
        const uint32_t offString = next;
        const uint32_t offDx = t.dx.empty() ? 0 : offString + uint32_t(chars.size());
        for (uint32_t v : {uint32_t(t.x), uint32_t(t.y), t.count, offString, t.options, uint32_t(t.box.left()),
                 uint32_t(t.box.top()), uint32_t(t.box.right() + 1), uint32_t(t.box.bottom() + 1), offDx})
            put32(head, v);
        tail.append(chars);
        for (int32_t d : t.dx)
            put32(tail, uint32_t(d));
        next = at + uint32_t(strings.size()) * 40 + uint32_t(tail.size());
    }
    return head + tail;
}

QByteArray utf16Of(const QString& text)
{
    return QByteArray(reinterpret_cast<const char*>(text.utf16()), text.size() * 2);
}

int darkPixels(const QImage& img)
{
    int dark = 0;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            if (qGray(img.pixel(x, y)) < 128) ++dark;
    return dark;
}

} // namespace

TEST(EmfPlayer, TextIsDrawnInsideItsBox)
{
    // 20-pixel DejaVu Sans, "HH" with its top-left at (4, 4): dark pixels inside the glyphs' box,
    // none below it or right of it.
    Emf e = fontAndText(0, 0);
    const QByteArray text = utf16("HH");
    e.rec(84, {0, 0, 60, 40, 1, 0, 0, 4, 4, 2, 76, 0, 0, 0, 0, 0, 0}, text);
    const Bitmap b = decodeEmf(e.finish(60, 40));
    ASSERT_FALSE(b.isEmpty());
    const QImage img = b.toArgb32();
    int inside = 0, outside = 0;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x) {
            if (qGray(img.pixel(x, y)) > 100) continue;
            (x >= 4 && x < 36 && y >= 4 && y < 26 ? inside : outside)++;
        }
    EXPECT_GT(inside, 60);
    EXPECT_EQ(outside, 0);
}

// Text in 8-bit characters is read in the selected font's character set and drawn exactly as the
// same text in UTF-16, with the same alignment, spacing (one entry per byte, summed over the bytes
// of a character) and clip rectangle.
TEST(EmfPlayer, EightBitTextDrawsAsItsWideFormDoes)
{
    struct Row {
        const char* name;
        uint8_t charset;
        QByteArray bytes;
        QString wide;
        uint32_t align;
        int x, y;
        std::vector<int32_t> dxBytes, dxWide;
        uint32_t options = 0;
        QRect box = {};
    };
    const Row rows[] = {
        {"Windows1252", 0, "Gr\xfc\xdf\x65 \x80\x9c", u"Grüße €œ"_s, 0, 4, 4, {}, {}},
        {"DefaultCharsetCentredOnTheBaselineWithSpacing", 1, "Gr\xfc\xdf\x65 \xe9t\xe9", u"Grüße été"_s, 6 | 24, 80, 30,
            std::vector<int32_t>(9, 15), std::vector<int32_t>(9, 15)},
        {"Russian1251", 204, "\xcf\xf0\xe8\xe2\xe5\xf2", u"Привет"_s, 0, 4, 4, {}, {}},
        {"EastEurope1250", 238, "\xa3\xf3\x64\x9f", u"Łódź"_s, 0, 4, 4, {}, {}},
        {"Greek1253", 161, "\xc1\xe8\xde\xed\xe1", u"Αθήνα"_s, 0, 4, 4, {}, {}},
        {"ShiftJisSpacingPerByte", 128, "\x82\xa0\x41\x82\xa2", u"あAい"_s, 0, 4, 4, {12, 8, 10, 14, 6}, {20, 10, 20}},
        {"SymbolByteForByte", 2, "abc", u"abc"_s, 0, 4, 4, {}, {}},
        {"ClippedRightAligned", 0, "Gr\xfc\xdf\x65", u"Grüße"_s, 2, 100, 4, {}, {}, 4, QRect(40, 0, 40, 40)},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const auto picture = [&](bool wide) {
            const TextString t {row.x, row.y, row.options, row.box, wide ? utf16Of(row.wide) : row.bytes,
                uint32_t(wide ? row.wide.size() : row.bytes.size()), wide ? row.dxWide : row.dxBytes};
            Emf e = fontAndText(row.charset, row.align);
            e.rec(wide ? 84 : 83, {0, 0, 160, 40, 1, 0, 0}, emrTexts({t}, 36));
            return decodeEmf(e.finish(160, 40)).toArgb32();
        };
        const QImage wide = picture(true);
        const QImage narrow = picture(false);
        ASSERT_FALSE(wide.isNull());
        ASSERT_FALSE(narrow.isNull());
        EXPECT_GT(darkPixels(wide), 40);
        EXPECT_EQ(narrow, wide);
    }
}

// A PolyTextOut record draws each of its strings as a text record of its own would.
TEST(EmfPlayer, PolyTextOutDrawsEachString)
{
    const std::vector<TextString> narrow = {
        {4, 4, 0, {}, "Gr\xfc\xdf\x65", 5, {}},
        {10, 24, 0, {}, "\xe9t\xe9", 3, {14, 14, 14}},
    };
    const std::vector<TextString> wide = {
        {4, 4, 0, {}, utf16Of(u"Grüße"_s), 5, {}},
        {10, 24, 0, {}, utf16Of(u"été"_s), 3, {14, 14, 14}},
    };
    Emf separate = fontAndText(0, 0);
    for (const TextString& t : wide)
        separate.rec(84, {0, 0, 120, 50, 1, 0, 0}, emrTexts({t}, 36));
    const QImage expected = decodeEmf(separate.finish(120, 50)).toArgb32();
    ASSERT_GT(darkPixels(expected), 60);
    for (const bool isWide : {false, true}) {
        SCOPED_TRACE(isWide ? "PolyTextOutW" : "PolyTextOutA");
        Emf e = fontAndText(0, 0);
        e.rec(isWide ? 97 : 96, {0, 0, 120, 50, 1, 0, 0, 2}, emrTexts(isWide ? wide : narrow, 40));
        EXPECT_EQ(decodeEmf(e.finish(120, 50)).toArgb32(), expected);
    }
}

// Text and pen records whose counts run past their record mark the file as damaged.
TEST(EmfPlayer, TextAndPenRecordsRunningPastThemselvesAreDamage)
{
    const TextString fits {4, 4, 0, {}, "abc", 3, {10, 10, 10}};
    TextString longer = fits;
    longer.count = 4000; // characters beyond the record's end
    TextString spacedPast = fits;
    spacedPast.dx.pop_back(); // the spacing array one entry short
    struct Row {
        const char* name;
        Emf emf;
        bool damaged;
    };
    const auto text = [](uint32_t type, const std::vector<TextString>& strings, uint32_t count) {
        Emf e = fontAndText(0, 0);
        if (type == 96 || type == 97) return e.rec(type, {0, 0, 40, 40, 1, 0, 0, count}, emrTexts(strings, 40));
        return e.rec(type, {0, 0, 40, 40, 1, 0, 0}, emrTexts(strings, 36));
    };
    const Row rows[] = {
        {"ExtTextOutA", text(83, {fits}, 1), false},
        {"ExtTextOutACharactersPastTheRecord", text(83, {longer}, 1), true},
        {"ExtTextOutASpacingPastTheRecord", text(83, {spacedPast}, 1), true},
        {"PolyTextOutA", text(96, {fits, fits}, 2), false},
        {"PolyTextOutAStringsPastTheRecord", text(96, {fits, fits}, 0x10000000), true},
        {"PolyTextOutWCharactersPastTheRecord", text(97, {fits, longer}, 2), true},
        {"ExtCreatePenUserStyle", Emf().rec(95, {1, 0, 0, 0, 0, 0x10207, 4, 0, 0, 0, 2, 10, 10}), false},
        {"ExtCreatePenStyleEntriesPastTheRecord", Emf().rec(95, {1, 0, 0, 0, 0, 0x10207, 4, 0, 0, 0, 12, 10, 10}),
            true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Emf e = row.emf;
        EXPECT_EQ(decodeEmf(e.finish(40, 40)).isEmpty(), row.damaged);
    }
}
