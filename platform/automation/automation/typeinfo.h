// Type library descriptions: one constexpr table per interface, from which dispatch, argument
// checks, name lookup and the contract tests are all driven.
#pragma once

#include "automation/variant.h"

#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace automation {

/// What a member is. A read-write property is Get | Put.
enum MemberKind : uint8_t {
    kMethod = 1,
    kPropGet = 2,
    kPropPut = 4,
    kProperty = kPropGet | kPropPut,
};

/// How a call is made (DISPATCH_METHOD, DISPATCH_PROPERTYGET, DISPATCH_PROPERTYPUT). A late-bound
/// caller that cannot tell a method from a property passes Method | PropertyGet.
enum InvokeKind : uint16_t {
    kInvokeMethod = 1,
    kInvokePropertyGet = 2,
    kInvokePropertyPut = 4,
};

enum MemberFlags : uint8_t {
    kHidden = 1,
    kStock = 2, ///< a stock property or method of the control framework
};

/// One member of an interface, as the type library lists it.
///
/// `params` is the argument list as text: "x: long, y: long, selected: bool". Types:
/// long, short, ulong, byte, bool, single, double, text, picture, object, variant, bytes, color
/// (an OLE_COLOR, carried as a long), or the name of one of the interface's enumerations (a long).
/// A trailing "*" marks a by-reference argument ("cx: long*"); "optional " before the name marks
/// an optional one, with "= value" giving its default ("optional quality: long = 75").
/// For a property, `result` is the property's type and `params` lists its index arguments, if any.
struct MemberDesc {
    std::string_view name;
    DispId id;
    uint8_t kind;
    std::string_view params;
    std::string_view result; ///< "" for none
    uint8_t flags = 0;
};

/// An enumeration: its name and its constants in order, separated by blanks (values 0, 1, 2...).
struct EnumDesc {
    std::string_view name;
    std::string_view constants;
};

/// An interface (a dispatch interface, or an event interface whose members are all methods; an
/// event's position is its index in `members`).
struct InterfaceDesc {
    std::string_view name;
    Guid iid;
    std::span<const MemberDesc> members;
    std::span<const EnumDesc> enums = {};
};

/// A creatable class and its library.
struct CoClassDesc {
    std::string_view name;
    Guid clsid;
    std::string_view progId;
    std::string_view description;
    const InterfaceDesc* defaultInterface;
    const InterfaceDesc* eventInterface; ///< may be null
    std::string_view libraryName;
    Guid libid;
    uint16_t versionMajor = 1;
    uint16_t versionMinor = 0;
};

/// A parsed argument.
struct ParamInfo {
    std::string name;
    VarType type = VarType::I4;
    std::string typeName; ///< as written ("long", "TxMagicWandMode", ...)
    bool byRef = false;
    bool optional = false;
    Variant defaultValue; ///< Empty when no default was given
};

/// A parsed member.
struct MemberInfo {
    const MemberDesc* desc = nullptr;
    std::vector<ParamInfo> params;
    VarType result = VarType::Empty; ///< Empty when the member returns nothing
    std::string resultTypeName;
    int position = 0; ///< index in the table
    int requiredCount() const;
};

/// The parsed form of an InterfaceDesc, built once per table and kept for the process.
class TypeInfo {
public:
    static const TypeInfo& of(const InterfaceDesc& desc);

    const InterfaceDesc& desc() const { return *m_desc; }
    const std::vector<MemberInfo>& members() const { return m_members; }
    /// The member with this DISPID that supports `kind` (any kind when 0); null when none.
    const MemberInfo* find(DispId id, uint16_t kind = 0) const;
    /// Case-insensitive lookup by name.
    const MemberInfo* findName(std::string_view name) const;
    const MemberInfo* at(int position) const;
    /// The value of an enumeration constant, or -1.
    int enumValue(std::string_view enumName, std::string_view constant) const;
    /// Problems found while parsing (unknown types, duplicate names or DISPIDs); empty when sound.
    const std::vector<std::string>& problems() const { return m_problems; }

    explicit TypeInfo(const InterfaceDesc& desc);

private:
    const InterfaceDesc* m_desc;
    std::vector<MemberInfo> m_members;
    std::vector<std::string> m_problems;
};

/// The DISPID of the member of that name in a table's member list. Evaluated by the compiler:
/// a name the table does not have fails the build.
template <class Members> consteval DispId idIn(const Members& members, std::string_view name)
{
    for (const MemberDesc& m : members)
        if (m.name == name) return m.id;
    throw "the type table has no member of this name";
}

/// How many functions a member list stands for: a read-write property is two (get and put).
template <class Members> consteval size_t functionCount(const Members& members)
{
    size_t n = 0;
    for (const MemberDesc& m : members)
        n += (m.kind & kMethod ? 1 : 0) + (m.kind & kPropGet ? 1 : 0) + (m.kind & kPropPut ? 1 : 0);
    return n;
}

/// The position of the member of that name in a table's member list (an event's position).
template <class Members> consteval int positionIn(const Members& members, std::string_view name)
{
    int position = 0;
    for (const MemberDesc& m : members) {
        if (m.name == name) return position;
        ++position;
    }
    throw "the type table has no member of this name";
}

/// The value of an enumeration constant in a table's enumerations.
template <class Enums>
consteval int32_t enumValueIn(const Enums& enums, std::string_view enumName, std::string_view constant)
{
    for (const EnumDesc& e : enums) {
        if (e.name != enumName) continue;
        std::string_view rest = e.constants;
        int32_t value = 0;
        while (!rest.empty()) {
            const size_t space = rest.find(' ');
            if (rest.substr(0, space) == constant) return value;
            if (space != 0) ++value;
            rest = space == std::string_view::npos ? std::string_view() : rest.substr(space + 1);
        }
    }
    throw "the type table has no such enumeration constant";
}

/// The Variant type that a type name stands for; false for an unknown name.
bool typeFromName(std::string_view name, const InterfaceDesc* scope, VarType* out);

} // namespace automation
