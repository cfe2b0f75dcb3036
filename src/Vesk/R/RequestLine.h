#pragma once

#include "JSONValue.h"
#include "R/BackgroundTicket.h"
#include "R/RSessionError.h"
#include "Result.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <optional>
#include <utility>

namespace vesk {

// A call of a kernel function, answered by one "response" event; or the
// line that asks after the background work of such a call.
struct RequestLine {
    using Completion = std::function<void(const Result<JSONValue> &)>;

    QString id;
    QString line;
    // What R does for it, when the user waits for it ("Profiling big$d…").
    QString activity;
    // Exactly once, unless the context is gone.
    Completion completion;
    // The request's context, to let go of background work nobody waits
    // for.
    QPointer<QObject> context;
    bool hasContext = false;
    // Set once the kernel answered "pending": while queued or in flight the
    // line asks after the ticket, and waits behind all other work.
    std::optional<BackgroundTicket> ticket;
    // Stop came while it was in flight: a "pending" answer ends it.
    bool stopped = false;

    // What R answered while it was in flight: its reply, or "pending" with
    // a ticket and the process id of the R that does the work.
    std::optional<Result<JSONValue>> reply;
    std::optional<std::pair<QString, qint64>> pending;

    bool asksAfterTicket() const noexcept { return ticket.has_value(); }
    // Tells the request's owner, once: R's reply, or that R gave none.
    void complete() { complete(reply ? *reply : Result<JSONValue>(RSessionError::noResponse().toError())); }
    void complete(const Result<JSONValue> &result)
    {
        if (Completion done = std::exchange(completion, {}))
            done(result);
    }
    // The context was given and is gone.
    bool isAbandoned() const { return hasContext && !context; }
};

} // namespace vesk
