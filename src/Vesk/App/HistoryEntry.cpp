/*
 * Creates history entries with a fresh random identity, and supplies the hash that Qt's containers
 * and the printer that GoogleTest find by name.
 */
#include "App/HistoryEntry.h"

#include <QHashFunctions>

#include <ostream>

namespace vesk {

HistoryEntry HistoryEntry::make(const QString &code, const QDateTime &date, const std::optional<QString> &origin,
                                const std::optional<QString> &title)
{
    return HistoryEntry{QUuid::createUuid(), code, date, origin, title};
}

size_t qHash(const HistoryEntry &entry, size_t seed) noexcept
{
    // An absent origin or title hashes its text as an empty string, so has_value() goes in as well
    // to tell it from one that is present but empty, as equality does. The date enters as UTC
    // milliseconds, so the same instant in two time zones hashes alike.
    return qHashMulti(seed, entry.id, entry.code, entry.date.toMSecsSinceEpoch(), entry.origin.value_or(QString()),
                      entry.origin.has_value(), entry.title.value_or(QString()), entry.title.has_value());
}

void PrintTo(const HistoryEntry &entry, std::ostream *os)
{
    *os << "HistoryEntry(" << entry.code.toStdString() << " at "
        << entry.date.toUTC().toString(Qt::ISODateWithMs).toStdString();
    if (entry.origin)
        *os << " from " << entry.origin->toStdString();
    if (entry.title)
        *os << " titled " << entry.title->toStdString();
    *os << ")";
}

} // namespace vesk
