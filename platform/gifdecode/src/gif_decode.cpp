// The first image of a GIF, read byte by byte by the same rules as Qt's reader (its handling of
// damaged streams, interlaced rows, colours beyond the table and the transparent index included),
// so a picture looks the same whichever layer reads it; but into one byte a pixel, and no further
// than the stream can still reach the screen.
#include "gifdecode/gif_decode.h"

#include <algorithm>
#include <cstring>
#include <memory>

namespace gifdecode {

namespace {

/// The colour Qt gives an index beyond the colour table.
constexpr QRgb kTransparent = 0x00FFFFFF;
constexpr int kMaxLzwBits = 12;
/// The disposal that restores what was under an image.
constexpr int kRestorePrevious = 3;
/// Qt's reader takes the file in blocks of this many bytes; whether a damaged stream still gives
/// its picture depends on whether the damage lies in the last one.
constexpr qsizetype kReadBlock = 4096;

quint16 le16(const uchar* p)
{
    return quint16(p[0] | (p[1] << 8));
}

bool isGif(QByteArrayView bytes)
{
    return bytes.size() >= 6
        && (std::memcmp(bytes.data(), "GIF87a", 6) == 0 || std::memcmp(bytes.data(), "GIF89a", 6) == 0);
}

/// The reading of the first image. Field names follow the GIF format's own terms.
class Reader {
public:
    Reader(QByteArrayView bytes, FirstImage& out)
        : m_data(reinterpret_cast<const uchar*>(bytes.data()))
        , m_size(bytes.size())
        , m_out(out)
    {
    }

    Status read();

private:
    Status run();
    enum class State {
        Header,
        LogicalScreenDescriptor,
        GlobalColorMap,
        LocalColorMap,
        Introducer,
        ImageDescriptor,
        TableImageLzwSize,
        ImageDataBlockSize,
        ImageDataBlock,
        ExtensionLabel,
        GraphicControlExtension,
        ApplicationExtension,
        NetscapeExtensionBlockSize,
        NetscapeExtensionBlock,
        SkipBlockSize,
        SkipBlock,
        Done,
        Error,
    };
    enum class Step { Next, ImageEnds, Fails, TooLarge };

    Step take(uchar ch);
    Step imageDescriptor();
    Step imageData(uchar ch);
    /// Writes index `index` at the current place and moves on; false once nothing the stream
    /// still holds can reach the screen.
    bool put(uchar index);
    void nextRow();
    /// Notes how far the current row was given.
    void keepRow();
    QRgb colour(uchar index) const;
    bool reachesScreen() const { return !(m_outOfBounds && (m_left >= m_screenWidth || m_y >= m_screenHeight)); }

    const uchar* m_data;
    qsizetype m_size;
    FirstImage& m_out;

    State m_state = State::Header;
    uchar m_hold[16] {};
    int m_count = 0;
    int m_colourCount = 0; // colours read of the table being read
    int m_expectCount = 0;

    int m_screenWidth = 0, m_screenHeight = 0;
    bool m_globalMap = false, m_localMap = false;
    int m_globalColours = 0, m_localColours = 0, m_colours = 0;
    int m_background = -1;
    int m_transparent = -1;
    int m_fillIndex = -1; // the index whose colour the screen around the image takes
    int m_disposal = 0; // what the last graphic control asks to be done with the image after it
    std::array<QRgb, 257> m_global {};
    std::array<QRgb, 257> m_local {};

    bool m_started = false; // an image descriptor was read
    int m_left = 0, m_top = 0, m_width = 0, m_height = 0, m_right = 0, m_bottom = 0;
    int m_x = 0, m_y = 0;
    int m_interlace = 0;
    bool m_outOfBounds = false;
    uchar* m_row = nullptr; // row m_y, while it lies on the screen
    int m_rowGiven = 0; // pixels of row m_y given so far
    int64_t m_pixelsLeft = 0; // what a stream may give before it is taken as ending
    bool m_gaveData = false; // a byte of pixel data was read whole

    int m_lzwSize = 0, m_codeSize = 0, m_clearCode = 0, m_endCode = 0, m_maxCodeSize = 0, m_maxCode = 0;
    int m_firstCode = 0, m_oldCode = 0;
    bool m_needFirst = true;
    uint32_t m_accum = 0;
    int m_bitCount = 0;
    static constexpr int kEnded = -32768; // m_bitCount after the end code: the rest is not read
    std::unique_ptr<short[]> m_stack {new short[(1 << kMaxLzwBits) * 4]()};
    short* m_prefix = m_stack.get() + (1 << kMaxLzwBits) * 2;
    short* m_suffix = m_stack.get() + (1 << kMaxLzwBits) * 3;
    short* m_sp = m_stack.get();
};

QRgb Reader::colour(uchar index) const
{
    if (index > m_colours) return kTransparent;
    const bool mapped = m_localMap || m_globalMap;
    const QRgb c = !mapped ? 0 : m_localMap ? m_local[index] : m_global[index];
    return index == m_transparent ? c & kTransparent : c;
}

Status Reader::read()
{
    const Status status = run();
    if (m_started && m_y < m_screenHeight) keepRow();
    if (status == Status::Ok) {
        for (int i = 0; i < 256; ++i)
            m_out.colours[size_t(i)] = colour(uchar(i));
        m_out.background = m_fillIndex >= 0 ? colour(uchar(m_fillIndex)) : 0;
    }
    return status;
}

Status Reader::run()
{
    for (qsizetype pos = 0; pos < m_size; ++pos) {
        switch (take(m_data[pos])) {
        case Step::Next:
            break;
        case Step::ImageEnds:
            return Status::Ok;
        case Step::TooLarge:
            return Status::TooLarge;
        case Step::Fails: {
            // A stream that fails after giving pixels still shows them when the failure lies in
            // the last block the reader takes.
            const qsizetype read = std::min(m_size, (pos / kReadBlock + 1) * kReadBlock);
            return m_gaveData && read >= m_size ? Status::Ok : Status::Damaged;
        }
        }
    }
    return m_gaveData ? Status::Ok : Status::Damaged;
}

Reader::Step Reader::take(uchar ch)
{
    switch (m_state) {
    case State::Header:
        m_hold[m_count++] = ch;
        if (m_count == 6) {
            m_state = State::LogicalScreenDescriptor;
            m_count = 0;
        }
        break;
    case State::LogicalScreenDescriptor:
        m_hold[m_count++] = ch;
        if (m_count == 7) {
            m_screenWidth = le16(m_hold);
            m_screenHeight = le16(m_hold + 2);
            m_globalMap = m_hold[4] & 0x80;
            m_globalColours = 2 << (m_hold[4] & 7);
            m_background = m_globalMap ? m_hold[5] : -1;
            m_transparent = -1;
            m_count = 0;
            m_colours = m_globalColours;
            if (m_globalMap) {
                m_colourCount = 0;
                m_state = State::GlobalColorMap;
                m_global[size_t(m_globalColours)] = kTransparent;
            } else {
                m_state = State::Introducer;
            }
        }
        break;
    case State::GlobalColorMap:
    case State::LocalColorMap:
        m_hold[m_count++] = ch;
        if (m_count == 3) {
            const QRgb rgb = qRgb(m_hold[0], m_hold[1], m_hold[2]);
            if (m_state == State::LocalColorMap) {
                if (m_colourCount < m_localColours) m_local[size_t(m_colourCount)] = rgb;
            } else {
                m_global[size_t(m_colourCount)] = rgb;
            }
            if (++m_colourCount >= m_colours)
                m_state = m_state == State::LocalColorMap ? State::TableImageLzwSize : State::Introducer;
            m_count = 0;
        }
        break;
    case State::Introducer:
        m_hold[m_count++] = ch;
        switch (ch) {
        case ',':
            m_state = State::ImageDescriptor;
            break;
        case '!':
            m_state = State::ExtensionLabel;
            break;
        case ';':
            m_state = State::Done;
            break;
        default:
            m_state = State::Error;
            return Step::Fails;
        }
        break;
    case State::ImageDescriptor:
        m_hold[m_count++] = ch;
        if (m_count == 10) return imageDescriptor();
        break;
    case State::TableImageLzwSize:
        m_lzwSize = ch;
        if (m_lzwSize > kMaxLzwBits) {
            m_state = State::Error;
            return Step::Fails;
        }
        m_codeSize = m_lzwSize + 1;
        m_clearCode = 1 << m_lzwSize;
        m_endCode = m_clearCode + 1;
        m_maxCodeSize = 2 * m_clearCode;
        m_maxCode = m_clearCode + 2;
        for (int i = 0; i < m_clearCode; ++i) {
            m_prefix[i] = 0;
            m_suffix[i] = short(i);
        }
        m_state = State::ImageDataBlockSize;
        m_count = 0;
        break;
    case State::ImageDataBlockSize:
        m_expectCount = ch;
        if (m_expectCount == 0) return Step::ImageEnds;
        m_state = State::ImageDataBlock;
        break;
    case State::ImageDataBlock:
        return imageData(ch);
    case State::ExtensionLabel:
        switch (ch) {
        case 0xF9:
            m_state = State::GraphicControlExtension;
            break;
        case 0xFF:
            m_state = State::ApplicationExtension;
            break;
        default:
            m_state = State::SkipBlockSize;
        }
        m_count = 0;
        break;
    case State::ApplicationExtension:
        if (m_count < 11) m_hold[m_count] = ch;
        ++m_count;
        if (m_count == m_hold[0] + 1) {
            m_state = std::memcmp(m_hold + 1, "NETSCAPE", 8) == 0 ? State::NetscapeExtensionBlockSize
                                                                  : State::SkipBlockSize;
            m_count = 0;
        }
        break;
    case State::NetscapeExtensionBlockSize:
        m_expectCount = ch;
        m_count = 0;
        m_state = m_expectCount ? State::NetscapeExtensionBlock : State::Introducer;
        break;
    case State::NetscapeExtensionBlock:
        if (m_count < 3) m_hold[m_count] = ch;
        ++m_count;
        if (m_count == m_expectCount) m_state = State::SkipBlockSize;
        break;
    case State::GraphicControlExtension:
        if (m_count < 5) m_hold[m_count] = ch;
        ++m_count;
        if (m_count == m_hold[0] + 1) {
            m_disposal = (m_hold[1] >> 2) & 7;
            m_transparent = (m_hold[1] & 1) ? m_hold[4] : -1;
            m_count = 0;
            m_state = State::SkipBlockSize;
        }
        break;
    case State::SkipBlockSize:
        m_expectCount = ch;
        m_count = 0;
        m_state = m_expectCount ? State::SkipBlock : State::Introducer;
        break;
    case State::SkipBlock:
        ++m_count;
        if (m_count == m_expectCount) m_state = State::SkipBlockSize;
        break;
    case State::Done:
        break;
    case State::Error:
        return Step::Fails;
    }
    return Step::Next;
}

Reader::Step Reader::imageDescriptor()
{
    const int left = le16(m_hold + 1);
    const int top = le16(m_hold + 3);
    const int width = le16(m_hold + 5);
    const int height = le16(m_hold + 7);
    // A screen of no width or height takes the image's extent.
    if (m_screenWidth <= 0) m_screenWidth = left + width;
    if (m_screenHeight <= 0) m_screenHeight = top + height;
    if (!imagelimits::decodedSizeAllowed(m_screenWidth, m_screenHeight) || !imageAllowed(width, height))
        return Step::TooLarge;

    m_out.alpha = m_transparent >= 0;
    m_out.indices = QImage(m_screenWidth, m_screenHeight, QImage::Format_Indexed8);
    if (m_out.indices.isNull()) {
        m_state = State::Error;
        return Step::Fails;
    }
    m_out.given.assign(size_t(m_screenHeight), 0);
    m_out.left = left;
    m_started = true;

    m_left = left;
    m_top = top;
    m_width = width;
    m_height = height;
    m_right = std::max(0, std::min(left + width, m_screenWidth) - 1);
    m_bottom = std::max(0, std::min(top + height, m_screenHeight) - 1);
    // An image to be taken away again needs the part of the screen under it kept: Qt's reader
    // gives up on one whose part on the screen has no width or no height.
    if (m_disposal == kRestorePrevious) {
        const int l = std::min(m_screenWidth - 1, left), r = std::min(m_screenWidth - 1, m_right);
        const int t = std::min(m_screenHeight - 1, top), b = std::min(m_screenHeight - 1, m_bottom);
        const int w = r - l + 1, h = b - t + 1;
        if ((w > 0 || h > 0) && (w <= 0 || h <= 0)) {
            m_state = State::Error;
            return Step::Fails;
        }
    }
    m_localMap = m_hold[9] & 0x80;
    m_interlace = (m_hold[9] & 0x40) ? 1 : 0;
    m_localColours = m_localMap ? (2 << (m_hold[9] & 7)) : 0;
    if (m_localColours) {
        m_local.fill(0);
        m_local[size_t(m_localColours)] = kTransparent;
        m_colours = m_localColours;
    } else {
        m_colours = m_globalColours;
    }
    // An image that does not cover the screen lies on the transparent colour, else on the
    // background colour (a file without either leaves the rest zero); its colour is taken once
    // the image's own colour table, if it has one, is read.
    m_fillIndex = -1;
    if (left || top || width < m_screenWidth || height < m_screenHeight)
        m_fillIndex = m_transparent >= 0 ? m_transparent : m_background;
    // More pixels than the image and the screen hold are not read: past them a stream is damaged.
    m_pixelsLeft = int64_t(width) * height + int64_t(m_screenWidth) * m_screenHeight;

    m_count = 0;
    if (m_localMap) {
        m_colourCount = 0;
        m_state = State::LocalColorMap;
    } else {
        m_state = State::TableImageLzwSize;
    }
    m_x = left;
    m_y = top;
    m_accum = 0;
    m_bitCount = 0;
    m_sp = m_stack.get();
    m_firstCode = m_oldCode = 0;
    m_needFirst = true;
    m_outOfBounds = left >= m_screenWidth || m_y >= m_screenHeight;
    if (!m_outOfBounds) m_row = m_out.indices.scanLine(m_y);
    return Step::Next;
}

bool Reader::put(uchar index)
{
    if (!m_outOfBounds) {
        m_row[m_x] = index;
        m_rowGiven = m_x - m_left + 1;
    }
    ++m_x;
    if (m_x >= m_screenWidth) m_outOfBounds = true;
    if (m_x >= m_left + m_width) {
        m_x = m_left;
        m_outOfBounds = m_left >= m_screenWidth || m_y >= m_screenHeight;
        nextRow();
    }
    return reachesScreen() && --m_pixelsLeft > 0;
}

void Reader::keepRow()
{
    if (m_rowGiven > 0) {
        int& given = m_out.given[size_t(m_y)];
        given = std::max(given, m_rowGiven);
    }
    m_rowGiven = 0;
}

void Reader::nextRow()
{
    keepRow();
    if (m_outOfBounds) return;
    // Interlaced rows are shown at once over the rows their later passes fill (unless the image
    // has a transparent colour); the passes follow the rows that lie on the screen.
    const auto repeat = [&](int rows) {
        const int last = std::min(rows, m_bottom - m_y);
        if (m_transparent >= 0 || last < 1) return;
        const int span = m_right - m_left + 1;
        if (span <= 0) return;
        const uchar* from = m_out.indices.constScanLine(m_y) + m_left;
        for (int i = 1; i <= last; ++i) {
            std::memcpy(m_out.indices.scanLine(m_y + i) + m_left, from, size_t(span));
            int& given = m_out.given[size_t(m_y + i)];
            given = std::max(given, span);
        }
    };
    switch (m_interlace) {
    case 0:
        ++m_y;
        break;
    case 1:
        repeat(7);
        m_y += 8;
        if (m_y > m_bottom) {
            ++m_interlace;
            m_y = m_top + 4;
            if (m_y > m_bottom) {
                m_interlace = 2;
                m_y = m_top + 2;
                if (m_y > m_bottom) {
                    m_interlace = 0;
                    m_y = m_top + 1;
                }
            }
        }
        break;
    case 2:
        repeat(3);
        m_y += 8;
        if (m_y > m_bottom) {
            ++m_interlace;
            m_y = m_top + 2;
            if (m_y > m_bottom) {
                m_interlace = 3;
                m_y = m_top + 1;
            }
        }
        break;
    case 3:
        repeat(1);
        m_y += 4;
        if (m_y > m_bottom) {
            ++m_interlace;
            m_y = m_top + 1;
        }
        break;
    case 4:
        m_y += 2;
        break;
    }
    if (m_y >= m_screenHeight) m_outOfBounds = true;
    if (!m_outOfBounds) m_row = m_out.indices.scanLine(m_y);
}

Reader::Step Reader::imageData(uchar ch)
{
    ++m_count;
    if (m_bitCount != kEnded) {
        if (m_bitCount < 0 || m_bitCount > 31) return Step::Fails;
        m_accum |= uint32_t(ch) << m_bitCount;
        m_bitCount += 8;
    }
    while (m_bitCount >= m_codeSize) {
        int code = int(m_accum & ((1u << m_codeSize) - 1));
        m_bitCount -= m_codeSize;
        m_accum >>= m_codeSize;
        if (code == m_clearCode) {
            if (!m_needFirst) {
                m_codeSize = m_lzwSize + 1;
                m_maxCodeSize = 2 * m_clearCode;
                m_maxCode = m_clearCode + 2;
            }
            m_needFirst = true;
            continue;
        }
        if (code == m_endCode) {
            m_bitCount = kEnded;
            break;
        }
        if (m_needFirst) {
            m_firstCode = m_oldCode = code;
            m_needFirst = false;
            if (!put(uchar(m_firstCode))) return Step::ImageEnds;
            continue;
        }
        const int incode = code;
        if (code >= m_maxCode) {
            *m_sp++ = short(m_firstCode);
            code = m_oldCode;
        }
        while (code >= m_clearCode + 2) {
            if (code >= m_maxCode) return Step::Fails;
            *m_sp++ = m_suffix[code];
            if (code == m_prefix[code]) return Step::Fails;
            if (m_sp - m_stack.get() >= (1 << kMaxLzwBits) * 2) return Step::Fails;
            code = m_prefix[code];
        }
        if (code < 0) return Step::Fails;
        *m_sp++ = short(m_firstCode = m_suffix[code]);
        code = m_maxCode;
        if (code < (1 << kMaxLzwBits)) {
            m_prefix[code] = short(m_oldCode);
            m_suffix[code] = short(m_firstCode);
            ++m_maxCode;
            if (m_maxCode >= m_maxCodeSize && m_maxCodeSize < (1 << kMaxLzwBits)) {
                m_maxCodeSize *= 2;
                ++m_codeSize;
            }
        }
        m_oldCode = incode;
        while (m_sp > m_stack.get())
            if (!put(uchar(*--m_sp))) return Step::ImageEnds;
    }
    m_gaveData = true;
    if (m_count == m_expectCount) {
        m_count = 0;
        m_state = State::ImageDataBlockSize;
    }
    return Step::Next;
}

} // namespace

std::optional<Layout> readLayout(QByteArrayView bytes, int images)
{
    if (!isGif(bytes) || bytes.size() < 13) return std::nullopt;
    const auto* p = reinterpret_cast<const uchar*>(bytes.data());
    const qsizetype n = bytes.size();
    Layout out;
    out.screen = QSize(le16(p + 6), le16(p + 8));
    qsizetype pos = 13;
    if (p[10] & 0x80) pos += 3 * (qsizetype(2) << (p[10] & 7));
    while (out.images.size() < images && pos < n) {
        const uchar block = p[pos++];
        if (block == 0x2C) {
            if (pos + 9 > n) break;
            out.images.append(QRect(le16(p + pos), le16(p + pos + 2), le16(p + pos + 4), le16(p + pos + 6)));
            const uchar flags = p[pos + 8];
            pos += 9;
            if (flags & 0x80) pos += 3 * (qsizetype(2) << (flags & 7));
            ++pos; // the code size
        } else if (block == 0x21) {
            ++pos; // the label
        } else {
            break; // the trailer, or damage
        }
        // Sub-blocks up to an empty one.
        while (pos < n) {
            const int size = p[pos++];
            if (size == 0) break;
            pos += size;
        }
    }
    return out;
}

Status decodeFirstImage(QByteArrayView bytes, FirstImage& out)
{
    out = FirstImage {};
    if (!isGif(bytes)) return Status::Damaged;
    Reader reader(bytes, out);
    const Status status = reader.read();
    if (status != Status::Ok || out.indices.isNull()) {
        out = FirstImage {};
        return status == Status::TooLarge ? status : Status::Damaged;
    }
    return Status::Ok;
}

QImage toRgb32(const FirstImage& image)
{
    if (image.indices.isNull()) return {};
    QImage out(image.indices.size(), image.alpha ? QImage::Format_ARGB32 : QImage::Format_RGB32);
    if (out.isNull()) return out;
    for (int y = 0; y < out.height(); ++y) {
        const uchar* in = image.indices.constScanLine(y);
        auto* o = reinterpret_cast<QRgb*>(out.scanLine(y));
        const int from = std::clamp(image.left, 0, out.width());
        const int to = std::clamp(image.left + image.given[size_t(y)], from, out.width());
        std::fill(o, o + from, image.background);
        for (int x = from; x < to; ++x)
            o[x] = image.colours[in[x]];
        std::fill(o + to, o + out.width(), image.background);
    }
    return out;
}

} // namespace gifdecode
