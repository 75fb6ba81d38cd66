// Persistence of the viewer's properties: an ordered bag of named values and the exchange that
// loads, saves or resets the control's properties in their fixed order.
#pragma once

#include "core/viewer_model.h"

#include "automation/variant.h"

#include <QString>
#include <utility>
#include <vector>

namespace lumivane {

/// Named values in the order they were written; names compare case-insensitively.
class PropertyBag {
public:
    void write(const QString& name, const automation::Variant& value);
    /// The stored value, or nullptr when the bag has none by that name.
    const automation::Variant* read(const QString& name) const;
    const std::vector<std::pair<QString, automation::Variant>>& entries() const { return m_entries; }
    void clear() { m_entries.clear(); }

private:
    std::vector<std::pair<QString, automation::Variant>> m_entries;
};

enum class ExchangeMode { Load, Save, Reset };

/// The exchange version written first.
inline constexpr int32_t kExchangeVersion = 0x00010000;

/// Load: each property from the bag, its default when missing or not convertible; members are
/// written directly, without change notifications. Save: every property in order. Reset: the
/// defaults. TextColor and TiffCompression take no part.
void exchangeProperties(Properties& props, PropertyBag& bag, ExchangeMode mode);

/// Names in the order the exchange writes them (after "_Version").
std::vector<QString> exchangeOrder();

} // namespace lumivane
