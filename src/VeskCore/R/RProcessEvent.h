#pragma once

#include "R/RStreamEvent.h"

#include <QString>

#include <iosfwd>

namespace vesk {

// What the R process reports: a piece of its standard output (already cut
// by the stream parser), a chunk of its standard error exactly as read, or
// its end, which is always the last event of a run.
class RProcessEvent {
public:
    enum class Kind { Stdout, Stderr, Exited };
    // How the run ended: R exited with a status, a signal ended it, or the
    // program never started.
    enum class Ending { Exited, Signalled, NotStarted };

    static RProcessEvent standardOutput(RStreamEvent event)
    {
        RProcessEvent result(Kind::Stdout);
        result.m_stream = std::move(event);
        return result;
    }
    static RProcessEvent standardError(QString text)
    {
        RProcessEvent result(Kind::Stderr);
        result.m_text = std::move(text);
        return result;
    }
    // `status` is the signal's number when a signal ended R.
    static RProcessEvent exited(int status, QString reason, Ending ending = Ending::Exited)
    {
        RProcessEvent result(Kind::Exited);
        result.m_status = status;
        result.m_text = std::move(reason);
        result.m_ending = ending;
        return result;
    }

    Kind kind() const noexcept { return m_kind; }
    const RStreamEvent &stream() const noexcept { return m_stream; }
    // The standard-error text, or the exit reason.
    const QString &text() const noexcept { return m_text; }
    int status() const noexcept { return m_status; }
    Ending ending() const noexcept { return m_ending; }

    friend bool operator==(const RProcessEvent &, const RProcessEvent &) = default;
    friend void PrintTo(const RProcessEvent &event, std::ostream *os);

private:
    explicit RProcessEvent(Kind kind) : m_kind(kind) {}

    Kind m_kind;
    RStreamEvent m_stream = RStreamEvent::text(QString());
    QString m_text;
    int m_status = 0;
    Ending m_ending = Ending::Exited;
};

} // namespace vesk
