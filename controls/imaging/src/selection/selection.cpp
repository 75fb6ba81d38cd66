// TSelection: the selection mask and its geometric fills.
#include "selection/selection.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace mirovex {

// The mask starts all zero, which matches m_clear starting true. The cell count is multiplied in
// size_t, because width is cast before the multiply, so width times height cannot overflow int32
// here.
TSelection::TSelection(int32_t width, int32_t height)
    : m_width(width)
    , m_height(height)
    , m_mask(static_cast<size_t>(width) * height, 0)
{
}

void TSelection::SelectionFill(uint8_t value)
{
    std::fill(m_mask.begin(), m_mask.end(), value);
    // Only a fill with 0 lets m_clear be trusted again. Any non-zero fill leaves it false, so the
    // next SelectionResize copies the cells instead of reshaping them.
    m_clear = value == 0;
}

int32_t TSelection::SelectionCountCells() const
{
    // The count is the total minus the zero bytes, so any non-zero value counts as selected, not
    // just 1.
    return static_cast<int32_t>(m_mask.size() - static_cast<size_t>(std::count(m_mask.begin(), m_mask.end(), 0)));
}

bool TSelection::SelectionInvertCells()
{
    // XOR with 1 flips only the low bit. 0 and 1 swap, but a stored 2 becomes 3 and stays
    // selected.
    for (uint8_t& c : m_mask)
        c ^= 1u;
    m_clear = false;
    return true;
}

// Each edge is clamped on its own, so a rectangle wholly off the grid comes back inverted. For
// example, Left 10 against width 5 stays 10 while Right becomes 4, and a loop from Left to Right
// then runs zero times.
Rect TSelection::SelectionClipRect(Rect r) const
{
    if (r.Right > m_width - 1) r.Right = m_width - 1;
    if (r.Bottom > m_height - 1) r.Bottom = m_height - 1;
    if (r.Left < 0) r.Left = 0;
    if (r.Top < 0) r.Top = 0;
    return r;
}

int32_t TSelection::SelectionAddRect(int32_t left, int32_t top, int32_t right, int32_t bottom)
{
    // Normalising before clipping lets the corners be given in either order. For example, (3, 3,
    // 0, 0) becomes columns and rows 0 to 3, which is 16 cells. The count includes cells that were
    // already set.
    const Rect r = SelectionClipRect(NormalizeRect({left, top, right, bottom}));
    int32_t count = 0;
    for (int32_t y = r.Top; y <= r.Bottom; ++y) {
        uint8_t* cells = row(y);
        for (int32_t x = r.Left; x <= r.Right; ++x) {
            cells[x] = 1;
            ++count;
        }
    }
    return count;
}

int32_t TSelection::SelectionAddEllipse(int32_t left, int32_t top, int32_t right, int32_t bottom)
{
    // The centre and radii come from the unclipped rectangle, so an ellipse that hangs off the
    // grid keeps its shape and only the clipped part is filled. For example, 0..4 gives cx 2 and
    // rx 2. Cell (4, 2) then scores 4/4 + 0 = 1, which is still set, so the rectangle's edge
    // midpoints are included.
    const Rect n = NormalizeRect({left, top, right, bottom});
    const float cx = (static_cast<float>(n.Left) + static_cast<float>(n.Right)) / 2.0f;
    const float cy = (static_cast<float>(n.Top) + static_cast<float>(n.Bottom)) / 2.0f;
    const float rx = cx - static_cast<float>(n.Left);
    const float ry = cy - static_cast<float>(n.Top);
    // A flat rectangle has a zero radius: its axis term then counts as 0, so the flat ellipse is the
    // segment itself and nothing outside the rectangle is ever set.
    auto term = [](float d, float radius) { return radius == 0.0f ? 0.0f : (d * d) / (radius * radius); };
    const Rect r = SelectionClipRect(n);
    int32_t count = 0;
    for (int32_t y = r.Top; y <= r.Bottom; ++y) {
        uint8_t* cells = row(y);
        const float ty = term(static_cast<float>(y) - cy, ry);
        for (int32_t x = r.Left; x <= r.Right; ++x) {
            const float t = term(static_cast<float>(x) - cx, rx) + ty;
            if (t <= 1.0f) {
                cells[x] = 1;
                ++count;
            }
        }
    }
    return count;
}

bool PointInPolygon(int32_t x, int32_t y, std::span<const int32_t> points, int32_t count)
{
    constexpr float kPi = 3.14159265358979323846f;
    float sum = 0.0f;
    for (int32_t k = 0; k < count; ++k) {
        // The modulo closes the polygon by joining the last vertex back to the first.
        const int32_t next = (k + 1) % count;
        const float a1 = static_cast<float>(
            std::atan2(static_cast<double>(points[2 * k + 1] - y), static_cast<double>(points[2 * k] - x)));
        const float a2 = static_cast<float>(
            std::atan2(static_cast<double>(points[2 * next + 1] - y), static_cast<double>(points[2 * next] - x)));
        float angle = a2 - a1;
        // Each edge's turn is wrapped into the range -pi..pi. The sum is then near plus or minus 2
        // pi for a point inside and near 0 outside, and pi splits the two cases.
        while (angle > kPi)
            angle -= 2.0f * kPi;
        while (angle < -kPi)
            angle += 2.0f * kPi;
        sum += angle;
    }
    return std::fabs(sum) >= kPi;
}

int32_t TSelection::SelectionAddPolygon(std::span<const int32_t> points, int32_t count)
{
    // It refuses before touching the mask. Values past the first 2 x count are ignored.
    if (count < 3 || points.size() < static_cast<size_t>(count) * 2) return -1;
    std::vector<int32_t> clamped(points.begin(), points.begin() + 2 * count);
    // Vertices on or beyond the near edge move to 1, beyond the far edge to the last cell; on a
    // grid one cell wide the second rule wins, so every vertex lies inside the grid.
    for (int32_t k = 0; k < count; ++k) {
        int32_t& px = clamped[2 * k];
        int32_t& py = clamped[2 * k + 1];
        // For example, on a grid 10 cells wide, x = -5 becomes 1 and x = 12 becomes 9.
        if (px <= 0) px = 1;
        if (px > m_width - 1) px = m_width - 1;
        if (py <= 0) py = 1;
        if (py > m_height - 1) py = m_height - 1;
    }
    // Only the bounding box of the clamped vertices is tested, which keeps the per-cell angle sums
    // to that box.
    int32_t minX = clamped[0], maxX = clamped[0], minY = clamped[1], maxY = clamped[1];
    for (int32_t k = 1; k < count; ++k) {
        minX = std::min(minX, clamped[2 * k]);
        maxX = std::max(maxX, clamped[2 * k]);
        minY = std::min(minY, clamped[2 * k + 1]);
        maxY = std::max(maxY, clamped[2 * k + 1]);
    }
    int32_t set = 0;
    for (int32_t x = minX; x <= maxX; ++x)
        for (int32_t y = minY; y <= maxY; ++y)
            if (SelectionInBounds(x, y) && PointInPolygon(x, y, clamped, count)) {
                row(y)[x] = 1;
                ++set;
            }
    // Like the other fills, the count includes cells that were already selected.
    return set;
}

Rect TSelection::SelectionBoundingRect() const
{
    // Starting the minimums at the size and the maximums at -1 lets the first selected cell set
    // all four. If maxX is still -1 afterwards, no cell was found.
    int32_t minX = m_width, minY = m_height, maxX = -1, maxY = -1;
    for (int32_t y = 0; y < m_height; ++y) {
        const uint8_t* cells = row(y);
        for (int32_t x = 0; x < m_width; ++x) {
            if (cells[x] == 0) continue;
            minX = std::min(minX, x);
            maxX = std::max(maxX, x);
            minY = std::min(minY, y);
            maxY = std::max(maxY, y);
        }
    }
    // An empty selection and a lone cell at (0, 0) give the same rectangle. Callers that must tell
    // them apart check the count first, as the clipboard copy does.
    if (maxX < 0) return {0, 0, 0, 0};
    return SelectionClipRect(NormalizeRect({minX, minY, maxX, maxY}));
}

void TSelection::SelectionResize(int32_t width, int32_t height)
{
    if (width == m_width && height == m_height) return;
    const size_t cells = static_cast<size_t>(width) * height;
    // When every cell is clear, the byte layout does not matter, so the vector is only resized,
    // which stays within its current capacity. For example, with capacity 100, 30 cells stay in
    // place, while 20 or 120 cells take the copy path below.
    if (m_clear && cells <= m_mask.capacity() && cells >= m_mask.capacity() / 4) {
        // All clear: the same bytes in the new shape, any cells added cleared by resize.
        m_mask.resize(cells);
        m_width = width;
        m_height = height;
        return;
    }
    std::vector<uint8_t> mask(cells, 0);
    const int32_t keepW = std::min(width, m_width), keepH = std::min(height, m_height);
    for (int32_t y = 0; y < keepH; ++y)
        std::copy_n(std::as_const(*this).row(y), keepW, mask.data() + static_cast<size_t>(y) * width);
    m_mask.swap(mask);
    m_width = width;
    m_height = height;
}

} // namespace mirovex
