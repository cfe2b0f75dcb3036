#pragma once

#include <cstddef>
#include <limits>
#include <string_view>
#include <type_traits>

namespace vesk {

// Whether a value of an enum is one of its enumerators, asked of the
// compiler: it names such a value in a function's signature as the
// enumerator ("vesk::Tab::Help") and any other as a cast ("(vesk::Tab)3"),
// GCC and clang both. For an enum with a fixed underlying type, where every
// value of that type is a value of the enum.
template <auto Value>
constexpr bool isEnumerator()
{
    static_assert(std::is_enum_v<decltype(Value)>);
    constexpr std::string_view signature = __PRETTY_FUNCTION__;
    constexpr std::string_view marker = "Value = ";
    constexpr std::size_t at = signature.find(marker);
    static_assert(at != std::string_view::npos, "a compiler that writes template arguments as GCC and clang do");
    return signature[at + marker.size()] != '(';
}

// Whether `Count` counts the enumerators of an enum that runs 0, 1, 2 …:
// the value before it is an enumerator and the value at it is none. A count
// written by hand as "the last enumerator + 1" is checked so where a table
// with one row per enumerator checks its size: an enumerator added after
// the last (or before it) fails to compile there, instead of a lookup
// reading past the table.
template <typename Enum, std::size_t Count>
constexpr bool isEnumeratorCount()
{
    static_assert(std::is_enum_v<Enum>);
    static_assert(Count > 0 && Count <= std::size_t(std::numeric_limits<std::underlying_type_t<Enum>>::max()));
    return isEnumerator<Enum(Count - 1)>() && !isEnumerator<Enum(Count)>();
}

} // namespace vesk
