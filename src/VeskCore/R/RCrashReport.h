#pragma once

#include <QString>

namespace vesk {

// R's fatal-error report, found in its standard error. R's handler writes
// " *** caught segfault ***" (or bus error, illegal operation), the
// traceback and "Possible actions:" with four choices, then asks
// "Selection: " on standard output and waits. From the report's first line
// on, the standard error is held here until the choices have come (R is
// at its crash prompt) or the caller gives up waiting for them.
class RCrashReport {
public:
    struct Read {
        // What shows as standard error at once.
        QString shown;
        // The whole report is held: R waits at its crash prompt.
        bool complete = false;
    };

    // Takes the next piece of R's standard error, in the order R wrote it.
    Read read(const QString &text);
    bool isHolding() const { return m_holding; }
    // Not R's report after all: what was held, to show as it is.
    QString release();
    // The complete report without R's choices, and an empty report again.
    QString take();
    void clear();

private:
    QString m_held;
    bool m_holding = false;
    // The end of the standard error so far, to find the report's first
    // line across pieces.
    QString m_tail;
};

} // namespace vesk
