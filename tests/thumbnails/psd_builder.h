// A tiny writer of PSD bytes for the reader's tests: every field is set by hand, so a test can make
// exactly the file it needs (wrong versions, odd resources, hostile sizes, hand-made runs).
#pragma once

#include <QByteArray>
#include <cstdint>
#include <vector>

namespace psdtest {

inline void put16(QByteArray& b, uint32_t v)
{
    b.append(char(v >> 8)).append(char(v));
}
inline void put32(QByteArray& b, uint32_t v)
{
    put16(b, v >> 16);
    put16(b, v & 0xFFFF);
}

struct Resource {
    uint16_t id = 0;
    QByteArray data; // an odd size gets its pad byte
};

/// One PSD file. `sections` are written in order; the defaults make a valid 8-bit RGB file.
struct Builder {
    QByteArray signature = "8BPS";
    uint16_t version = 1;
    QByteArray reserved = QByteArray(6, '\0');
    uint16_t channels = 3;
    uint32_t rows = 1;
    uint32_t columns = 1;
    uint16_t depth = 8;
    uint16_t mode = 3;
    QByteArray colourData;
    std::vector<Resource> resources;
    QByteArray layers;
    uint16_t compression = 0;
    QByteArray imageData; // for RLE: the row byte counts and the runs, as given

    QByteArray bytes() const
    {
        QByteArray b = signature;
        put16(b, version);
        b += reserved;
        put16(b, channels);
        put32(b, rows);
        put32(b, columns);
        put16(b, depth);
        put16(b, mode);
        put32(b, uint32_t(colourData.size()));
        b += colourData;
        QByteArray res;
        for (const Resource& r : resources) {
            res += "8BIM";
            put16(res, r.id);
            res.append('\0').append('\0'); // empty name and its pad byte
            put32(res, uint32_t(r.data.size()));
            res += r.data;
            if (r.data.size() % 2) res.append('\0');
        }
        put32(b, uint32_t(res.size()));
        b += res;
        put32(b, uint32_t(layers.size()));
        b += layers;
        put16(b, compression);
        b += imageData;
        return b;
    }
};

/// Run-length data for planes of bytes, each byte sent as a one-byte literal run (header 0), with
/// the row byte counts in front.
inline QByteArray literalRuns(const std::vector<QByteArray>& planes, int rows)
{
    QByteArray counts, runs;
    for (const QByteArray& plane : planes) {
        const int perRow = int(plane.size()) / rows;
        for (int y = 0; y < rows; ++y)
            put16(counts, uint32_t(perRow * 2));
        for (char c : plane)
            runs.append('\0').append(c);
    }
    return counts + runs;
}

} // namespace psdtest
