#pragma once

#include <chrono>

namespace vesk {

// What the loopback HTTP server lets its clients hold. Any local process can
// connect without the token, so none of it may pin descriptors or a
// connection slot for ever; tests make the limits small.
struct HTTPServerLimits {
    // Open connections at once; past it a new one is closed at once.
    int maxConnections = 128;
    // A connection without a request at the handler closes after this long
    // with no byte in either direction.
    std::chrono::milliseconds idleTimeout{120000};
    // A request head must be complete within this long of its first byte.
    std::chrono::milliseconds headTimeout{30000};
    // Connections none of whose request heads has passed the server's
    // checks yet: at most this many at once, the oldest closed to make room
    // for a new one, so that a client with the token always finds a slot.
    int maxUntrustedConnections = 16;
    // Such a connection closes unless a head of it passes within this long
    // of its accepting.
    std::chrono::milliseconds untrustedTimeout{5000};
    // When descriptors run out, accepting pauses this long, doubling up to
    // the maximum while it goes on.
    std::chrono::milliseconds acceptBackoff{100};
    std::chrono::milliseconds maxAcceptBackoff{1600};
};

} // namespace vesk
