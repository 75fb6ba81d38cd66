// The enhanced metafile player, one kind of record at a time: small metafiles written here draw
// where their geometry says. A 96 dpi reference device in text mode makes one logical unit one
// pixel, so every probe is worked out by hand from the record's numbers.
#include "gdiplus/emf.h"

#include <QImage>
#include <cstring>
#include <gtest/gtest.h>
#include <initializer_list>
#include <vector>

using namespace gdiplus;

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

TEST(EmfPlayer, TextIsDrawnInsideItsBox)
{
    // 20-pixel DejaVu Sans, "HH" with its top-left at (4, 4): dark pixels inside the glyphs' box,
    // none below it or right of it.
    QByteArray font;
    for (uint32_t v : {uint32_t(-20), 0u, 0u, 0u, 400u, 0u, 0u})
        for (int i = 0; i < 4; ++i)
            font.append(char((v >> (8 * i)) & 0xFF));
    QByteArray face = utf16("DejaVu Sans");
    face.resize(64, '\0');
    font.append(face);
    Emf e;
    e.rec(82, {1}, font).rec(37, {1}).rec(24, {kBlack}).rec(18, {1}).rec(22, {0});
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
