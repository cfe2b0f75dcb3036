#pragma once

#include <QString>
#include <QStringList>

namespace vesk {

// Text as typed, for R's prompt or its browser: no answer is awaited.
struct RawLine {
    // R reads at most 4,094 bytes of a line.
    static constexpr int limit = 4095;

    QString id;
    QString line;

    // The lines of typed text, one for each time R asks for input. A final
    // line feed ends the last line; it is no empty line of its own (which
    // R's browser would take as a step).
    static QStringList lines(const QString &text);
    // Whether R reads the line whole.
    static bool fits(const QString &line);
    // What the console says of a line that does not fit.
    static QString tooLongNotice();
    // What the console says of `count` lines that were not sent because R
    // no longer waited for input.
    static QString droppedNotice(qsizetype count);
};

} // namespace vesk
