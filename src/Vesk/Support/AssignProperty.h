#pragma once

#include <utility>

namespace vesk {

// The setter of an observed property: stores `value` and emits `signal` of
// `object` only when it differs from what `member` holds. Returns whether
// it changed.
template <typename Object, typename T, typename U, typename Signal>
bool assignProperty(Object *object, T &member, U &&value, Signal signal)
{
    if (member == value)
        return false;
    member = std::forward<U>(value);
    emit(object->*signal)();
    return true;
}

} // namespace vesk
