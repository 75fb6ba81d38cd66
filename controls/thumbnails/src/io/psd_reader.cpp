// The PSD composite image: header, colour mode data, image resources, the skipped layer section,
// then raw or run-length planar samples painted into a white RGB888 image.
#include "io/psd_reader.h"

#include "imagelimits/image_limits.h"
#include "reducedecode/reduce_decode.h"

#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

namespace tessaro {

namespace {

/// A read position over bytes that never moves past their end.
class Cursor {
public:
    explicit Cursor(QByteArrayView bytes)
        : m_p(reinterpret_cast<const uchar*>(bytes.data()))
        , m_size(bytes.size())
    {
    }
    qint64 left() const { return m_size - m_pos; }
    qint64 pos() const { return m_pos; }
    const uchar* here() const { return m_p + m_pos; }

    bool u8(uint32_t& v) { return read(1, v); }
    bool u16(uint32_t& v) { return read(2, v); }
    bool u32(uint32_t& v) { return read(4, v); }
    /// Moves on by `n` bytes; false (and nothing moved) when fewer are left.
    bool skip(qint64 n)
    {
        if (n < 0 || n > left()) return false;
        m_pos += n;
        return true;
    }
    /// Moves on by up to `n` bytes, stopping at the end.
    void skipClamped(qint64 n) { m_pos += std::clamp<qint64>(n, 0, left()); }
    /// The next `n` bytes as their own cursor, and moves past them; false when fewer are left.
    bool sub(qint64 n, Cursor& out)
    {
        if (n < 0 || n > left()) return false;
        out = Cursor(QByteArrayView(here(), n));
        m_pos += n;
        return true;
    }

private:
    bool read(int n, uint32_t& v)
    {
        if (left() < n) return false;
        v = 0;
        for (int i = 0; i < n; ++i)
            v = (v << 8) | m_p[m_pos + i];
        m_pos += n;
        return true;
    }

    const uchar* m_p = nullptr;
    qint64 m_size = 0;
    qint64 m_pos = 0;
};

bool readHeader(Cursor& c, CPsdReader::Header& h)
{
    if (c.left() < 26 || std::memcmp(c.here(), "8BPS", 4) != 0) return false;
    c.skip(4);
    uint32_t version = 0, channels = 0, rows = 0, columns = 0, depth = 0, mode = 0;
    c.u16(version);
    if (version != 1) return false;
    for (int i = 0; i < 6; ++i)
        if (c.here()[i] != 0) return false;
    c.skip(6);
    c.u16(channels);
    c.u32(rows);
    c.u32(columns);
    c.u16(depth);
    c.u16(mode);
    if (channels < 1 || channels > uint32_t(CPsdReader::kMaxChannels)) return false;
    // The pixel rule every decoder shares: a side of at most kMaxSide and at most
    // imagelimits::kMaxDecodedPixels in all.
    if (rows < 1 || rows > uint32_t(CPsdReader::kMaxSide) || columns < 1 || columns > uint32_t(CPsdReader::kMaxSide)
        || !imagelimits::decodedSizeAllowed(columns, rows))
        return false;
    h = {int(channels), int(rows), int(columns), int(depth), int(mode)};
    return true;
}

uchar clampByte(double v)
{
    if (!(v > 0)) return 0;
    if (v >= 255) return 255;
    return uchar(v);
}

/// Ink coverage 0..1 from a stored sample (the file keeps ink inverted: M is no ink).
double ink(uint32_t sample, double maxSample)
{
    return 1.0 - sample / maxSample;
}

void cmykToRgb(double c, double m, double y, double k, uchar* rgb)
{
    rgb[0] = clampByte((1.0 - (c * (1.0 - k) + k)) * 255.0);
    rgb[1] = clampByte((1.0 - (m * (1.0 - k) + k)) * 255.0);
    rgb[2] = clampByte((1.0 - (y * (1.0 - k) + k)) * 255.0);
}

void labToRgb(uint32_t sl, uint32_t sa, uint32_t sb, double maxSample, uchar* rgb)
{
    // Multiplied before dividing: the top sample gives exactly L 100 and a, b 128.
    const double L = std::trunc(sl * 100.0 / maxSample);
    const double a = std::trunc(sa * 256.0 / maxSample - 128.0);
    const double b = std::trunc(sb * 256.0 / maxSample - 128.0);
    const double fy = (L + 16.0) / 116.0;
    const double fx = fy + a / 500.0;
    const double fz = fy - b / 200.0;
    const auto f = [](double t) {
        const double t3 = t * t * t;
        return t3 > 0.008856 ? t3 : (t - 16.0 / 116.0) / 7.787;
    };
    const double X = 95.047 * f(fx) / 100.0;
    const double Y = 100.0 * f(fy) / 100.0;
    const double Z = 108.883 * f(fz) / 100.0;
    const double lin[3] = {3.2406 * X - 1.5372 * Y - 0.4986 * Z, -0.9689 * X + 1.8758 * Y + 0.0415 * Z,
        0.0557 * X - 0.2040 * Y + 1.0570 * Z};
    for (int i = 0; i < 3; ++i) {
        const double v = lin[i];
        const double companded = v > 0.0031308 ? 1.055 * std::pow(v, 1.0 / 2.4) - 0.055 : 12.92 * v;
        rgb[i] = clampByte(companded * 256.0);
    }
}

/// Planes the pixel decoding of a mode reads (0: nothing is painted).
int planesFor(int mode, int channels, bool runLength)
{
    switch (mode) {
    case CPsdReader::Grey:
    case CPsdReader::Duotone:
    case CPsdReader::Indexed:
        return 1;
    case CPsdReader::Rgb:
    case CPsdReader::Lab:
        return 3;
    case CPsdReader::Cmyk:
        return 4;
    case CPsdReader::Multichannel:
        if (!runLength) return -1; // raw multichannel data is not decoded
        return channels < 3 ? 0 : channels == 4 ? 4 : 3;
    default:
        return 0;
    }
}

/// One plane's run-length stream, unpacked a piece at a time. A run may reach across rows; the
/// part of a run beyond its plane's end is passed over, as the reader always clipped runs to the
/// space left in their channel.
class PlaneRuns {
public:
    PlaneRuns(const uchar* in, const uchar* end)
        : m_start(in)
        , m_in(in)
        , m_end(end)
    {
    }
    const uchar* start() const { return m_start; }
    /// Where the next plane begins: past the rest of a literal run cut off at this plane's end.
    const uchar* planeEnd() const { return m_in + m_literal; }

    /// Moves past `n` bytes of output without writing them; false when the runs end first.
    bool skip(qint64 n) { return produce(nullptr, n); }
    /// The next `n` bytes of output (the stream was walked once already, so they are there).
    void unpack(uchar* out, qint64 n) { produce(out, n); }

private:
    bool produce(uchar* out, qint64 n)
    {
        while (n > 0) {
            if (m_literal == 0 && m_repeat == 0) {
                if (m_in == m_end) return false;
                const uint32_t header = *m_in++;
                if (header < 128) {
                    m_literal = qint64(header) + 1;
                    // A literal run needs all of its bytes in the file.
                    if (m_end - m_in < m_literal) return false;
                } else if (header > 128) {
                    if (m_in == m_end) return false;
                    m_repeat = 257 - qint64(header);
                    m_value = *m_in++;
                }
                continue;
            }
            if (m_literal > 0) {
                const qint64 put = std::min(n, m_literal);
                if (out) {
                    std::memcpy(out, m_in, size_t(put));
                    out += put;
                }
                m_in += put;
                m_literal -= put;
                n -= put;
            } else {
                const qint64 put = std::min(n, m_repeat);
                if (out) {
                    std::memset(out, m_value, size_t(put));
                    out += put;
                }
                m_repeat -= put;
                n -= put;
            }
        }
        return true;
    }

    const uchar* m_start;
    const uchar* m_in;
    const uchar* m_end;
    qint64 m_literal = 0; // literal bytes of the current run still to come
    qint64 m_repeat = 0; // repeats of m_value still to come
    uchar m_value = 0;
};

} // namespace

std::optional<QSize> CPsdReader::peekSize(QByteArrayView head)
{
    Cursor c(head);
    Header h;
    if (!readHeader(c, h)) return std::nullopt;
    return QSize(h.columns, h.rows);
}

int CPsdReader::Load(const QString& path)
{
    m_image = QImage();
    // Only plain files: a pipe or a device would be read until someone closes it.
    // The format's own limit is 2 GB; the file is read whole.
    const QFileInfo info(path);
    if (!info.isFile() || info.size() > qint64(2) * 1024 * 1024 * 1024) return kCannotOpen;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return kCannotOpen;
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError) return kCannotOpen;
    return load(bytes);
}

int CPsdReader::load(QByteArrayView file, QSize cover)
{
    m_header = {};
    m_colourData.clear();
    m_indexedCount = -1;
    m_transparencyIndex = -1;
    m_globalAngle = 30;
    m_flag1034 = false;
    m_image = QImage();
    try {
        return decode(file, cover);
    } catch (const std::bad_alloc&) {
        m_image = QImage();
        return kBadImageData;
    }
}

int CPsdReader::decode(QByteArrayView file, QSize cover)
{
    Cursor c(file);
    if (!readHeader(c, m_header)) return kBadHeader;
    const Header& h = m_header;
    if (h.depth != 8 && h.depth != 16) return kBadDepth;

    // Colour mode data: kept, but never more than the file still holds.
    uint32_t colourLength = 0;
    if (!c.u32(colourLength)) return kBadColourData;
    const qint64 keep = std::min<qint64>(colourLength, c.left());
    m_colourData = QByteArray(reinterpret_cast<const char*>(c.here()), keep);
    c.skip(keep);

    // Image resources: blocks until the section's length is consumed.
    uint32_t sectionLength = 0;
    if (!c.u32(sectionLength)) return kBadResources;
    qint64 consumed = 0;
    while (consumed < qint64(sectionLength) && c.left() > 0) {
        if (c.left() < 4) break;
        if (std::memcmp(c.here(), "8BIM", 4) != 0) {
            c.skip(4); // not a block: counted, and the next four bytes are tried
            consumed += 4;
            continue;
        }
        const qint64 start = c.pos();
        c.skip(4);
        uint32_t id = 0, nameLength = 0, size = 0;
        if (!c.u16(id) || !c.u8(nameLength)) break;
        // The length byte and the name together take an even number of bytes.
        if (!c.skip(nameLength + ((nameLength % 2 == 0) ? 1 : 0))) break;
        if (!c.u32(size)) break;
        const qint64 padded = qint64(size) + (size % 2);
        Cursor data(QByteArrayView {});
        if (!c.sub(padded, data)) break;
        uint32_t v = 0;
        switch (id) {
        case 1034:
            if (data.u16(v)) m_flag1034 = v != 0;
            break;
        case 1037:
            if (data.u32(v)) m_globalAngle = int32_t(v);
            break;
        case 1046:
            if (data.u16(v)) m_indexedCount = int(v);
            break;
        case 1047:
            if (data.u16(v)) m_transparencyIndex = int(v);
            break;
        default:
            break; // read past; a parsed block ends at its declared end too
        }
        consumed += c.pos() - start;
    }
    if (consumed != qint64(sectionLength)) return kBadResources;

    // Layer and mask section: skipped.
    uint32_t layerLength = 0;
    if (!c.u32(layerLength)) return kBadImageData;
    c.skipClamped(layerLength);

    uint32_t compression = 0;
    if (!c.u16(compression)) return kBadImageData;
    if (compression != 0 && compression != 1) return kOk;
    const bool runLength = compression == 1;

    const int planes = planesFor(h.mode, h.channels, runLength);
    if (planes < 0 || planes > h.channels) return kOk;
    const int bytesPerSample = h.depth / 8;
    const qint64 rowBytes = qint64(h.columns) * bytesPerSample;
    const qint64 planeBytes = rowBytes * h.rows;

    // Where each plane's samples begin. Raw planes lie one after the other; run-length planes are
    // walked once, producing nothing, to find where each one ends, so that the rows can then be
    // unpacked side by side without holding any plane whole.
    std::vector<PlaneRuns> runs;
    const uchar* raw = nullptr;
    if (!runLength) {
        if (qint64(planes) * planeBytes > c.left()) return kOk; // short data: no image
        raw = c.here();
    } else {
        // Row byte counts first (channels x rows of 2 bytes), then each channel's runs in turn.
        if (!c.skip(qint64(h.channels) * h.rows * 2)) return kOk;
        const uchar* in = c.here();
        const uchar* const end = in + c.left();
        for (int p = 0; p < planes; ++p) {
            runs.push_back(PlaneRuns(in, end));
            if (!runs.back().skip(planeBytes)) return kOk; // the runs ended early
            in = runs.back().planeEnd();
            runs.back() = PlaneRuns(runs.back().start(), end);
        }
    }

    const QSize size(h.columns, h.rows);
    const QSize reduced = reducedecode::reducedSize(size, cover);
    std::unique_ptr<reducedecode::RowReducer> reducer;
    QImage image;
    if (reduced != size) {
        reducer = std::make_unique<reducedecode::RowReducer>(size, reduced, 3, true);
        if (reducer->isNull()) return kBadImageData;
    } else {
        image = QImage(size, QImage::Format_RGB888);
        if (image.isNull()) return kBadImageData;
    }
    const bool palette = m_colourData.size() == 768 && m_indexedCount > 0;
    if (planes == 0 || (h.mode == Indexed && !palette)) {
        // Nothing is painted: the image stays white.
        if (reducer) {
            image = reducer->take();
        }
        image.fill(Qt::white);
        m_image = std::move(image);
        return kOk;
    }

    // One row of every plane at a time, painted into one row of pixels.
    std::vector<uchar> unpacked(runLength ? size_t(planes * rowBytes) : 0);
    std::vector<uchar> painted(reducer ? size_t(h.columns) * 3 : 0);
    const double maxSample = h.depth == 16 ? 65535.0 : 255.0;
    const auto* pal = reinterpret_cast<const uchar*>(m_colourData.constData());
    const uchar* planeRow[4] = {};
    for (int y = 0; y < h.rows; ++y) {
        for (int p = 0; p < planes; ++p) {
            if (runLength) {
                uchar* out = unpacked.data() + p * rowBytes;
                runs[size_t(p)].unpack(out, rowBytes);
                planeRow[p] = out;
            } else {
                planeRow[p] = raw + p * planeBytes + y * rowBytes;
            }
        }
        const auto sample = [&](int plane, int x) -> uint32_t {
            const uchar* s = planeRow[plane] + qint64(x) * bytesPerSample;
            return bytesPerSample == 2 ? (uint32_t(s[0]) << 8) | s[1] : s[0];
        };
        // The high byte of a sample, for the modes that show samples as they stand.
        const auto high = [&](int plane, int x) { return planeRow[plane][qint64(x) * bytesPerSample]; };
        uchar* row = reducer ? painted.data() : image.scanLine(y);
        switch (h.mode) {
        case Grey:
        case Duotone:
            for (int x = 0; x < h.columns; ++x)
                row[3 * x] = row[3 * x + 1] = row[3 * x + 2] = high(0, x);
            break;
        case Indexed:
            for (int x = 0; x < h.columns; ++x) {
                const uchar index = high(0, x);
                row[3 * x] = pal[index];
                row[3 * x + 1] = pal[256 + index];
                row[3 * x + 2] = pal[512 + index];
            }
            break;
        case Rgb:
            for (int x = 0; x < h.columns; ++x) {
                row[3 * x] = high(0, x);
                row[3 * x + 1] = high(1, x);
                row[3 * x + 2] = high(2, x);
            }
            break;
        case Cmyk:
        case Multichannel:
            for (int x = 0; x < h.columns; ++x) {
                const double k = planes == 4 ? ink(sample(3, x), maxSample) : 0.0;
                cmykToRgb(ink(sample(0, x), maxSample), ink(sample(1, x), maxSample), ink(sample(2, x), maxSample), k,
                    row + 3 * x);
            }
            break;
        case Lab:
            for (int x = 0; x < h.columns; ++x)
                labToRgb(sample(0, x), sample(1, x), sample(2, x), maxSample, row + 3 * x);
            break;
        default:
            break;
        }
        if (reducer) reducer->addPixels(y, painted.data());
    }
    m_image = reducer ? reducer->take() : std::move(image);
    return kOk;
}

} // namespace tessaro
