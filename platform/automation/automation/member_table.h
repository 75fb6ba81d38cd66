// Member tables: how the members of a component's type table reach its C++ code. One row per
// member names it by its name in the type table; the row's C++ function gives the argument types,
// and the build fails when they disagree with the table's argument list.
//
//     using Rows = automation::Rows<typelib::lumivane::kMembers, LumivaneObject, Properties>;
//     constexpr Rows::Row kRows[] = {
//         Rows::method<"GetWidth", &ViewerModel::getWidth>(),
//         Rows::property<"ShowBorder", &Properties::showBorder, &ViewerModel::setShowBorder>(),
//         Rows::notBuilt<"PrintImage">(),
//     };
//
// A function bound by a row is a member function of the host or of one of its parts, or a free
// function whose first parameter is the host or one of its parts. A host that is not itself the
// part offers it through `P& part(std::type_identity<P>)`.
//
// C++ types and the table's type names: bool (bool), int32_t (long), int16_t (short), uint8_t
// (byte), uint32_t (ulong or color), float (single), double (double), std::string or QString
// (text), ComPtr<IDispatch> (picture, object), Variant (variant), std::vector<uint8_t> (bytes),
// and an enumeration whose C++ name is the table's enumeration name. An enumeration over uint8_t
// takes the argument's low byte; over int16_t a value beyond 16 bits fails with "Overflow".
// A method whose table entry has no result may return a value, which is dropped.
#pragma once

#include "automation/dispatch.h"
#include "automation/property_bag.h"
#include "automation/typeinfo.h"

#include <QString>

#include <cstdint>
#include <initializer_list>
#include <limits>
#include <span>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

namespace automation {

/// A member's name written as a template argument: `Rows::method<"FishEye", &FishEye>()`.
template <size_t N> struct MemberName {
    char text[N] {};
    consteval MemberName(const char (&s)[N])
    {
        for (size_t i = 0; i < N; ++i)
            text[i] = s[i];
    }
    constexpr std::string_view view() const { return {text, N - 1}; }
};

/// Properties of a component without saved properties.
struct NoProperties { };

/// One member of a component: how a call of the member reaches the code. Rows are made by
/// `Rows<...>`, never by hand.
template <class Host, class Props = NoProperties> struct MemberRow {
    const MemberDesc* member = nullptr; ///< the member's entry in the type table
    /// Runs a method or reads a property; null for a member that is not built.
    HRESULT (*call)(Host& host, CallArgs& args, Variant& result) = nullptr;
    /// Writes a property (its value is the last argument); null for a method or a read-only
    /// property.
    HRESULT (*put)(Host& host, CallArgs& args) = nullptr;
    /// Loads, saves or resets the property in a property bag; null when it is not saved.
    void (*exchange)(Props& props, PropertyBag& bag, ExchangeMode mode) = nullptr;
    /// The C++ argument types as the table names them ("long, bool, TxMagicWandMode").
    std::string_view signature;

    DispId dispId() const { return member->id; }
    std::string_view name() const { return member->name; }
    bool built() const { return call != nullptr; }
};

namespace binding {

constexpr std::string_view trimmed(std::string_view s)
{
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t'))
        s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t'))
        s.remove_suffix(1);
    return s;
}

/// The number of arguments in a table's argument list.
constexpr size_t paramCount(std::string_view params)
{
    params = trimmed(params);
    if (params.empty()) return 0;
    size_t n = 1;
    for (char c : params)
        if (c == ',') ++n;
    return n;
}

struct ParamType {
    std::string_view type;
    bool byRef = false;
    bool optional = false;
};

/// The type of argument `index` in a table's argument list ("x: long, optional q: long = 75").
constexpr ParamType paramAt(std::string_view params, size_t index)
{
    for (size_t i = 0; i < index; ++i)
        params = params.substr(params.find(',') + 1);
    std::string_view item = trimmed(params.substr(0, params.find(',')));
    ParamType p;
    if (item.substr(0, 9) == "optional ") p.optional = true;
    if (const size_t eq = item.find('='); eq != std::string_view::npos) item = item.substr(0, eq);
    item = trimmed(item.substr(item.find(':') + 1));
    if (!item.empty() && item.back() == '*') {
        p.byRef = true;
        item = trimmed(item.substr(0, item.size() - 1));
    }
    p.type = item;
    return p;
}

/// The position of a member in a table; not a constant (so the build fails) when there is none.
template <class Members> consteval size_t indexOf(const Members& members, std::string_view name)
{
    for (size_t i = 0; i < std::size(members); ++i)
        if (members[i].name == name) return i;
    throw "the type table has no member of this name";
}

/// The unqualified C++ name of a type, read from the compiler's own spelling of this function.
template <class T> constexpr std::string_view cppName()
{
    std::string_view f = __PRETTY_FUNCTION__;
    const size_t start = f.find("T = ") + 4;
    f = f.substr(start, f.find_first_of(";]", start) - start);
    const size_t colon = f.rfind("::");
    return colon == std::string_view::npos ? f : f.substr(colon + 2);
}

template <class T> using Bare = std::remove_cvref_t<T>;

/// Whether a C++ argument or result type stands for the table's type `name`.
template <class T> constexpr bool accepts(std::string_view name)
{
    using B = Bare<T>;
    if constexpr (std::is_same_v<B, bool>)
        return name == "bool";
    else if constexpr (std::is_same_v<B, int32_t>)
        return name == "long";
    else if constexpr (std::is_same_v<B, int16_t>)
        return name == "short";
    else if constexpr (std::is_same_v<B, uint8_t>)
        return name == "byte";
    else if constexpr (std::is_same_v<B, uint32_t>)
        return name == "ulong" || name == "color";
    else if constexpr (std::is_same_v<B, float>)
        return name == "single";
    else if constexpr (std::is_same_v<B, double>)
        return name == "double";
    else if constexpr (std::is_same_v<B, std::string> || std::is_same_v<B, QString>)
        return name == "text";
    else if constexpr (std::is_same_v<B, ComPtr<IDispatch>>)
        return name == "picture" || name == "object";
    else if constexpr (std::is_same_v<B, Variant>)
        return name == "variant";
    else if constexpr (std::is_same_v<B, std::vector<uint8_t>>)
        return name == "bytes";
    else if constexpr (std::is_enum_v<B>)
        return name == cppName<B>();
    else
        return false;
}

/// An argument, already converted by dispatch to the table's type, as the C++ type `T`.
template <class T, bool Color> Bare<T> read(const CallArgs& args, size_t i)
{
    using B = Bare<T>;
    if constexpr (std::is_same_v<B, bool>)
        return args.boolean(i);
    else if constexpr (std::is_same_v<B, int32_t>)
        return args.i4(i);
    else if constexpr (std::is_same_v<B, int16_t>)
        return args.i2(i);
    else if constexpr (std::is_same_v<B, uint8_t>)
        return args[i].toByte();
    else if constexpr (std::is_same_v<B, uint32_t>)
        return Color ? uint32_t(args.i4(i)) : args.ui4(i); // a colour travels as a long
    else if constexpr (std::is_same_v<B, float>)
        return args.r4(i);
    else if constexpr (std::is_same_v<B, double>)
        return args.r8(i);
    else if constexpr (std::is_same_v<B, std::string>)
        return args.text(i);
    else if constexpr (std::is_same_v<B, QString>)
        return args.qtext(i);
    else if constexpr (std::is_same_v<B, ComPtr<IDispatch>>)
        return args.object(i);
    else if constexpr (std::is_same_v<B, Variant>)
        return args[i];
    else if constexpr (std::is_same_v<B, std::vector<uint8_t>>)
        return args[i].toBytes();
    else {
        static_assert(std::is_enum_v<B>, "unsupported argument type");
        using U = std::underlying_type_t<B>;
        const int32_t v = args.i4(i);
        if constexpr (std::is_same_v<U, uint8_t>) {
            return static_cast<B>(static_cast<uint8_t>(v & 0xFF));
        } else if constexpr (std::is_same_v<U, int16_t>) {
            if (v < std::numeric_limits<int16_t>::min() || v > std::numeric_limits<int16_t>::max())
                throw ComError {DISP_E_OVERFLOW, "Overflow"};
            return static_cast<B>(static_cast<int16_t>(v));
        } else {
            return static_cast<B>(static_cast<U>(v));
        }
    }
}

/// A C++ result as the Variant the table's result type asks for.
template <bool Color, class R> Variant result(R&& value)
{
    using B = Bare<R>;
    if constexpr (std::is_enum_v<B>)
        return Variant(int32_t(value));
    else if constexpr (std::is_same_v<B, uint32_t>)
        return Color ? Variant(int32_t(value)) : Variant(value);
    else if constexpr (std::is_same_v<B, Variant>)
        return std::forward<R>(value);
    else
        return Variant(std::forward<R>(value));
}

/// What a bound function is: its target (the host or a part), result and argument types.
template <class F> struct Function;
template <class C, class R, class... A> struct Function<R (C::*)(A...)> {
    using Target = C;
    using Result = R;
    using Args = std::tuple<A...>;
    template <auto F, class... V> static R call(C& c, V&&... v) { return (c.*F)(std::forward<V>(v)...); }
};
template <class C, class R, class... A> struct Function<R (C::*)(A...) const> {
    using Target = const C;
    using Result = R;
    using Args = std::tuple<A...>;
    template <auto F, class... V> static R call(const C& c, V&&... v) { return (c.*F)(std::forward<V>(v)...); }
};
template <class C, class R, class... A> struct Function<R (C::*)(A...) noexcept> : Function<R (C::*)(A...)> {
};
template <class C, class R, class... A>
struct Function<R (C::*)(A...) const noexcept> : Function<R (C::*)(A...) const> {
};
template <class C, class R, class... A> struct Function<R (*)(C&, A...)> {
    using Target = C;
    using Result = R;
    using Args = std::tuple<A...>;
    template <auto F, class... V> static R call(C& c, V&&... v) { return F(c, std::forward<V>(v)...); }
};
template <class C, class R, class... A> struct Function<R (*)(C&, A...) noexcept> : Function<R (*)(C&, A...)> {
};

/// The host itself, or the part of it that a bound function works on.
template <class Part, class Host> Part& part(Host& host)
{
    using P = std::remove_const_t<Part>;
    if constexpr (std::is_base_of_v<P, Host>)
        return static_cast<P&>(host);
    else
        return host.part(std::type_identity<P> {});
}

/// The C++ spelling of a parameter pack as the table names it, joined at compile time.
template <class... A> struct Spelling {
    template <class T> static constexpr std::string_view nameOf()
    {
        using B = Bare<T>;
        if constexpr (std::is_same_v<B, bool>)
            return "bool";
        else if constexpr (std::is_same_v<B, int32_t>)
            return "long";
        else if constexpr (std::is_same_v<B, int16_t>)
            return "short";
        else if constexpr (std::is_same_v<B, uint8_t>)
            return "byte";
        else if constexpr (std::is_same_v<B, uint32_t>)
            return "ulong";
        else if constexpr (std::is_same_v<B, float>)
            return "single";
        else if constexpr (std::is_same_v<B, double>)
            return "double";
        else if constexpr (std::is_same_v<B, std::string> || std::is_same_v<B, QString>)
            return "text";
        else if constexpr (std::is_same_v<B, ComPtr<IDispatch>>)
            return "object";
        else if constexpr (std::is_same_v<B, Variant>)
            return "variant";
        else if constexpr (std::is_same_v<B, std::vector<uint8_t>>)
            return "bytes";
        else
            return cppName<B>();
    }
    static constexpr size_t length()
    {
        size_t n = 0;
        ((n += nameOf<A>().size() + 2), ...);
        return n;
    }
    static constexpr auto build()
    {
        std::array<char, length() + 1> out {};
        size_t pos = 0;
        auto add = [&](std::string_view name) {
            if (pos > 0) {
                out[pos++] = ',';
                out[pos++] = ' ';
            }
            for (char c : name)
                out[pos++] = c;
        };
        (add(nameOf<A>()), ...);
        (void)add;
        return out;
    }
    static constexpr auto storage = build();
    static constexpr std::string_view text() { return std::string_view(storage.data()); }
};

template <class Tuple> struct SpellingOf;
template <class... A> struct SpellingOf<std::tuple<A...>> : Spelling<A...> {
};

} // namespace binding

/// Makes the rows of one component: `Members` is its type table's member list, `Host` the object
/// the rows work on, `Props` the structure whose fields the saved properties live in.
template <const auto& Members, class Host, class Props = NoProperties> struct Rows {
    using Row = MemberRow<Host, Props>;

    /// A method: `F` is a member function or a free function taking the host (or a part) first.
    template <MemberName N, auto F> static constexpr Row method()
    {
        constexpr size_t index = binding::indexOf(Members, N.view());
        static_assert(Members[index].kind == kMethod, "the type table lists this member as a property");
        using Fn = binding::Function<decltype(F)>;
        static_assert(signatureAgrees<index, typename Fn::Args>(std::make_index_sequence<argCount<Fn>()> {}),
            "the row's C++ arguments disagree with the member's argument list in the type table");
        static_assert(std::is_void_v<typename Fn::Result> || resultAgrees<typename Fn::Result>(Members[index].result),
            "the row's C++ result disagrees with the member's result in the type table");
        return Row {
            &Members[index], &callMethod<index, F>, nullptr, nullptr, binding::SpellingOf<typename Fn::Args>::text()};
    }

    /// A member that is not built yet: every call answers E_NOTIMPL.
    template <MemberName N> static constexpr Row notBuilt()
    {
        constexpr size_t index = binding::indexOf(Members, N.view());
        return Row {&Members[index], nullptr, nullptr, nullptr, {}};
    }

    /// A property: `Get` is a field or a function answering the value; `Put` a field, a function
    /// taking the value, or nullptr for a read-only property (a put then fails with "Set not
    /// supported"); `Changed`, when given, runs after every put.
    template <MemberName N, auto Get, auto Put = nullptr, auto Changed = nullptr> static constexpr Row property()
    {
        constexpr size_t index = binding::indexOf(Members, N.view());
        static_assert(Members[index].kind & kPropGet, "the type table lists this member as a method");
        static_assert(binding::paramCount(Members[index].params) == 0, "indexed properties have no row form yet");
        static_assert(resultAgrees<ValueOf<Get>>(Members[index].result),
            "the row's C++ property type disagrees with the member's type in the type table");
        return Row {&Members[index], &getProperty<index, Get>, putFor<index, Put, Changed>(), nullptr, {}};
    }

    /// A property that is also saved in the property bag: `Field` (of `Props`) is what the bag
    /// loads, saves and resets, and what a get reads; a put goes through `Put` (a setter, or the
    /// field itself when nullptr). Saved properties go to the bag in the order of their rows.
    template <MemberName N, auto Field, auto Put = nullptr, auto Changed = nullptr> static constexpr Row saved()
    {
        static_assert(std::is_member_object_pointer_v<decltype(Field)>, "a saved property names its field");
        constexpr size_t index = binding::indexOf(Members, N.view());
        Row row = property<N, Field, putOrField<Field, Put>(), Changed>();
        row.exchange = &exchangeField<index, Field>;
        return row;
    }

private:
    template <class Fn> static constexpr size_t argCount() { return std::tuple_size_v<typename Fn::Args>; }

    template <size_t Index, size_t I> static constexpr binding::ParamType param()
    {
        return binding::paramAt(Members[Index].params, I);
    }

    template <size_t Index, class Args, size_t... I> static constexpr bool signatureAgrees(std::index_sequence<I...>)
    {
        if (binding::paramCount(Members[Index].params) != sizeof...(I)) return false;
        return (...
            && (!param<Index, I>().byRef && binding::accepts<std::tuple_element_t<I, Args>>(param<Index, I>().type)));
    }

    template <class R> static constexpr bool resultAgrees(std::string_view result)
    {
        return result.empty() || binding::accepts<R>(result);
    }

    template <size_t Index> static constexpr bool colourResult() { return Members[Index].result == "color"; }

    template <size_t Index, auto F, size_t... I>
    static HRESULT callWith(Host& host, CallArgs& args, Variant& out, std::index_sequence<I...>)
    {
        using Fn = binding::Function<decltype(F)>;
        using Args = typename Fn::Args;
        auto& target = binding::part<typename Fn::Target>(host);
        // Arguments are read in order before the call: a read may fail the call.
        std::tuple<binding::Bare<std::tuple_element_t<I, Args>>...> values {
            binding::read<std::tuple_element_t<I, Args>, param<Index, I>().type == "color">(args, I)...};
        if constexpr (std::is_void_v<typename Fn::Result>) {
            Fn::template call<F>(target, std::move(std::get<I>(values))...);
        } else if (Members[Index].result.empty()) {
            Fn::template call<F>(target, std::move(std::get<I>(values))...);
        } else {
            out = binding::result<colourResult<Index>()>(
                Fn::template call<F>(target, std::move(std::get<I>(values))...));
        }
        return S_OK;
    }

    template <size_t Index, auto F> static HRESULT callMethod(Host& host, CallArgs& args, Variant& out)
    {
        using Fn = binding::Function<decltype(F)>;
        return callWith<Index, F>(host, args, out, std::make_index_sequence<argCount<Fn>()> {});
    }

    // ---- properties

    template <auto Get> struct Value;
    template <class C, class T, T C::*Field> struct Value<Field> {
        using Type = T;
        using Target = C;
        static const T& get(Host& host) { return binding::part<C>(host).*Field; }
    };
    template <auto Get>
    requires std::is_member_function_pointer_v<decltype(Get)> || std::is_pointer_v<decltype(Get)>
    struct Value<Get> {
        using Fn = binding::Function<decltype(Get)>;
        using Type = binding::Bare<typename Fn::Result>;
        static Type get(Host& host) { return Fn::template call<Get>(binding::part<typename Fn::Target>(host)); }
    };
    template <auto Get> using ValueOf = typename Value<Get>::Type;

    template <size_t Index, auto Get> static HRESULT getProperty(Host& host, CallArgs&, Variant& out)
    {
        out = binding::result<colourResult<Index>()>(Value<Get>::get(host));
        return S_OK;
    }

    template <size_t Index, auto Put, auto Changed> static HRESULT putProperty(Host& host, CallArgs& args)
    {
        const size_t last = args.size() - 1;
        if constexpr (std::is_member_object_pointer_v<decltype(Put)>) {
            using V = Value<Put>;
            static_assert(binding::accepts<typename V::Type>(Members[Index].result),
                "the row's C++ property type disagrees with the member's type in the type table");
            binding::part<typename V::Target>(host).*Put
                = binding::read<typename V::Type, colourResult<Index>()>(args, last);
        } else {
            using Fn = binding::Function<decltype(Put)>;
            static_assert(std::tuple_size_v<typename Fn::Args> == 1, "a setter takes the one new value");
            using T = std::tuple_element_t<0, typename Fn::Args>;
            static_assert(binding::accepts<T>(Members[Index].result),
                "the row's C++ property type disagrees with the member's type in the type table");
            Fn::template call<Put>(
                binding::part<typename Fn::Target>(host), binding::read<T, colourResult<Index>()>(args, last));
        }
        if constexpr (Changed != nullptr) {
            using Fn = binding::Function<decltype(Changed)>;
            Fn::template call<Changed>(binding::part<typename Fn::Target>(host));
        }
        return S_OK;
    }

    template <size_t Index, auto Put, auto Changed> static constexpr auto putFor()
    {
        if constexpr (Put == nullptr)
            return static_cast<HRESULT (*)(Host&, CallArgs&)>(nullptr);
        else
            return &putProperty<Index, Put, Changed>;
    }

    template <auto Field, auto Put> static constexpr auto putOrField()
    {
        if constexpr (Put == nullptr)
            return Field;
        else
            return Put;
    }

    template <size_t Index, auto Field> static void exchangeField(Props& props, PropertyBag& bag, ExchangeMode mode)
    {
        static_assert(std::is_same_v<typename Value<Field>::Target, Props>, "a saved property is a field of Props");
        static const Props defaults {};
        exchangeValue(Members[Index].name, props.*Field, defaults.*Field, bag, mode);
    }
};

/// Every row of a component, found by a member's position in its type table. Built once per
/// component; dispatch then costs one index per call.
template <class Host, class Props = NoProperties> class MemberTable {
public:
    using Row = MemberRow<Host, Props>;

    MemberTable(const InterfaceDesc& iface, std::initializer_list<std::span<const Row>> groups)
        : m_rows(iface.members.size(), nullptr)
    {
        for (std::span<const Row> group : groups)
            for (const Row& row : group) {
                m_all.push_back(&row);
                const ptrdiff_t position = row.member - iface.members.data();
                if (position < 0 || size_t(position) >= m_rows.size()) {
                    m_problems.push_back(std::string(row.name()) + ": row for a member of another table");
                    continue;
                }
                if (m_rows[size_t(position)])
                    m_problems.push_back(std::string(row.name()) + ": two rows");
                else
                    m_rows[size_t(position)] = &row;
            }
        for (size_t i = 0; i < m_rows.size(); ++i)
            if (!m_rows[i]) m_problems.push_back(std::string(iface.members[i].name) + ": no row");
    }

    /// Runs the member for the kind dispatch chose (method, get or put). A member without a
    /// built row fails with E_NOTIMPL.
    HRESULT invoke(Host& host, const MemberInfo& member, uint16_t kind, CallArgs& args, Variant& result) const
    {
        const Row* row = size_t(member.position) < m_rows.size() ? m_rows[size_t(member.position)] : nullptr;
        if (!row || !row->call)
            throw ComError {E_NOTIMPL, std::string(member.desc->name) + " is not available in this version"};
        if (kind == kInvokePropertyPut) {
            if (!row->put) throw ComError {CTL_E_SETNOTSUPPORTED, "Set not supported"};
            return row->put(host, args);
        }
        return row->call(host, args, result);
    }

    /// The row of a member by its position in the table; null when it has none.
    const Row* at(int position) const
    {
        return position >= 0 && size_t(position) < m_rows.size() ? m_rows[size_t(position)] : nullptr;
    }
    /// Every row, in the order given.
    const std::vector<const Row*>& rows() const { return m_all; }
    /// Rows for members of another table, members with two rows or none; empty when sound.
    const std::vector<std::string>& problems() const { return m_problems; }

    /// Loads, saves or resets every saved property, in the order of the rows. Saving writes
    /// "_Version" first.
    void exchange(Props& props, PropertyBag& bag, ExchangeMode mode, int32_t version) const
    {
        if (mode == ExchangeMode::Save) bag.write("_Version", Variant(version));
        for (const Row* row : m_all)
            if (row->exchange) row->exchange(props, bag, mode);
    }

private:
    std::vector<const Row*> m_rows; // by position in the type table
    std::vector<const Row*> m_all;
    std::vector<std::string> m_problems;
};

} // namespace automation
