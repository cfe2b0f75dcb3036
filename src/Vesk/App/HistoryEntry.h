#pragma once

#include <QDateTime>
#include <QString>
#include <QUuid>

#include <iosfwd>
#include <optional>

namespace vesk {

// One command of the console history. Equality takes every field, the
// identity too, so two runs of the same code are two entries.
struct HistoryEntry {
    QUuid id;
    // Trimmed of surrounding white space and line breaks.
    QString code;
    QDateTime date;
    // The script's title, the agent's name or "debugger"; none for the console.
    std::optional<QString> origin;
    // Shown in place of the code the window composed to do one thing, as
    // the console shows it: "Knit report.Rmd". The code still runs.
    std::optional<QString> title;

    static HistoryEntry make(const QString &code, const QDateTime &date, const std::optional<QString> &origin,
                             const std::optional<QString> &title = std::nullopt);
    // The title, else the code.
    const QString &shown() const { return title ? *title : code; }

    friend bool operator==(const HistoryEntry &, const HistoryEntry &) = default;
};

size_t qHash(const HistoryEntry &entry, size_t seed = 0) noexcept;
void PrintTo(const HistoryEntry &entry, std::ostream *os);

} // namespace vesk
