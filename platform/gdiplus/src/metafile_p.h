// Metafile players shared by the decoders: enhanced metafiles over QPainter, WMF through libwmf.
#pragma once

#include <QByteArray>
#include <QImage>

namespace gdiplus::detail {

/// Plays an enhanced metafile's GDI records onto a white canvas of the size its frame gives at
/// 96 dpi. EMF+ comment records are skipped (their GDI fallback records are drawn); a file
/// holding only EMF+ drawing, a damaged record or a size beyond the decoding limits gives a
/// null image.
QImage playEmf(const QByteArray& data);

/// Renders a Windows metafile (placeable or not) through libwmf at the size its placeable header
/// gives at 96 dpi, or its bounding box at 96 dpi without one. A damaged file or a size beyond
/// the decoding limits gives a null image.
QImage playWmf(const QByteArray& data);

/// True when the bytes start like a Windows metafile: the placeable key, or a standard header
/// (type 1 or 2, nine words, version 1.0 or 3.0).
bool looksLikeWmf(const QByteArray& head);

} // namespace gdiplus::detail
