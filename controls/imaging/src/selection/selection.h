// TSelection: one byte per pixel of the working grid saying whether the pixel is selected.
#pragma once

#include "engine/helpers.h"

#include <cstdint>
#include <span>
#include <vector>

namespace mirovex {

/// 1 = selected, 0 = not; any other non-zero value also counts as selected. Always the size of the
/// working grid (the engine resizes both together); stored row by row so that an operation can
/// fetch one row of cells beside one row of pixels.
class TSelection {
public:
    TSelection(int32_t width, int32_t height);

    int32_t width() const { return m_width; }
    int32_t height() const { return m_height; }
    uint8_t* row(int32_t y)
    {
        m_clear = false;
        return m_mask.data() + static_cast<size_t>(y) * m_width;
    }
    const uint8_t* row(int32_t y) const { return m_mask.data() + static_cast<size_t>(y) * m_width; }

    void SelectionFill(uint8_t value);
    int32_t SelectionCountCells() const;
    bool SelectionInBounds(int32_t x, int32_t y) const { return x >= 0 && x < m_width && y >= 0 && y < m_height; }
    uint8_t SelectionGetCell(int32_t x, int32_t y) const { return row(y)[x]; }
    bool SelectionSetCell(int32_t x, int32_t y, uint8_t value)
    {
        row(y)[x] = value;
        return true;
    }
    bool SelectionInvertCells();
    /// ClipRectToGrid against the selection's own size.
    Rect SelectionClipRect(Rect r) const;

    /// Sets every cell of the normalised rectangle that lies in the grid; answers how many.
    int32_t SelectionAddRect(int32_t left, int32_t top, int32_t right, int32_t bottom);
    /// Sets every cell of the rectangle inside the inscribed ellipse; answers how many.
    int32_t SelectionAddEllipse(int32_t left, int32_t top, int32_t right, int32_t bottom);
    /// Fills the polygon (points as x, y pairs, at least three); answers how many cells, -1 for
    /// fewer than three points.
    int32_t SelectionAddPolygon(std::span<const int32_t> points, int32_t count);
    /// (least x, least y, greatest x, greatest y) of the selected cells; all 0 when none is.
    Rect SelectionBoundingRect() const;
    /// Keeps the cells inside both sizes; new cells are clear.
    void SelectionResize(int32_t width, int32_t height);

private:
    int32_t m_width;
    int32_t m_height;
    std::vector<uint8_t> m_mask;
    // Every cell is known to be 0 (any write access clears it): a resize then only sets the size.
    bool m_clear = true;
};

/// The winding test of the polygon fill: the angles between the vectors from (x, y) to the ends
/// of every edge are summed in single precision; inside when |sum| >= pi.
bool PointInPolygon(int32_t x, int32_t y, std::span<const int32_t> points, int32_t count);

} // namespace mirovex
