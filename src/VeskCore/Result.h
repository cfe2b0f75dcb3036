/*
 * Carries either a result or an error message out of a call that can fail. The general template
 * keeps both in one variant, with the value at index 0 and the error at index 1, and has_value()
 * tells which accessor may be used. The void form has no value to keep, so it stores a flag beside
 * the error.
 */
#pragma once

#include <QString>

#include <type_traits>
#include <utility>
#include <variant>

namespace vesk {

// A failure with a message written for the user.
struct Error {
    QString message;

    friend bool operator==(const Error &, const Error &) = default;
};

// The part of std::expected we use; clang 14 with libstdc++ 12 has no
// <expected>, and the core must build there for fuzzing.
template <typename T>
class [[nodiscard]] Result {
public:
    Result(const T &value) : m_state(std::in_place_index<0>, value) {}
    Result(T &&value) : m_state(std::in_place_index<0>, std::move(value)) {}
    Result(const Error &error) : m_state(std::in_place_index<1>, error) {}
    Result(Error &&error) : m_state(std::in_place_index<1>, std::move(error)) {}

    bool has_value() const noexcept { return m_state.index() == 0; }
    explicit operator bool() const noexcept { return has_value(); }

    T &value() & { return std::get<0>(m_state); }
    const T &value() const & { return std::get<0>(m_state); }
    // Moves the value out but leaves the variant at index 0, so has_value() stays true on a Result
    // whose value has been taken.
    T &&value() && { return std::get<0>(std::move(m_state)); }

    template <typename U>
    T value_or(U &&fallback) const & {
        return has_value() ? value() : static_cast<T>(std::forward<U>(fallback));
    }

    // Throws std::bad_variant_access when the Result holds a value; the void form returns an empty
    // Error there instead.
    const Error &error() const { return std::get<1>(m_state); }

    T &operator*() & { return value(); }
    const T &operator*() const & { return value(); }
    T &&operator*() && { return std::move(*this).value(); }
    T *operator->() { return &value(); }
    const T *operator->() const { return &value(); }

    friend bool operator==(const Result &, const Result &) = default;

private:
    std::variant<T, Error> m_state;
};

template <>
class [[nodiscard]] Result<void> {
public:
    Result() = default;
    Result(const Error &error) : m_error(error), m_failed(true) {}
    Result(Error &&error) : m_error(std::move(error)), m_failed(true) {}

    bool has_value() const noexcept { return !m_failed; }
    explicit operator bool() const noexcept { return has_value(); }
    void value() const {}
    const Error &error() const { return m_error; }

    friend bool operator==(const Result &, const Result &) = default;

private:
    Error m_error;
    // A flag of its own, so that an Error with an empty message still counts as a failure.
    bool m_failed = false;
};

} // namespace vesk
