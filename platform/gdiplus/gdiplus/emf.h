// Enhanced metafiles holding one raster image: the writer, and a reader of the raster records.
#pragma once

#include "gdiplus/bitmap.h"

#include <QByteArray>
#include <QString>

namespace gdiplus {

/// Reference device of the recordings: a 96 dpi display.
inline constexpr int kEmfReferenceDpi = 96;

/// An EMF+ dual recording of the whole image drawn at (0, 0, W, H): the header record, an EMF+
/// header comment (dual: GDI records follow for readers without EMF+), one stretch-DIB record
/// holding the pixels (24 bits, or 32 with alpha), an EMF+ end-of-file comment and the end
/// record. Empty for the empty image.
QByteArray encodeEmf(const Bitmap& image);

/// Writes encodeEmf() to `path` through a temporary file and a rename; Ok only when the whole
/// file was written.
Status saveEmf(const Bitmap& image, const QString& path);

/// True when the bytes start with an EMF header record.
bool isEmf(const QByteArray& head);

/// Reads back a metafile: the pixels of its first stretch-DIB record drawn at the size of its
/// destination. Metafiles without such a record, malformed ones, or sides beyond the decoding
/// bound give the empty image (UnknownImageFormat).
Bitmap decodeEmf(const QByteArray& data);

/// Decodes an image file of any kind the controls open: the raster formats of Bitmap::fromFile
/// and the metafiles of decodeEmf(), told apart by content.
Bitmap decodeImageFile(const QString& path);

} // namespace gdiplus
