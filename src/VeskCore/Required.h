#pragma once

#include <concepts>
#include <utility>

namespace vesk {

// A member of a descriptor that every row must give. It has no default, so
// a designated initialiser that leaves it out does not compile:
//
//     struct Row { Required<QString> name; int order = 0; };
//     Row{.order = 1}; // error: `name` is missing
template <typename T>
class Required {
public:
    // Named in the error where a row leaves the member out.
    Required() = delete;
    template <typename U>
        requires std::constructible_from<T, U &&>
    Required(U &&value) : m_value(std::forward<U>(value))
    {
    }

    const T &get() const noexcept { return m_value; }
    operator const T &() const noexcept { return m_value; }
    const T &operator*() const noexcept { return m_value; }
    const T *operator->() const noexcept { return &m_value; }

private:
    T m_value;
};

} // namespace vesk
