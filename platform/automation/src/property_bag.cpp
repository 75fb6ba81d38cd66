// The property bag and the exchange of one saved property of each C++ type.
#include "automation/property_bag.h"

#include <strings.h>

namespace automation {

namespace {

// Equal length first, then a case-insensitive compare bounded by that length, so neither view
// needs a terminator.
bool sameName(std::string_view a, std::string_view b)
{
    return a.size() == b.size() && strncasecmp(a.data(), b.data(), a.size()) == 0;
}

/// Saves, resets or loads one field; `convert` reads a stored value, failing through its HRESULT.
template <class T, class Convert>
void exchange(std::string_view name, T& field, const T& initial, PropertyBag& bag, ExchangeMode mode,
    const Variant& saved, Convert convert)
{
    // Save writes the Variant the caller built from the field's current value. Reset never touches
    // the bag.
    switch (mode) {
    case ExchangeMode::Save:
        bag.write(name, saved);
        return;
    case ExchangeMode::Reset:
        field = initial;
        return;
    // A missing name or a failed conversion both leave the field at `initial`; a partly converted
    // value is never kept.
    case ExchangeMode::Load: {
        const Variant* stored = bag.read(name);
        HRESULT h = S_OK;
        T value = stored ? convert(*stored, &h) : initial;
        field = stored && succeeded(h) ? std::move(value) : initial;
        return;
    }
    }
}

} // namespace

PropertyBag::PropertyBag(std::initializer_list<Entry> entries)
    : m_entries(entries)
{
}

// Replaces the first case-insensitive match but keeps that entry's original key spelling.
// Otherwise it appends, so names differing only in case share one entry.
void PropertyBag::write(std::string_view name, const Variant& value)
{
    for (auto& [key, v] : m_entries)
        if (sameName(key, name)) {
            v = value;
            return;
        }
    m_entries.emplace_back(std::string(name), value);
}

// Returns the first case-insensitive match, or null when the name was never written.
const Variant* PropertyBag::read(std::string_view name) const
{
    for (const auto& [key, v] : m_entries)
        if (sameName(key, name)) return &v;
    return nullptr;
}

void exchangeValue(std::string_view name, bool& field, const bool& initial, PropertyBag& bag, ExchangeMode mode)
{
    exchange(name, field, initial, bag, mode, Variant(field), [](const Variant& v, HRESULT* h) { return v.toBool(h); });
}

void exchangeValue(std::string_view name, int16_t& field, const int16_t& initial, PropertyBag& bag, ExchangeMode mode)
{
    exchange(
        name, field, initial, bag, mode, Variant(field), [](const Variant& v, HRESULT* h) { return v.toInt16(h); });
}

void exchangeValue(std::string_view name, int32_t& field, const int32_t& initial, PropertyBag& bag, ExchangeMode mode)
{
    exchange(
        name, field, initial, bag, mode, Variant(field), [](const Variant& v, HRESULT* h) { return v.toInt32(h); });
}

// Example: field 0x80000000 is saved as long -2147483648 and loads back to the same bits. If
// toInt32 fails, the error is reset and an unsigned read is tried.
void exchangeValue(std::string_view name, uint32_t& field, const uint32_t& initial, PropertyBag& bag, ExchangeMode mode)
{
    // Colours travel as longs; negative longs are the same 32 bits.
    exchange(name, field, initial, bag, mode, Variant(int32_t(field)), [](const Variant& v, HRESULT* h) {
        const int32_t asLong = v.toInt32(h);
        if (succeeded(*h)) return uint32_t(asLong);
        *h = S_OK;
        return v.toUInt32(h);
    });
}

void exchangeValue(std::string_view name, double& field, const double& initial, PropertyBag& bag, ExchangeMode mode)
{
    exchange(
        name, field, initial, bag, mode, Variant(field), [](const Variant& v, HRESULT* h) { return v.toDouble(h); });
}

void exchangeValue(std::string_view name, QString& field, const QString& initial, PropertyBag& bag, ExchangeMode mode)
{
    exchange(
        name, field, initial, bag, mode, Variant(field), [](const Variant& v, HRESULT* h) { return v.toQString(h); });
}

} // namespace automation
