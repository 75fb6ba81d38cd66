// The property exchange: one table gives each persisted property's name, type and member.
#include "core/property_bag.h"

#include <variant>

namespace lumivane {

using automation::HRESULT;
using automation::Variant;

// Names match case-insensitively: writing "filename" after "FileName" replaces the value in place,
// keeps the first spelling and keeps its position; a new name goes to the end.
void PropertyBag::write(const QString& name, const Variant& value)
{
    for (auto& [key, v] : m_entries)
        if (key.compare(name, Qt::CaseInsensitive) == 0) {
            v = value;
            return;
        }
    m_entries.emplace_back(name, value);
}

// Returns the first case-insensitive match, or null when the name is absent, which Load treats as
// a missing property.
const Variant* PropertyBag::read(const QString& name) const
{
    for (const auto& [key, v] : m_entries)
        if (key.compare(name, Qt::CaseInsensitive) == 0) return &v;
    return nullptr;
}

namespace {

using Member = std::variant<int16_t Properties::*, int32_t Properties::*, uint32_t Properties::*, double Properties::*,
    QString Properties::*, bool Properties::*>;

// The variant alternative held by member decides which convert and toVariant overloads run when
// the row is visited.
struct Row {
    const char* name;
    Member member;
};

// Stock properties first, then the control's own in their fixed order.
const Row kRows[] = {
    {"BackColor", &Properties::backColor},
    {"ForeColor", &Properties::foreColor},
    {"Enabled", &Properties::enabled},
    {"Appearance", &Properties::appearance},
    {"Align", &Properties::align},
    {"VFPAlign", &Properties::vfpAlign},
    {"BackStyle", &Properties::backStyle},
    {"BorderColor", &Properties::borderColor},
    {"BorderWidth", &Properties::borderWidth},
    {"FileName", &Properties::fileName},
    {"JpgQuality", &Properties::jpgQuality},
    {"MovementMode", &Properties::movementMode},
    {"ScrollBarMode", &Properties::scrollBarMode},
    {"SelectionMode", &Properties::selectionMode},
    {"ShowBorder", &Properties::showBorder},
    {"SumbitUndo", &Properties::sumbitUndo},
    {"TextBold", &Properties::textBold},
    {"TextFont", &Properties::textFont},
    {"TextItalic", &Properties::textItalic},
    {"TextSize", &Properties::textSize},
    {"ZoomValue", &Properties::zoomValue},
};

// Reads a stored value into a member of its type; false leaves the member alone.
bool convert(const Variant& v, int16_t& out)
{
    // On any failed conversion the out value is left untouched and false is returned, so Load
    // falls back to the default instead.
    HRESULT h = automation::S_OK;
    const int16_t r = v.toInt16(&h);
    if (automation::failed(h)) return false;
    out = r;
    return true;
}
bool convert(const Variant& v, int32_t& out)
{
    HRESULT h = automation::S_OK;
    const int32_t r = v.toInt32(&h);
    if (automation::failed(h)) return false;
    out = r;
    return true;
}
bool convert(const Variant& v, uint32_t& out)
{
    HRESULT h = automation::S_OK;
    // Colours travel as longs; negative longs are the same 32 bits.
    const int32_t r = v.toInt32(&h);
    // Values that do not fit a long are read as unsigned instead: a stored 4294967295 fails
    // toInt32 and is kept as 0xFFFFFFFF.
    if (automation::failed(h)) {
        h = automation::S_OK;
        const uint32_t u = v.toUInt32(&h);
        if (automation::failed(h)) return false;
        out = u;
        return true;
    }
    // A negative long keeps its bits, so -1 becomes 0xFFFFFFFF.
    out = uint32_t(r);
    return true;
}
bool convert(const Variant& v, double& out)
{
    HRESULT h = automation::S_OK;
    const double r = v.toDouble(&h);
    if (automation::failed(h)) return false;
    out = r;
    return true;
}
bool convert(const Variant& v, QString& out)
{
    HRESULT h = automation::S_OK;
    const QString r = v.toQString(&h);
    if (automation::failed(h)) return false;
    out = r;
    return true;
}
bool convert(const Variant& v, bool& out)
{
    HRESULT h = automation::S_OK;
    const bool r = v.toBool(&h);
    if (automation::failed(h)) return false;
    out = r;
    return true;
}

Variant toVariant(int16_t v)
{
    return Variant(v);
}
Variant toVariant(int32_t v)
{
    return Variant(v);
}
Variant toVariant(uint32_t v)
{
    // Colours are saved as longs, so 0xFFFFFFFF is written as -1; the uint32_t convert turns it
    // back into the same bits.
    return Variant(int32_t(v));
}
Variant toVariant(double v)
{
    return Variant(v);
}
Variant toVariant(const QString& v)
{
    return Variant(v);
}
Variant toVariant(bool v)
{
    return Variant(v);
}

} // namespace

// Table order, one name per row; "_Version" is not part of the list.
std::vector<QString> exchangeOrder()
{
    std::vector<QString> names;
    for (const Row& r : kRows)
        names.push_back(QString::fromLatin1(r.name));
    return names;
}

void exchangeProperties(Properties& props, PropertyBag& bag, ExchangeMode mode)
{
    // A default-constructed Properties provides each row's fallback value for both Reset and
    // failed loads.
    const Properties defaults;
    // The version entry is written only on Save; Load never reads it.
    if (mode == ExchangeMode::Save) bag.write(QStringLiteral("_Version"), Variant(kExchangeVersion));
    for (const Row& r : kRows) {
        std::visit(
            [&](auto member) {
                // The type of field follows the member's alternative, so the overloads are
                // resolved at compile time for each row.
                auto& field = props.*member;
                switch (mode) {
                case ExchangeMode::Save:
                    bag.write(QString::fromLatin1(r.name), toVariant(field));
                    break;
                case ExchangeMode::Reset:
                    field = defaults.*member;
                    break;
                case ExchangeMode::Load: {
                    const Variant* stored = bag.read(QString::fromLatin1(r.name));
                    // A missing or unconvertible entry resets the field rather than keeping its
                    // current value: a "ZoomValue" holding text that does not convert to double
                    // loads as the default zoom.
                    if (!stored || !convert(*stored, field)) field = defaults.*member;
                    break;
                }
                }
            },
            r.member);
    }
}

} // namespace lumivane
