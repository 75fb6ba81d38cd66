// Image property items (the text metadata a picture carries) and their file forms.
#pragma once

#include "gdiplus/types.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <cstdint>

namespace gdiplus {

/// Tag numbers of the text metadata the controls read and write.
namespace PropertyTag {
inline constexpr uint32_t ImageDescription = 270;
inline constexpr uint32_t EquipMake = 271;
inline constexpr uint32_t EquipModel = 272;
inline constexpr uint32_t DateTime = 306;
inline constexpr uint32_t Artist = 315;
inline constexpr uint32_t Copyright = 33432;
} // namespace PropertyTag

/// Value types of a property item, in the TIFF numbering.
enum class PropertyType : uint16_t { Byte = 1, Ascii = 2, Short = 3, Long = 4, Rational = 5, Undefined = 7 };

/// One property item: a tag, its type and its raw value bytes (an ASCII value keeps its
/// terminating zero, so length = text length + 1).
struct PropertyItem {
    uint32_t id = 0;
    PropertyType type = PropertyType::Ascii;
    QByteArray value;
    bool operator==(const PropertyItem&) const = default;
};

/// The property items of one image, at most one per tag, in the order they were first set.
/// Kept beside a Bitmap by its owner and handed to the encoders.
class PropertyItems {
public:
    bool isEmpty() const { return m_items.isEmpty(); }
    int count() const { return int(m_items.size()); }
    const QList<PropertyItem>& items() const { return m_items; }
    bool contains(uint32_t id) const { return find(id) != nullptr; }
    const PropertyItem* find(uint32_t id) const;

    /// Sets (or replaces) an item. InvalidParameter for an empty value.
    Status set(const PropertyItem& item);
    /// Sets an ASCII item from UTF-8 text: the bytes and a terminating zero. An empty text is
    /// refused, as the controls never store one.
    Status setText(uint32_t id, const QString& text);
    /// The value of an ASCII item as text (up to its first zero); empty when absent or not ASCII.
    QString text(uint32_t id) const;
    void remove(uint32_t id);
    void clear() { m_items.clear(); }

    /// Equal when both hold the same items, in any order.
    bool operator==(const PropertyItems& other) const;

private:
    QList<PropertyItem> m_items;
};

/// The text tags (ImageDescription, EquipMake, EquipModel, DateTime, Artist, Copyright) that the
/// encoders write, in tag order.
const QList<uint32_t>& textPropertyTags();

/// Reads the text property items stored in a file's bytes: TIFF tags of the first directory,
/// JPEG EXIF IFD0, PNG text chunks. Other formats, or none found, give an empty set.
PropertyItems readPropertyItems(const QByteArray& data);

/// Builds an EXIF APP1 payload ("Exif\0\0", a little-endian TIFF header and IFD0) holding the
/// ASCII items; empty when there is none.
QByteArray buildExifSegment(const PropertyItems& items);
/// Parses the ASCII entries of IFD0 of an EXIF APP1 payload (starting at "Exif\0\0").
PropertyItems parseExifSegment(const QByteArray& payload);

/// Key of the PNG text chunk used for a tag ("Description", "Author", ...); empty when none.
QString pngTextKey(uint32_t id);

} // namespace gdiplus
