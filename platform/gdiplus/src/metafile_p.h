// Metafile players shared by the decoders: enhanced metafiles over QPainter, and Windows
// metafiles translated record by record into enhanced records for the same player.
#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QImage>
#include <QString>

#include <cstdint>
#include <memory>
#include <vector>

namespace gdiplus::detail {

/// Plays an enhanced metafile's GDI records onto a white canvas of the size its frame gives at
/// 96 dpi. EMF+ comment records are skipped (their GDI fallback records are drawn); a file
/// holding only EMF+ drawing, a damaged record or a size beyond the decoding limits gives a
/// null image.
QImage playEmf(const QByteArray& data);

/// The characters of an 8-bit text record: its bytes read in the code page of the selected font's
/// character set (a LOGFONT lfCharSet: ANSI and DEFAULT as Windows-1252, SYMBOL byte for byte,
/// the others in their Windows code pages, an unknown one as Windows-1252). `ends`, when given,
/// receives for each UTF-16 unit of the result the number of bytes read once its character was
/// complete, so that a spacing array kept per byte can be summed per character.
QString textFromCharset(QByteArrayView bytes, uint8_t charset, std::vector<uint32_t>* ends = nullptr);

/// The enhanced-metafile player fed one record at a time, drawing onto a canvas whose pixels are
/// its device units (96 dpi), with `handles` entries in its object table (entry 0 reserved).
class EmfRecordPlayer {
public:
    EmfRecordPlayer(QImage& canvas, uint32_t handles);
    ~EmfRecordPlayer();
    EmfRecordPlayer(const EmfRecordPlayer&) = delete;
    EmfRecordPlayer& operator=(const EmfRecordPlayer&) = delete;

    /// Plays one whole record (type, size, parameters); false when its own counts or offsets run
    /// past it.
    bool play(const QByteArray& record);

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};

/// Draws a Windows metafile (placeable or not) at the size its placeable header gives at 96 dpi,
/// or at its drawing's extent without one, after checking every record. A damaged file or a size
/// beyond the decoding limits gives a null image.
QImage playWmf(const QByteArray& data);

/// True when the bytes start like a Windows metafile: the placeable key, or a standard header
/// (type 1 or 2, nine words, version 1.0 or 3.0).
bool looksLikeWmf(const QByteArray& head);

} // namespace gdiplus::detail
