// A control's saved properties: an ordered bag of named values, and how one property of a given
// C++ type is loaded from it, saved to it or reset. The member tables walk their saved rows
// through these.
#pragma once

#include "automation/variant.h"

#include <QString>

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace automation {

/// Named values in the order they were written; names compare case-insensitively.
class PropertyBag {
public:
    using Entry = std::pair<std::string, Variant>;

    PropertyBag() = default;
    PropertyBag(std::initializer_list<Entry> entries);

    /// Replaces the value of that name, or adds it at the end.
    void write(std::string_view name, const Variant& value);
    /// The stored value, or nullptr when the bag has none by that name.
    const Variant* read(std::string_view name) const;

    const std::vector<Entry>& entries() const { return m_entries; }
    size_t size() const { return m_entries.size(); }
    bool empty() const { return m_entries.empty(); }
    const Entry& operator[](size_t i) const { return m_entries[i]; }
    std::vector<Entry>::const_iterator begin() const { return m_entries.begin(); }
    std::vector<Entry>::const_iterator end() const { return m_entries.end(); }
    void clear() { m_entries.clear(); }

private:
    std::vector<Entry> m_entries;
};

/// Load: each property from the bag, its default when missing or not convertible, written to
/// the field directly (no change notification). Save: every property in order. Reset: defaults.
enum class ExchangeMode { Load, Save, Reset };

/// One property of each C++ type a saved field may have. A uint32_t is a colour: saved as a long,
/// read back from a long or an unsigned long.
void exchangeValue(std::string_view name, bool& field, const bool& initial, PropertyBag& bag, ExchangeMode mode);
void exchangeValue(std::string_view name, int16_t& field, const int16_t& initial, PropertyBag& bag, ExchangeMode mode);
void exchangeValue(std::string_view name, int32_t& field, const int32_t& initial, PropertyBag& bag, ExchangeMode mode);
void exchangeValue(
    std::string_view name, uint32_t& field, const uint32_t& initial, PropertyBag& bag, ExchangeMode mode);
void exchangeValue(std::string_view name, double& field, const double& initial, PropertyBag& bag, ExchangeMode mode);
void exchangeValue(std::string_view name, QString& field, const QString& initial, PropertyBag& bag, ExchangeMode mode);

} // namespace automation
