// Averaging source pixels into the pixels of a smaller image as the rows arrive.
#include "reducedecode/reduce_decode.h"

#include "imagelimits/image_limits.h"

#include <algorithm>
#include <cmath>

namespace reducedecode {

// Picks the factor that shrinks the source just enough to still cover `cover` in both directions,
// rounding up. For example, 4000x3000 to cover 800x800 gives f = max(0.2, 0.267) = 0.267 and so
// 1067x800; a factor of 1 or more keeps the source size.
QSize reducedSize(QSize source, QSize cover)
{
    if (source.isEmpty() || cover.isEmpty()) return source;
    const double f = std::max(double(cover.width()) / source.width(), double(cover.height()) / source.height());
    if (f >= 1.0) return source;
    return QSize(std::min(source.width(), int(std::ceil(source.width() * f))),
        std::min(source.height(), int(std::ceil(source.height() * f))));
}

RowReducer::RowReducer(QSize source, QSize reduced, int channels, bool inOrder)
    : m_source(source)
    , m_channels(channels)
    , m_inOrder(inOrder)
{
    // Any invalid size, a reduced size larger than the source, or a channel count other than 3 or
    // 4 leaves the output image unset.
    if (source.isEmpty() || reduced.isEmpty() || reduced.width() > source.width() || reduced.height() > source.height()
        || (channels != 3 && channels != 4))
        return;
    m_out = QImage(reduced, channels == 3 ? QImage::Format_RGB888 : QImage::Format_ARGB32_Premultiplied);
    if (m_out.isNull()) return;
    m_out.fill(0);
    m_column.resize(size_t(source.width()));
    for (int x = 0; x < source.width(); ++x)
        m_column[size_t(x)] = uint32_t(int64_t(x) * reduced.width() / source.width());
    // In order, one row of cells is reused. Otherwise every output row keeps its own cells. Each
    // cell holds five sums: three colours, alpha and the pixel count.
    const size_t cells = size_t(reduced.width()) * (inOrder ? 1 : size_t(reduced.height()));
    m_sums.assign(cells * 5, 0);
}

void RowReducer::addPixels(int y, const uint8_t* pixels, int x0, int dx, int count)
{
    if (isNull() || y < 0 || y >= m_source.height() || x0 < 0 || dx < 1) return;
    const int row = int(int64_t(y) * m_out.height() / m_source.height());
    uint64_t* sums = m_sums.data();
    if (m_inOrder) {
        // Reaching a new output row writes out the finished one before its cells are reused.
        if (row != m_row) {
            if (m_row >= 0) flushRow(m_row);
            m_row = row;
        }
    } else {
        sums += size_t(row) * size_t(m_out.width()) * 5;
    }
    // Counts the steps from x0 that stay inside the row, rounded up. With a width of 10, x0 = 1
    // and dx = 2, that is 5 (columns 1, 3, 5, 7 and 9). A negative count takes them all.
    const int most = x0 < m_source.width() ? (m_source.width() - x0 + dx - 1) / dx : 0;
    const int n = count < 0 ? most : std::min(count, most);
    for (int i = 0, x = x0; i < n; ++i, x += dx, pixels += m_channels) {
        uint64_t* cell = sums + size_t(m_column[size_t(x)]) * 5;
        if (m_channels == 3) {
            cell[0] += pixels[0];
            cell[1] += pixels[1];
            cell[2] += pixels[2];
        } else {
            // Colours are weighted by alpha, so transparent pixels add no colour.
            const uint32_t a = pixels[3];
            cell[0] += uint32_t(pixels[0]) * a;
            cell[1] += uint32_t(pixels[1]) * a;
            cell[2] += uint32_t(pixels[2]) * a;
            cell[3] += a;
        }
        ++cell[4];
    }
}

void RowReducer::flushRow(int row)
{
    uint64_t* sums = m_sums.data() + (m_inOrder ? 0 : size_t(row) * size_t(m_out.width()) * 5);
    uchar* line = m_out.scanLine(row);
    for (int x = 0; x < m_out.width(); ++x) {
        uint64_t* cell = sums + size_t(x) * 5;
        const uint64_t n = cell[4];
        // Cells that got no pixels keep the zero fill.
        if (n == 0) continue;
        if (m_channels == 3) {
            for (int c = 0; c < 3; ++c)
                line[3 * x + c] = uchar((cell[c] + n / 2) / n);
        } else {
            // Premultiplied: each colour sum already carries its pixels' alpha (times 255).
            const auto average
                = [n](uint64_t sum, uint64_t scale) { return uint32_t((sum + n * scale / 2) / (n * scale)); };
            // Adds half the divisor to round to nearest. Capping each colour at alpha keeps the
            // premultiplied values valid.
            const uint32_t a = average(cell[3], 1);
            const uint32_t r = std::min(a, average(cell[0], 255));
            const uint32_t g = std::min(a, average(cell[1], 255));
            const uint32_t b = std::min(a, average(cell[2], 255));
            reinterpret_cast<QRgb*>(line)[x] = qRgba(int(r), int(g), int(b), int(a));
        }
        // Clears the shared cells for the next row.
        if (m_inOrder) std::fill(cell, cell + 5, 0);
    }
}

QImage RowReducer::take()
{
    if (isNull()) return {};
    if (m_inOrder) {
        if (m_row >= 0) flushRow(m_row);
        m_row = -1;
    } else {
        for (int row = 0; row < m_out.height(); ++row)
            flushRow(row);
    }
    // Frees the sum buffer before handing out the image.
    std::vector<uint64_t>().swap(m_sums);
    return std::move(m_out);
}

} // namespace reducedecode
