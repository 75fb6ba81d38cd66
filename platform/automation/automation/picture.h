// The picture object that crosses component boundaries in place of an OLE picture.
#pragma once

#include "automation/dispatch.h"

#include "imagelimits/image_limits.h"

#include <QByteArray>
#include <QImage>
#include <QString>

namespace automation {

inline constexpr Guid IID_Picture = guid("{4C1E39E1-E3E3-4296-AA86-EC938D896E92}");

/// An immutable decoded image, shared by reference (two holders of the same picture see the same
/// object). Offers IDispatch with the standard picture properties: Handle (0), hPal (2), Type (3),
/// Width (4) and Height (5), the sizes in HIMETRIC (0.01 mm) at 96 dpi.
class Picture final : public DispatchObject {
public:
    /// From an encoded JPEG, PNG, BMP or GIF file in memory; null for anything else or anything
    /// that does not decode, and for images over 30000 pixels a side.
    static ComPtr<Picture> fromBytes(const QByteArray& bytes);
    static ComPtr<Picture> fromBytes(const void* data, size_t size);
    static ComPtr<Picture> fromFile(const QString& path);
    /// From pixels; null for a null image.
    static ComPtr<Picture> fromImage(const QImage& image);
    /// The picture an argument holds, or null.
    static ComPtr<Picture> from(const Variant& v);
    static ComPtr<Picture> from(IUnknown* object);

    const QImage& image() const { return m_image; }
    int width() const { return m_image.width(); }
    int height() const { return m_image.height(); }
    int widthHimetric() const { return toHimetric(m_image.width()); }
    int heightHimetric() const { return toHimetric(m_image.height()); }
    /// The encoded format the picture was made from ("jpeg", "png", "bmp", "gif"; "" for pixels).
    const QString& format() const { return m_format; }

    static int toHimetric(int pixels) { return static_cast<int>((static_cast<int64_t>(pixels) * 2540 + 48) / 96); }

    explicit Picture(QImage image, QString format = {});

protected:
    HRESULT invokeMember(const MemberInfo& member, uint16_t kind, CallArgs& args, Variant& result) override;
    void* queryExtra(const Guid& iid) override;

private:
    QImage m_image;
    QString m_format;
};

/// Largest side of an image decoded from outside bytes (the shared limits).
using imagelimits::kMaxDecodedSide;

} // namespace automation
