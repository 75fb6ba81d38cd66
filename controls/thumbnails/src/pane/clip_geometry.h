// Geometry of the pane's layouts and of a thumbnail's image box: pure functions of sizes.
#pragma once

#include <QRect>
#include <QSize>

namespace tessaro {

inline constexpr int kClipGap = 4;

/// Where the thumbnails of one layout go. `columns` 0 means nothing is placed.
struct PaneLayout {
    int columns = 0;
    QRect virtualRect; ///< empty when there is no column
    /// Top-left of thumbnail i in content coordinates (before scrolling).
    QPoint cellOrigin(int i) const;
    bool row = false;
    QSize cell;
};

/// Grid (`row` false) or single row layout of `count` cells in a client of `client` size.
PaneLayout layoutPane(QSize client, QSize cell, int count, bool row);

/// The image box of a cell: (14, 7) sized cell - (30, 20), with the margins applied when they
/// leave the box non-empty.
QRect imageBox(QSize cell, int topMargin, int bottomMargin);

/// Where an image of `source` size is drawn inside `box`.
QRect imageTarget(const QRect& box, QSize source);

} // namespace tessaro
