#pragma once

namespace vesk {

// What the owner of an RProcess made of a kernel event on the thread that
// reads R's output, so that large events (a listing of thousands of
// objects) are not decoded on the thread that receives them. The owner's
// decoder makes its own kinds of it and tells them apart again.
class RDecodedEvent {
public:
    virtual ~RDecodedEvent() = default;
};

} // namespace vesk
