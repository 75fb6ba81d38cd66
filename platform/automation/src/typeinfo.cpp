// Parsing of the interface tables into the form dispatch uses.
#include "automation/typeinfo.h"

#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <strings.h>

namespace automation {

namespace {

// Only spaces and tabs are removed.
std::string_view trim(std::string_view s)
{
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t'))
        s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t'))
        s.remove_suffix(1);
    return s;
}

bool sameName(std::string_view a, std::string_view b)
{
    return a.size() == b.size() && strncasecmp(a.data(), b.data(), a.size()) == 0;
}

// ASCII-only lowercasing, used as the key for duplicate-name detection.
std::string lower(std::string_view s)
{
    std::string r(s);
    for (char& c : r)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return r;
}

struct BuiltIn {
    std::string_view name;
    VarType type;
};
// Looked up by exact, case-sensitive name. Several names map to the same VarType.
constexpr BuiltIn kBuiltIns[] = {
    {"long", VarType::I4},
    {"short", VarType::I2},
    {"ulong", VarType::UI4},
    {"byte", VarType::UI1},
    {"bool", VarType::Bool},
    {"single", VarType::R4},
    {"double", VarType::R8},
    {"text", VarType::Bstr},
    {"picture", VarType::Dispatch},
    {"object", VarType::Dispatch},
    {"variant", VarType::Variant},
    {"bytes", VarType::Bytes},
    {"color", VarType::I4},
};

} // namespace

// Built-ins are checked first, so an enumeration named like a built-in is shadowed. Every
// enumeration is typed as a long. On false, *out is left untouched.
bool typeFromName(std::string_view name, const InterfaceDesc* scope, VarType* out)
{
    for (const BuiltIn& b : kBuiltIns)
        if (b.name == name) {
            *out = b.type;
            return true;
        }
    if (scope)
        for (const EnumDesc& e : scope->enums)
            if (e.name == name) {
                *out = VarType::I4;
                return true;
            }
    return false;
}

// Counts the non-optional parameters; dispatch uses this as the minimum argument count.
int MemberInfo::requiredCount() const
{
    int n = 0;
    for (const ParamInfo& p : params)
        if (!p.optional) ++n;
    return n;
}

// Faults in the table never stop construction. Each is recorded in m_problems and the member is
// still added.
TypeInfo::TypeInfo(const InterfaceDesc& desc)
    : m_desc(&desc)
{
    // Keyed by (DISPID, kind bit). Example: Value as get with id 7 and as put with id 7 gives
    // (7,get) and (7,put), which are accepted, while two gets with id 7 are reported.
    std::set<std::pair<DispId, int>> seenIds;
    std::set<std::string> seenNames;
    int position = 0;
    for (const MemberDesc& md : desc.members) {
        MemberInfo mi;
        mi.desc = &md;
        mi.position = position++;
        const std::string where = std::string(desc.name) + "." + std::string(md.name);

        // A property may be listed once as get and once as put under the same DISPID; anything
        // else sharing a DISPID or a name is a fault in the table.
        for (uint8_t k : {uint8_t(kMethod), uint8_t(kPropGet), uint8_t(kPropPut)}) {
            if (!(md.kind & k)) continue;
            if (!seenIds.insert({md.id, k}).second) m_problems.push_back(where + ": DISPID used twice");
        }
        // A repeated name is accepted only if an earlier entry has the same name, the same DISPID
        // and no kind bits in common.
        if (!seenNames.insert(lower(md.name)).second) {
            bool sameMemberOtherKind = false;
            for (const MemberInfo& other : m_members)
                if (sameName(other.desc->name, md.name) && other.desc->id == md.id && !(other.desc->kind & md.kind))
                    sameMemberOtherKind = true;
            if (!sameMemberOtherKind) m_problems.push_back(where + ": name used twice");
        }
        // The kind must be non-zero and use only the method and property bits.
        if (md.kind == 0 || (md.kind & ~(kMethod | kProperty))) m_problems.push_back(where + ": bad member kind");

        // Parameters are comma-separated items of the form "optional name: type* = default".
        // Example: "optional count: long = 1" gives an optional long parameter with default 1.
        std::string_view rest = trim(md.params);
        while (!rest.empty()) {
            const size_t comma = rest.find(',');
            std::string_view item = trim(rest.substr(0, comma));
            rest = comma == std::string_view::npos ? std::string_view() : trim(rest.substr(comma + 1));
            ParamInfo p;
            // The prefix must be "optional" followed by exactly one space, matched
            // case-sensitively.
            if (item.substr(0, 9) == "optional ") {
                p.optional = true;
                item = trim(item.substr(9));
            }
            std::string_view defaultText;
            if (const size_t eq = item.find('='); eq != std::string_view::npos) {
                defaultText = trim(item.substr(eq + 1));
                item = trim(item.substr(0, eq));
            }
            const size_t colon = item.find(':');
            // Such an item is reported and left out of params.
            if (colon == std::string_view::npos) {
                m_problems.push_back(where + ": argument without type: " + std::string(item));
                continue;
            }
            p.name = std::string(trim(item.substr(0, colon)));
            std::string_view type = trim(item.substr(colon + 1));
            // A trailing asterisk marks a by-reference parameter.
            if (!type.empty() && type.back() == '*') {
                p.byRef = true;
                type = trim(type.substr(0, type.size() - 1));
            }
            p.typeName = std::string(type);
            // On an unknown type, p.type keeps ParamInfo's default.
            if (!typeFromName(type, &desc, &p.type)) m_problems.push_back(where + ": unknown type " + p.typeName);
            if (!defaultText.empty()) {
                // The default text is converted to the parameter's type. Surrounding double quotes
                // are stripped first, so = "abc" gives abc.
                Variant text {std::string(defaultText)};
                if (defaultText.size() >= 2 && defaultText.front() == '"' && defaultText.back() == '"')
                    text = Variant(std::string(defaultText.substr(1, defaultText.size() - 2)));
                if (failed(text.changeType(p.type, &p.defaultValue)))
                    m_problems.push_back(where + ": bad default for " + p.name);
            }
            if (p.name.empty()) m_problems.push_back(where + ": argument without name");
            mi.params.push_back(std::move(p));
        }
        // Reports each required parameter that follows an optional one.
        bool optionalSeen = false;
        for (const ParamInfo& p : mi.params) {
            if (p.optional)
                optionalSeen = true;
            else if (optionalSeen)
                m_problems.push_back(where + ": required argument after an optional one");
        }
        // Methods may omit a result, leaving mi.result at its default; properties may not.
        const std::string_view result = trim(md.result);
        if (!result.empty()) {
            mi.resultTypeName = std::string(result);
            if (!typeFromName(result, &desc, &mi.result))
                m_problems.push_back(where + ": unknown result type " + mi.resultTypeName);
        } else if (md.kind & kProperty) {
            m_problems.push_back(where + ": property without a type");
        }
        m_members.push_back(std::move(mi));
    }
    for (const EnumDesc& e : desc.enums)
        if (trim(e.constants).empty())
            m_problems.push_back(std::string(desc.name) + "." + std::string(e.name) + ": empty enumeration");
}

// One TypeInfo per InterfaceDesc address. It is built on first use under the lock and never
// erased, so the references and MemberInfo pointers it hands out stay valid. Two distinct
// descriptors with identical content get separate entries.
const TypeInfo& TypeInfo::of(const InterfaceDesc& desc)
{
    static std::mutex mutex;
    static std::map<const InterfaceDesc*, std::unique_ptr<TypeInfo>> cache;
    std::lock_guard lock(mutex);
    auto& slot = cache[&desc];
    if (!slot) slot = std::make_unique<TypeInfo>(desc);
    return *slot;
}

// A kind of 0 matches any kind. The first listed match wins.
const MemberInfo* TypeInfo::find(DispId id, uint16_t kind) const
{
    for (const MemberInfo& m : m_members)
        if (m.desc->id == id && (kind == 0 || (m.desc->kind & kind))) return &m;
    return nullptr;
}

// Case-insensitive, first listed match, regardless of kind.
const MemberInfo* TypeInfo::findName(std::string_view name) const
{
    for (const MemberInfo& m : m_members)
        if (sameName(m.desc->name, name)) return &m;
    return nullptr;
}

const MemberInfo* TypeInfo::at(int position) const
{
    if (position < 0 || position >= static_cast<int>(m_members.size())) return nullptr;
    return &m_members[static_cast<size_t>(position)];
}

// Constants are space-separated and numbered from 0. Example: "None Some All" gives All = 2.
// Matching is case-sensitive, and -1 means no such enumeration or constant.
int TypeInfo::enumValue(std::string_view enumName, std::string_view constant) const
{
    for (const EnumDesc& e : m_desc->enums) {
        if (e.name != enumName) continue;
        std::string_view rest = e.constants;
        int index = 0;
        while (!rest.empty()) {
            rest = trim(rest);
            const size_t space = rest.find(' ');
            const std::string_view word = rest.substr(0, space);
            if (word == constant) return index;
            ++index;
            rest = space == std::string_view::npos ? std::string_view() : rest.substr(space + 1);
        }
    }
    return -1;
}

} // namespace automation
