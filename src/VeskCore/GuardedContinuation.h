#pragma once

#include <QObject>
#include <QPointer>

#include <concepts>
#include <functional>
#include <type_traits>
#include <utility>

namespace vesk {

// A continuation that runs only while its object lives, and does nothing
// once the object is destroyed: the `QPointer<X> self(this); … if (self)`
// idiom written once. The body may use `this` of the object it guards.
// Copyable when the body is, so it fits a std::function.
template <typename Object, typename Body>
class GuardedContinuation {
    static_assert(std::is_base_of_v<QObject, Object>, "a QPointer guards a QObject");

public:
    GuardedContinuation(Object *object, Body body) : m_object(object), m_body(std::move(body)) {}

    // Constrained, so that Qt, which tries a slot with fewer and fewer of
    // a signal's arguments, finds the ones the body takes.
    template <typename... Arguments>
        requires std::invocable<const Body &, Arguments...>
    void operator()(Arguments &&...arguments) const
    {
        static_assert(std::is_void_v<std::invoke_result_t<const Body &, Arguments...>>,
                      "a guarded continuation has no value to give when its object is gone");
        if (m_object)
            std::invoke(m_body, std::forward<Arguments>(arguments)...);
    }

    template <typename... Arguments>
        requires std::invocable<Body &, Arguments...>
    void operator()(Arguments &&...arguments)
    {
        static_assert(std::is_void_v<std::invoke_result_t<Body &, Arguments...>>,
                      "a guarded continuation has no value to give when its object is gone");
        if (m_object)
            std::invoke(m_body, std::forward<Arguments>(arguments)...);
    }

private:
    QPointer<Object> m_object;
    Body m_body;
};

// guarded(this, [this](…) { … }): the body runs only while `object` lives.
template <typename Object, typename Body>
GuardedContinuation<Object, std::decay_t<Body>> guarded(Object *object, Body &&body)
{
    return {object, std::forward<Body>(body)};
}

} // namespace vesk
