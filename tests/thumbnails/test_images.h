// Image files the thumbnail tests generate: solid colours in the formats the control reads.
#pragma once

#include <QColor>
#include <QString>
#include <vector>

namespace thumbtest {

/// Writes a w x h image of one colour; the format follows the suffix (png, jpg, bmp, gif, tiff).
QString writeSolid(const QString& dir, const QString& name, int w, int h, QColor color);
/// Writes a 1 x 1 GIF of one colour (Qt has no GIF writer; the bytes are built by hand).
QString writeGif1x1(const QString& dir, const QString& name, QColor color);
/// Writes a multi-page TIFF, one solid 8 x 8 page per colour, through libtiff.
QString writeTiffPages(const QString& dir, const QString& name, const std::vector<QColor>& pages);

} // namespace thumbtest
