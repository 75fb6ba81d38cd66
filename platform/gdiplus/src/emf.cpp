// Enhanced metafile writer (header, EMF+ dual comments, one stretch-DIB record, end record) and
// the entry points of the metafile readers.
#include "gdiplus/emf.h"

#include "gdiplus/encoders.h"

#include "emf_records_p.h"
#include "metafile_p.h"

#include <QFile>

#include <cstdlib>
#include <cstring>

namespace gdiplus {

namespace {

constexpr uint32_t kEmfSignature = 0x464D4520; // " EMF"
constexpr uint32_t kEmfPlusId = 0x2B464D45; // "EMF+"
constexpr uint32_t kSrcCopy = 0x00CC0020;
constexpr uint32_t kHeaderSize = 108;
constexpr uint32_t kStretchFixed = 80;

void put16(QByteArray& b, uint32_t v)
{
    b.append(char(v & 0xFF));
    b.append(char((v >> 8) & 0xFF));
}
void put32(QByteArray& b, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        b.append(char((v >> (8 * i)) & 0xFF));
}
uint32_t get32(const QByteArray& b, qsizetype at)
{
    const auto* p = reinterpret_cast<const uchar*>(b.constData() + at);
    return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}

QByteArray emfPlusComment(const QByteArray& records)
{
    QByteArray r;
    put32(r, detail::emr::kComment);
    put32(r, uint32_t(8 + 4 + 4 + records.size()));
    put32(r, uint32_t(4 + records.size())); // data size: identifier and records
    put32(r, kEmfPlusId);
    r.append(records);
    return r;
}

} // namespace

bool isEmf(const QByteArray& head)
{
    return head.size() >= 44 && get32(head, 0) == detail::emr::kHeader && get32(head, 40) == kEmfSignature;
}

QByteArray encodeEmf(const Bitmap& image)
{
    if (image.isEmpty()) return {};
    const int w = image.width(), h = image.height();
    const bool alpha = hasAlpha(image.pixelFormat());
    const int bpp = alpha ? 32 : 24;
    const qint64 stride = ((qint64(w) * bpp + 31) / 32) * 4;
    const qint64 bitsSize = stride * h;
    if (bitsSize > qint64(0x7FFFFFFF) - 4096) return {};
    const QImage src = image.toArgb32();
    if (src.isNull()) return {};

    // EMF+ records: the header (dual, video reference device) and the end of file.
    QByteArray plusHeader;
    put16(plusHeader, 0x4001);
    put16(plusHeader, 0x0001); // dual: GDI records follow
    put32(plusHeader, 28);
    put32(plusHeader, 16);
    put32(plusHeader, 0xDBC01002); // EMF+ graphics version 1.1
    put32(plusHeader, 1); // reference device is a display
    put32(plusHeader, kEmfReferenceDpi);
    put32(plusHeader, kEmfReferenceDpi);
    QByteArray plusEnd;
    put16(plusEnd, 0x4002);
    put16(plusEnd, 0);
    put32(plusEnd, 12);
    put32(plusEnd, 0);
    const QByteArray comment1 = emfPlusComment(plusHeader);
    const QByteArray comment2 = emfPlusComment(plusEnd);

    // The stretch-DIB record: fixed part, BITMAPINFOHEADER, bottom-up rows.
    QByteArray stretch;
    const uint32_t stretchSize = uint32_t(kStretchFixed + 40 + bitsSize);
    put32(stretch, detail::emr::kStretchDiBits);
    put32(stretch, stretchSize);
    put32(stretch, 0); // bounds, inclusive
    put32(stretch, 0);
    put32(stretch, uint32_t(w - 1));
    put32(stretch, uint32_t(h - 1));
    put32(stretch, 0); // xDest, yDest
    put32(stretch, 0);
    put32(stretch, 0); // xSrc, ySrc
    put32(stretch, 0);
    put32(stretch, uint32_t(w)); // cxSrc, cySrc
    put32(stretch, uint32_t(h));
    put32(stretch, kStretchFixed); // offBmiSrc
    put32(stretch, 40); // cbBmiSrc
    put32(stretch, kStretchFixed + 40); // offBitsSrc
    put32(stretch, uint32_t(bitsSize));
    put32(stretch, 0); // DIB_RGB_COLORS
    put32(stretch, kSrcCopy);
    put32(stretch, uint32_t(w)); // cxDest, cyDest
    put32(stretch, uint32_t(h));
    put32(stretch, 40);
    put32(stretch, uint32_t(w));
    put32(stretch, uint32_t(h));
    put16(stretch, 1);
    put16(stretch, uint32_t(bpp));
    put32(stretch, 0); // BI_RGB
    put32(stretch, uint32_t(bitsSize));
    put32(stretch, 3780); // 96 dpi in pixels per metre
    put32(stretch, 3780);
    put32(stretch, 0);
    put32(stretch, 0);
    stretch.reserve(stretch.size() + qsizetype(bitsSize));
    QByteArray row(qsizetype(stride), '\0');
    for (int y = h - 1; y >= 0; --y) {
        const auto* in = reinterpret_cast<const QRgb*>(src.constScanLine(y));
        auto* o = reinterpret_cast<uchar*>(row.data());
        for (int x = 0; x < w; ++x) {
            uchar* px = o + size_t(x) * size_t(bpp / 8);
            px[0] = uchar(qBlue(in[x]));
            px[1] = uchar(qGreen(in[x]));
            px[2] = uchar(qRed(in[x]));
            if (alpha) px[3] = uchar(qAlpha(in[x]));
        }
        stretch.append(row);
    }

    QByteArray eof;
    put32(eof, detail::emr::kEof);
    put32(eof, 20);
    put32(eof, 0); // no palette entries
    put32(eof, 16); // offset of the (absent) palette
    put32(eof, 20); // this record's size again

    const uint32_t records = 5;
    const qint64 total = kHeaderSize + comment1.size() + stretch.size() + comment2.size() + eof.size();
    // Frame in hundredths of a millimetre at the reference resolution.
    const auto hmm = [](int px) { return uint32_t((qint64(px) * 2540 + kEmfReferenceDpi / 2) / kEmfReferenceDpi); };
    QByteArray header;
    put32(header, detail::emr::kHeader);
    put32(header, kHeaderSize);
    put32(header, 0); // bounds, inclusive device units
    put32(header, 0);
    put32(header, uint32_t(w - 1));
    put32(header, uint32_t(h - 1));
    put32(header, 0); // frame, inclusive .01 mm
    put32(header, 0);
    put32(header, hmm(w) - 1);
    put32(header, hmm(h) - 1);
    put32(header, kEmfSignature);
    put32(header, 0x10000);
    put32(header, uint32_t(total));
    put32(header, records);
    put16(header, 1); // handles: the reserved entry only
    put16(header, 0);
    put32(header, 0); // no description
    put32(header, 0);
    put32(header, 0); // no palette
    put32(header, 1920); // reference device in pixels and millimetres
    put32(header, 1080);
    put32(header, 508);
    put32(header, 286);
    put32(header, 0); // no pixel format
    put32(header, 0);
    put32(header, 0); // no OpenGL
    put32(header, 508000); // micrometres
    put32(header, 285750);

    QByteArray out;
    out.reserve(qsizetype(total));
    out.append(header);
    out.append(comment1);
    out.append(stretch);
    out.append(comment2);
    out.append(eof);
    return out;
}

Status saveEmf(const Bitmap& image, const QString& path)
{
    if (image.isEmpty() || path.isEmpty()) return Status::InvalidParameter;
    const QByteArray bytes = encodeEmf(image);
    if (bytes.isEmpty()) return Status::OutOfMemory;
    return writeFileAtomically(path, bytes);
}

Bitmap decodeEmf(const QByteArray& data)
{
    if (!isEmf(data)) return Bitmap::fromData(QByteArray()); // the empty image, UnknownImageFormat
    const QImage picture = detail::playEmf(data);
    if (picture.isNull()) return Bitmap::fromData(QByteArray());
    return Bitmap::fromImage(picture);
}

bool isWmf(const QByteArray& head)
{
    return detail::looksLikeWmf(head);
}

Bitmap decodeWmf(const QByteArray& data)
{
    const QImage picture = detail::playWmf(data);
    if (picture.isNull()) return Bitmap::fromData(QByteArray());
    return Bitmap::fromImage(picture);
}

Bitmap decodeImageFile(const QString& path, ImageFormat* metafileKind)
{
    if (metafileKind) *metafileKind = ImageFormat::Undefined;
    QFile file(path);
    if (file.open(QIODevice::ReadOnly)) {
        const QByteArray head = file.peek(64);
        const bool emf = isEmf(head);
        if (emf || isWmf(head)) {
            if (metafileKind) *metafileKind = emf ? ImageFormat::Emf : ImageFormat::Wmf;
            if (file.size() > kMaxMetafileBytes) return decodeEmf(QByteArray());
            const QByteArray bytes = file.readAll();
            return emf ? decodeEmf(bytes) : decodeWmf(bytes);
        }
    }
    return Bitmap::fromFile(path); // also gives the failing status of a missing or unreadable file
}

} // namespace gdiplus
