#pragma once

#include <type_traits>

namespace vesk {

// An overload set of lambdas for std::visit: a case that none of them takes
// fails to compile, so a visitor cannot forget a new case in silence.
//
//     std::visit(Overloaded{
//                    [](const Output &output) { … },
//                    [](const OneOf<Plot, Note> auto &) {},
//                },
//                value);
template <typename... Functions>
struct Overloaded : Functions... {
    using Functions::operator()...;
};

// Clang 14 deduces no aggregate's arguments without it.
template <typename... Functions>
Overloaded(Functions...) -> Overloaded<Functions...>;

// Cases a visitor takes alike, named: `const OneOf<A, B> auto &`.
template <typename T, typename... Cases>
concept OneOf = (std::is_same_v<std::remove_cvref_t<T>, Cases> || ...);

} // namespace vesk
