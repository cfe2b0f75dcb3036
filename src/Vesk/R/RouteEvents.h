#pragma once

#include "R/SessionEvent.h"

#include <QObject>

#include <functional>

namespace vesk {

// Registers `handler` for one kind of R's events while `owner` lives: how a
// part of the window takes the events it owns from the window's router.
using RouteEvents =
    std::function<void(SessionEvent::Kind kind, QObject *owner, std::function<void(const SessionEvent &)> handler)>;

} // namespace vesk
