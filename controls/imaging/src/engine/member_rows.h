// Member rows: how an interface member reaches the engine. One row binds a DISPID to an engine
// function; the row reads the function's arguments by their C++ types, so adding an operation is
// its kernel plus one row `bind<&Kernel>(0x13)` in its family's table.
//
// Argument types: int32_t (long), uint32_t (ulong), float (single), bool, const std::string& (text)
// and the Tx enumerations (taken as the argument's low byte). Results: bool, int32_t, uint32_t,
// std::string or void.
#pragma once

#include "engine/image_processor.h"

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>

namespace mirovex {

/// The arguments of one call, already converted to the declared types by the caller.
class MemberArgs {
public:
    virtual ~MemberArgs() = default;
    virtual int32_t i4(size_t i) const = 0;
    virtual uint32_t ui4(size_t i) const = 0;
    virtual float r4(size_t i) const = 0;
    virtual bool boolean(size_t i) const = 0;
    virtual std::string text(size_t i) const = 0;
};

using MemberResult = std::variant<std::monostate, bool, int32_t, uint32_t, std::string>;

struct MemberRow {
    int32_t dispId;
    MemberResult (*call)(TImageProcessor& engine, const MemberArgs& args);
    /// The argument types as the type library spells them ("long, bool, TxMagicWandMode"), so
    /// a test can hold every row against the interface table.
    std::string_view signature;
};

namespace detail {

template <class T> using Bare = std::remove_cvref_t<T>;

template <class T> Bare<T> readArg(const MemberArgs& args, size_t i)
{
    using B = Bare<T>;
    if constexpr (std::is_same_v<B, bool>)
        return args.boolean(i);
    else if constexpr (std::is_same_v<B, int32_t>)
        return args.i4(i);
    else if constexpr (std::is_same_v<B, uint32_t>)
        return args.ui4(i);
    else if constexpr (std::is_same_v<B, float>)
        return args.r4(i);
    else if constexpr (std::is_same_v<B, std::string>)
        return args.text(i);
    else if constexpr (std::is_enum_v<B>)
        return static_cast<B>(static_cast<uint8_t>(args.i4(i) & 0xFF));
    else
        static_assert(sizeof(B) == 0, "unsupported argument type");
}

template <class T> constexpr std::string_view typeName()
{
    using B = Bare<T>;
    if constexpr (std::is_same_v<B, bool>)
        return "bool";
    else if constexpr (std::is_same_v<B, int32_t>)
        return "long";
    else if constexpr (std::is_same_v<B, uint32_t>)
        return "ulong";
    else if constexpr (std::is_same_v<B, float>)
        return "single";
    else if constexpr (std::is_same_v<B, std::string>)
        return "text";
    else
        return "enum";
}

/// Joins the type names of a parameter pack at compile time.
template <class... A> struct Signature {
    static constexpr size_t length()
    {
        size_t n = 0;
        ((n += typeName<A>().size() + 2), ...);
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
        (add(typeName<A>()), ...);
        (void)add;
        out[pos] = '\0';
        return out;
    }
    static constexpr auto storage = build();
    static constexpr std::string_view text() { return std::string_view(storage.data()); }
};

template <auto F> struct Binder;

template <class R, class... A, R (TImageProcessor::*F)(A...)> struct Binder<F> {
    static MemberResult call(TImageProcessor& engine, const MemberArgs& args)
    {
        return invoke(engine, args, std::index_sequence_for<A...> {});
    }
    template <size_t... I>
    static MemberResult invoke(TImageProcessor& engine, const MemberArgs& args, std::index_sequence<I...>)
    {
        if constexpr (std::is_void_v<R>) {
            (engine.*F)(readArg<A>(args, I)...);
            return std::monostate {};
        } else {
            return MemberResult((engine.*F)(readArg<A>(args, I)...));
        }
    }
    static constexpr std::string_view signature() { return Signature<A...>::text(); }
};

template <class R, class... A, R (TImageProcessor::*F)(A...) const> struct Binder<F> {
    static MemberResult call(TImageProcessor& engine, const MemberArgs& args)
    {
        return invoke(engine, args, std::index_sequence_for<A...> {});
    }
    template <size_t... I>
    static MemberResult invoke(TImageProcessor& engine, const MemberArgs& args, std::index_sequence<I...>)
    {
        return MemberResult((engine.*F)(readArg<A>(args, I)...));
    }
    static constexpr std::string_view signature() { return Signature<A...>::text(); }
};

template <class R, class... A, R (*F)(TImageProcessor&, A...)> struct Binder<F> {
    static MemberResult call(TImageProcessor& engine, const MemberArgs& args)
    {
        return invoke(engine, args, std::index_sequence_for<A...> {});
    }
    template <size_t... I>
    static MemberResult invoke(TImageProcessor& engine, const MemberArgs& args, std::index_sequence<I...>)
    {
        if constexpr (std::is_void_v<R>) {
            F(engine, readArg<A>(args, I)...);
            return std::monostate {};
        } else {
            return MemberResult(F(engine, readArg<A>(args, I)...));
        }
    }
    static constexpr std::string_view signature() { return Signature<A...>::text(); }
};

} // namespace detail

/// A row for an engine member function or a free operation `R op(TImageProcessor&, args...)`.
template <auto F> constexpr MemberRow bind(int32_t dispId)
{
    return MemberRow {dispId, &detail::Binder<F>::call, detail::Binder<F>::signature()};
}

/// Every row of every family, in family order (an explicit list; see families.cpp).
std::span<const MemberRow> allMemberRows();

} // namespace mirovex
