// Property items and their file forms: TIFF tags, EXIF IFD0 in JPEG, PNG text chunks.
#include "gdiplus/property_items.h"

#include "gdiplus/bitmap.h"
#include "tiff_io_p.h"

#include <QBuffer>
#include <QImageReader>

#include <cstring>

namespace gdiplus {

namespace {

uint16_t get16(const uchar* p, bool le)
{
    // Reads two bytes in the given byte order; callers must check that both bytes lie inside the
    // buffer.
    return le ? uint16_t(p[0] | (p[1] << 8)) : uint16_t((p[0] << 8) | p[1]);
}
uint32_t get32(const uchar* p, bool le)
{
    return le ? uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24)
              : (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | uint32_t(p[3]);
}
// Always little-endian, matching the "II" header that buildExifSegment writes.
void put16(QByteArray& b, uint16_t v)
{
    b.append(char(v & 0xFF));
    b.append(char(v >> 8));
}
void put32(QByteArray& b, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        b.append(char((v >> (8 * i)) & 0xFF));
}

bool isTextTag(uint32_t id)
{
    return textPropertyTags().contains(id);
}

PropertyItems readTiffTags(const QByteArray& data)
{
    PropertyItems items;
    // The copy is needed because the memory file holds a mutable pointer. It is opened read-only
    // with writable false.
    QByteArray copy = data;
    detail::TiffMemoryFile file {&copy, 0, false};
    detail::TiffDiagnostics diagnostics;
    detail::TiffHandle tif = detail::openTiffMemory(file, "r", diagnostics);
    if (!tif) return items;
    // Only the text tags are queried. Missing or empty values are skipped, and a file libtiff
    // cannot open gives no items.
    for (uint32_t tag : textPropertyTags()) {
        const char* value = nullptr;
        if (TIFFGetField(tif.get(), tag, &value) == 1 && value && *value) items.setText(tag, QString::fromUtf8(value));
    }
    return items;
}

// Walks JPEG markers up to the first scan looking for an EXIF APP1 segment.
PropertyItems readJpegExif(const QByteArray& data)
{
    const auto* p = reinterpret_cast<const uchar*>(data.constData());
    const qsizetype n = data.size();
    // Starts after the two-byte start-of-image marker.
    qsizetype i = 2;
    while (i + 4 <= n) {
        if (p[i] != 0xFF) break;
        const uchar marker = p[i + 1];
        // Start-of-image, RST0 to RST7 and TEM carry no length field, so only their two marker
        // bytes are skipped.
        if (marker == 0xD8 || (marker >= 0xD0 && marker <= 0xD7) || marker == 0x01) {
            i += 2;
            continue;
        }
        // The search stops at the start of scan or end of image, so EXIF after the first scan is
        // never found.
        if (marker == 0xDA || marker == 0xD9) break;
        // The big-endian length counts its own two bytes. Example: a segment at i = 2 with length
        // 16 puts the next marker at 2 + 2 + 16 = 20.
        const int length = (p[i + 2] << 8) | p[i + 3];
        if (length < 2 || i + 2 + length > n) break;
        // length >= 8 guarantees the six identifier bytes lie inside the segment. The payload
        // passed on starts at the identifier, which parseExifSegment checks again.
        if (marker == 0xE1 && length >= 8 && std::memcmp(p + i + 4, "Exif\0\0", 6) == 0)
            return parseExifSegment(data.mid(i + 4, length - 2));
        i += 2 + length;
    }
    return {};
}

PropertyItems readPngText(const QByteArray& data)
{
    PropertyItems items;
    QByteArray copy = data;
    QBuffer buffer(&copy);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, "png");
    // Text chunks after the image data are only seen once the image is read.
    const QImage image = reader.read();
    for (uint32_t tag : textPropertyTags()) {
        // When decoding fails, the reader still gives the text chunks it met before the failure.
        const QString value = image.isNull() ? reader.text(pngTextKey(tag)) : image.text(pngTextKey(tag));
        if (!value.isEmpty()) items.setText(tag, value);
    }
    return items;
}

} // namespace

// Returns the first entry with the id. set keeps ids unique, so it is the only one.
const PropertyItem* PropertyItems::find(uint32_t id) const
{
    for (const PropertyItem& item : m_items)
        if (item.id == id) return &item;
    return nullptr;
}

// An existing id is replaced in place, keeping its position; a new id is appended. An empty value
// is refused.
Status PropertyItems::set(const PropertyItem& item)
{
    if (item.value.isEmpty()) return Status::InvalidParameter;
    for (PropertyItem& existing : m_items) {
        if (existing.id == item.id) {
            existing = item;
            return Status::Ok;
        }
    }
    m_items.append(item);
    return Status::Ok;
}

Status PropertyItems::setText(uint32_t id, const QString& text)
{
    // Empty text is refused. Otherwise it is stored as UTF-8 with a terminating NUL under the
    // Ascii type.
    if (text.isEmpty()) return Status::InvalidParameter;
    QByteArray value = text.toUtf8();
    value.append('\0');
    return set({id, PropertyType::Ascii, value});
}

QString PropertyItems::text(uint32_t id) const
{
    const PropertyItem* item = find(id);
    // A missing item or one of another type gives an empty string. The text stops at the first
    // NUL, so bytes after it are ignored.
    if (!item || item->type != PropertyType::Ascii) return {};
    const qsizetype zero = item->value.indexOf('\0');
    return QString::fromUtf8(zero < 0 ? item->value : item->value.left(zero));
}

bool PropertyItems::operator==(const PropertyItems& other) const
{
    // Order does not matter. Equal sizes plus every item finding an equal match suffice because
    // ids are unique within each set.
    if (m_items.size() != other.m_items.size()) return false;
    for (const PropertyItem& item : m_items) {
        const PropertyItem* match = other.find(item.id);
        if (!match || !(*match == item)) return false;
    }
    return true;
}

void PropertyItems::remove(uint32_t id)
{
    m_items.removeIf([id](const PropertyItem& item) { return item.id == id; });
}

const QList<uint32_t>& textPropertyTags()
{
    // buildExifSegment writes IFD entries in the order of this list.
    static const QList<uint32_t> kTags = {PropertyTag::ImageDescription, PropertyTag::EquipMake,
        PropertyTag::EquipModel, PropertyTag::DateTime, PropertyTag::Artist, PropertyTag::Copyright};
    return kTags;
}

QString pngTextKey(uint32_t id)
{
    switch (id) {
    case PropertyTag::ImageDescription:
        return QStringLiteral("Description");
    case PropertyTag::EquipMake:
        return QStringLiteral("Make");
    case PropertyTag::EquipModel:
        return QStringLiteral("Model");
    case PropertyTag::DateTime:
        return QStringLiteral("Creation Time");
    case PropertyTag::Artist:
        return QStringLiteral("Author");
    case PropertyTag::Copyright:
        return QStringLiteral("Copyright");
    default:
        return {};
    }
}

// Builds "Exif\0\0" followed by a little-endian TIFF header whose single IFD sits at offset 8,
// with long values after the IFD. Offsets count from the TIFF header, not the identifier. Example:
// two entries give ifdSize = 2 + 24 + 4 = 30, so the first out-of-line value sits at offset 38.
// With no Ascii text items the result is empty.
QByteArray buildExifSegment(const PropertyItems& items)
{
    QList<const PropertyItem*> entries;
    for (uint32_t tag : textPropertyTags()) // IFD entries must be in ascending tag order
        if (const PropertyItem* item = items.find(tag); item && item->type == PropertyType::Ascii) entries.append(item);
    if (entries.isEmpty()) return {};
    QByteArray tiff("II*\0", 4);
    put32(tiff, 8);
    const uint32_t ifdSize = 2 + 12 * uint32_t(entries.size()) + 4;
    uint32_t dataOffset = 8 + ifdSize;
    QByteArray values;
    put16(tiff, uint16_t(entries.size()));
    for (const PropertyItem* item : entries) {
        QByteArray value = item->value;
        // The count written includes the NUL, so it is appended when the stored value lacks one.
        if (!value.endsWith('\0')) value.append('\0');
        put16(tiff, uint16_t(item->id));
        put16(tiff, uint16_t(PropertyType::Ascii));
        put32(tiff, uint32_t(value.size()));
        // Values of four bytes or fewer are stored inside the entry, padded with zeros to fill the
        // four-byte field.
        if (value.size() <= 4) {
            value.resize(4, '\0');
            tiff.append(value);
        } else {
            put32(tiff, dataOffset + uint32_t(values.size()));
            values.append(value);
            if (values.size() & 1) values.append('\0'); // values start on word boundaries
        }
    }
    put32(tiff, 0); // no next IFD
    tiff.append(values);
    return QByteArray("Exif\0\0", 6) + tiff;
}

PropertyItems parseExifSegment(const QByteArray& payload)
{
    PropertyItems items;
    // At least the six-byte identifier and an eight-byte TIFF header are required before any byte
    // is read.
    if (payload.size() < 6 + 8 || !payload.startsWith(QByteArray("Exif\0\0", 6))) return items;
    const QByteArray tiff = payload.mid(6);
    const auto* p = reinterpret_cast<const uchar*>(tiff.constData());
    const uint32_t n = uint32_t(tiff.size());
    bool le;
    if (p[0] == 'I' && p[1] == 'I')
        le = true;
    else if (p[0] == 'M' && p[1] == 'M')
        le = false;
    else
        return items;
    const uint32_t ifd = get32(p + 4, le);
    // The IFD may not overlap the header, and its two-byte entry count must fit inside the data.
    if (ifd < 8 || uint64_t(ifd) + 2 > n) return items;
    const uint32_t count = get16(p + ifd, le);
    for (uint32_t e = 0; e < count; ++e) {
        // Entry offsets are computed in 64 bits so a large count cannot wrap. The first entry that
        // runs past the end stops the loop.
        const uint64_t at = uint64_t(ifd) + 2 + 12 * uint64_t(e);
        if (at + 12 > n) break;
        const uint16_t tag = get16(p + at, le);
        const uint16_t type = get16(p + at + 2, le);
        const uint32_t length = get32(p + at + 4, le);
        // Only Ascii entries with a text tag and a nonzero count are kept. Others are skipped
        // without stopping the walk.
        if (type != uint16_t(PropertyType::Ascii) || !isTextTag(tag) || length == 0) continue;
        uint64_t valueAt = at + 8;
        // Values longer than four bytes are held at the offset stored in the entry; shorter ones
        // sit in the entry itself at at + 8.
        if (length > 4) valueAt = get32(p + at + 8, le);
        if (valueAt + length > n) continue;
        // The value keeps its stored bytes, NUL included. A repeated tag replaces the earlier one,
        // so the last entry wins.
        items.set({tag, PropertyType::Ascii, tiff.mid(qsizetype(valueAt), qsizetype(length))});
    }
    return items;
}

PropertyItems readPropertyItems(const QByteArray& data)
{
    // The format is sniffed from the first 16 bytes. Formats other than TIFF, JPEG and PNG give no
    // items.
    switch (Bitmap::sniffFormat(data.left(16))) {
    case ImageFormat::Tiff:
        return readTiffTags(data);
    case ImageFormat::Jpeg:
        return readJpegExif(data);
    case ImageFormat::Png:
        return readPngText(data);
    default:
        return {};
    }
}

} // namespace gdiplus
