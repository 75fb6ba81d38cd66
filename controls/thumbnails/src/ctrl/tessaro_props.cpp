// Property exchange of the control.
#include "ctrl/tessaro_props.h"

namespace tessaro {

using automation::Variant;

namespace {

// Linear scan that returns the first entry whose key matches, so with duplicate keys the earliest
// one wins; nullptr when the name is absent.
const Variant* findValue(const PropertyBag& bag, std::string_view name)
{
    for (const auto& [key, value] : bag)
        if (key == name) return &value;
    return nullptr;
}

// Appends one entry per property, in the order exchangeProps visits them; the default argument is
// ignored, and colours are stored as int32.
struct Saver {
    PropertyBag* bag;
    void operator()(const char* name, bool& v, bool) const { bag->emplace_back(name, Variant(v)); }
    void operator()(const char* name, int16_t& v, int16_t) const { bag->emplace_back(name, Variant(v)); }
    void operator()(const char* name, OleColor& v, OleColor) const { bag->emplace_back(name, Variant(int32_t(v))); }
    void operator()(const char* name, QString& v, const QString&) const { bag->emplace_back(name, Variant(v)); }
};

struct Loader {
    const PropertyBag* bag;
    // Output starts at the default: a missing name returns false, and a failed conversion still
    // returns true but keeps the default.
    template <class T, class D> bool read(const char* name, T& out, const D& def, auto convert) const
    {
        out = def;
        const Variant* v = findValue(*bag, name);
        if (!v) return false;
        automation::HRESULT hr = automation::S_OK;
        auto value = convert(*v, &hr);
        if (automation::succeeded(hr)) out = static_cast<T>(value);
        return true;
    }
    void operator()(const char* name, bool& v, bool d) const
    {
        read(name, v, d, [](const Variant& x, automation::HRESULT* hr) { return x.toBool(hr); });
    }
    void operator()(const char* name, int16_t& v, int16_t d) const
    {
        read(name, v, d, [](const Variant& x, automation::HRESULT* hr) { return x.toInt16(hr); });
    }
    void operator()(const char* name, OleColor& v, OleColor d) const
    {
        // Read back as int32 and reinterpreted as unsigned, matching how Saver wrote colours.
        read(name, v, d, [](const Variant& x, automation::HRESULT* hr) { return uint32_t(x.toInt32(hr)); });
    }
    void operator()(const char* name, QString& v, const QString& d) const
    {
        read(name, v, d, [](const Variant& x, automation::HRESULT* hr) { return x.toQString(hr); });
    }
};

} // namespace

PropertyBag saveProps(const TessaroProps& props)
{
    PropertyBag bag;
    bag.emplace_back("_Version", Variant(kPersistVersion));
    // Copied because Saver's operators take each property by non-const reference.
    TessaroProps copy = props;
    exchangeProps(copy, Saver {&bag});
    return bag;
}

TessaroProps loadProps(const PropertyBag& bag)
{
    // Starts from the struct's defaults, which Loader overwrites only where the bag holds a
    // convertible value.
    TessaroProps props;
    exchangeProps(props, Loader {&bag});
    return props;
}

} // namespace tessaro
