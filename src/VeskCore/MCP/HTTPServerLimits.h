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
    // When descriptors run out, accepting pauses this long, doubling up to
    // the maximum while it goes on.
    std::chrono::milliseconds acceptBackoff{100};
    std::chrono::milliseconds maxAcceptBackoff{1600};
};

} // namespace vesk
