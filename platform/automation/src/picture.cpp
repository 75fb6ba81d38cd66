// Picture objects made from encoded bytes, files or pixels.
#include "automation/picture.h"
#include "gifdecode/gif_decode.h"
#include "jpegdecode/jpeg_decode.h"

#include <QBuffer>
#include <QFile>
#include <QImageReader>
#include <limits>

namespace automation {

namespace {

constexpr MemberDesc kPictureMembers[] = {
    {"Handle", 0, kPropGet, "", "long"},
    {"hPal", 2, kPropGet, "", "long"},
    {"Type", 3, kPropGet, "", "short"},
    {"Width", 4, kPropGet, "", "long"},
    {"Height", 5, kPropGet, "", "long"},
};
constexpr InterfaceDesc kPictureDisp {"IPictureDisp", IID_IPictureDisp, kPictureMembers};

// The encoded formats a picture is made from, told by their first bytes.
QByteArray sniffFormat(const QByteArray& b)
{
    if (b.size() >= 3 && uint8_t(b[0]) == 0xFF && uint8_t(b[1]) == 0xD8 && uint8_t(b[2]) == 0xFF) return "jpeg";
    if (b.startsWith("\x89PNG\r\n\x1a\n")) return "png";
    if (b.startsWith("GIF87a") || b.startsWith("GIF89a")) return "gif";
    if (b.size() >= 14 && b.startsWith("BM")) return "bmp";
    return {};
}

} // namespace

Picture::Picture(QImage image, QString format)
    : DispatchObject(kPictureDisp, "Picture")
    , m_image(std::move(image))
    , m_format(std::move(format))
{
}

ComPtr<Picture> Picture::fromBytes(const QByteArray& bytes)
{
    const QByteArray format = sniffFormat(bytes);
    if (format.isEmpty()) return {};
    if (format == "jpeg") {
        // Coded data too short for the size declared is damage, not a grey picture of that size.
        if (jpegdecode::lacksScanData(bytes.constData(), size_t(bytes.size()))) return {};
        // A plain JPEG is decoded straight into the 32-bit layout Qt's reader would give it.
        QImage image = jpegdecode::decodePlain(bytes.constData(), size_t(bytes.size()), jpegdecode::Layout::Rgb32);
        if (!image.isNull()) return makeObject<Picture>(std::move(image), QString::fromLatin1(format));
    }
    if (format == "gif") {
        // The first image on its screen, as Qt's reader composes it, with its descriptor bounded
        // before any pixel and its stream read only as far as it reaches the screen.
        gifdecode::FirstImage first;
        if (gifdecode::decodeFirstImage(bytes, first) != gifdecode::Status::Ok) return {};
        QImage image = gifdecode::toRgb32(first);
        if (image.isNull()) return {};
        return makeObject<Picture>(std::move(image), QString::fromLatin1(format));
    }
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, format);
    reader.setAutoTransform(false);
    reader.setDecideFormatFromContent(false);
    const QSize size = reader.size();
    // Bounded from the header, before the reader allocates the frame.
    if (!size.isValid() || !imagelimits::decodedSizeAllowed(size.width(), size.height())) return {};
    // Qt's own byte budget must not refuse what the limits allow.
    reader.setAllocationLimit(int(imagelimits::kMaxDecodedPixels * 4 / (1024 * 1024)) + 1);
    QImage image;
    if (!reader.read(&image) || image.isNull()) return {};
    return makeObject<Picture>(std::move(image), QString::fromLatin1(format));
}

ComPtr<Picture> Picture::fromBytes(const void* data, size_t size)
{
    if (!data || size == 0 || size > static_cast<size_t>(std::numeric_limits<int>::max())) return {};
    return fromBytes(QByteArray(static_cast<const char*>(data), static_cast<qsizetype>(size)));
}

ComPtr<Picture> Picture::fromFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return {};
    return fromBytes(file.readAll());
}

ComPtr<Picture> Picture::fromImage(const QImage& image)
{
    if (image.isNull()) return {};
    return makeObject<Picture>(image);
}

ComPtr<Picture> Picture::from(IUnknown* object)
{
    if (!object) return {};
    void* p = nullptr;
    if (failed(object->queryInterface(IID_Picture, &p)) || !p) return {};
    return ComPtr<Picture>::adopt(static_cast<Picture*>(p));
}

ComPtr<Picture> Picture::from(const Variant& v)
{
    const ComPtr<IDispatch> object = v.toObject();
    return from(object.get());
}

void* Picture::queryExtra(const Guid& iid)
{
    if (iid == IID_Picture) {
        addRef();
        return this;
    }
    return nullptr;
}

HRESULT Picture::invokeMember(const MemberInfo& member, uint16_t, CallArgs&, Variant& result)
{
    switch (member.desc->id) {
    case 0:
        result = Variant(static_cast<int32_t>(reinterpret_cast<intptr_t>(this) & 0x7FFFFFFF));
        return S_OK;
    case 2:
        result = Variant(int32_t(0));
        return S_OK;
    case 3:
        result = Variant(int16_t(1));
        return S_OK; // a bitmap
    case 4:
        result = Variant(static_cast<int32_t>(widthHimetric()));
        return S_OK;
    case 5:
        result = Variant(static_cast<int32_t>(heightHimetric()));
        return S_OK;
    default:
        return DISP_E_MEMBERNOTFOUND;
    }
}

} // namespace automation
