// Metafiles: the writer of enhanced metafiles holding one raster image, and the readers of
// enhanced and Windows metafiles.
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

/// Largest metafile read whole into memory.
inline constexpr qint64 kMaxMetafileBytes = qint64(1) << 31;

/// Draws an enhanced metafile at the size its frame gives at 96 dpi: a file whose only drawing
/// is one stretch-DIB record (the recordings above) gives that record's pixels, any other file
/// is played record by record (EMF+ comments skipped, their GDI fallback drawn). Damaged files,
/// EMF+ files without fallback records and sizes beyond the decoding bounds give the empty image
/// (UnknownImageFormat).
Bitmap decodeEmf(const QByteArray& data);

/// True when the bytes start like a Windows metafile (placeable or standard header).
bool isWmf(const QByteArray& head);

/// Draws a Windows metafile with the enhanced metafile player at the size its placeable header
/// gives at 96 dpi (its drawing's extent at 1440 units an inch without one). Damaged files and
/// sizes beyond the decoding bounds give the empty image (UnknownImageFormat).
Bitmap decodeWmf(const QByteArray& data);

/// Decodes an image file of any kind the controls open: the raster formats of Bitmap::fromFile
/// and the metafiles of decodeEmf() and decodeWmf(), told apart by content. `metafileKind`, when
/// given, says whether the content was a metafile (Emf, Wmf) or not (Undefined), so callers can
/// treat a metafile that cannot be drawn apart from other failures.
Bitmap decodeImageFile(const QString& path, ImageFormat* metafileKind = nullptr);

} // namespace gdiplus
