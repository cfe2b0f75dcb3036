/*
 * Keeps the console history as JSON, in a file chosen by the project's key. Saving encodes the
 * newest entries and replaces the file in one step; loading reads the bytes back and decodes them
 * all or nothing. Both directions must agree on the field names and on the date's unit, so a
 * change to one needs the same change in the other.
 */
#include "App/HistoryStore.h"

#include "ReferenceDate.h"

#include "Documents/AutosaveStore.h"
#include "Documents/SessionFiles.h"
#include "JSONValue.h"

#include "AtomicFile.h"

#include <QDir>
#include <QFile>


namespace vesk::HistoryStore {

QString folder()
{
    static const QString path = AutosaveStore::base() + QStringLiteral("/History");
    return path;
}

QString filePath(const std::optional<QString> &projectPath, const QString &folder)
{
    return folder + QLatin1Char('/') + SessionFiles::key(projectPath) + QStringLiteral(".json");
}

QByteArray encode(const QList<HistoryEntry> &entries)
{
    JSONValue::Array records;
    // With 1200 entries and a limit of 1000, first is 200 and the oldest 200 are left out; with
    // 300 the difference is negative and max() makes it 0.
    const qsizetype first = std::max<qsizetype>(0, entries.size() - fileLimit);
    records.reserve(entries.size() - first);
    for (qsizetype i = first; i < entries.size(); ++i) {
        const HistoryEntry &entry = entries[i];
        JSONValue::Object record;
        record.insert(QStringLiteral("code"), entry.code);
        record.insert(QStringLiteral("date"), ReferenceDate::seconds(entry.date));
        // An absent origin or title writes no key at all, which decode() reads back as none.
        if (entry.origin)
            record.insert(QStringLiteral("origin"), *entry.origin);
        if (entry.title)
            record.insert(QStringLiteral("title"), *entry.title);
        records.append(JSONValue(std::move(record)));
    }
    return JSONValue(std::move(records)).serialized();
}

QList<HistoryEntry> decode(const QByteArray &data)
{
    const Result<JSONValue> parsed = JSONValue::parse(data);
    if (!parsed.has_value() || !parsed->array())
        return {};
    QList<HistoryEntry> entries;
    for (const JSONValue &record : *parsed->array()) {
        const std::optional<QString> code = record["code"].string();
        const std::optional<double> seconds = record["date"].number();
        const std::optional<QDateTime> date = seconds ? ReferenceDate::date(*seconds) : std::nullopt;
        // One record without a text code or a usable date discards the entries already read too,
        // so a caller never gets a partial history.
        if (!code || !date)
            return {};
        std::optional<QString> origin;
        // A missing or null origin means none, but a value of another type, such as a number,
        // rejects the whole file; the title follows the same rule.
        if (const JSONValue *value = record.find(u"origin"); value && !value->isNull()) {
            origin = value->string();
            if (!origin)
                return {};
        }
        std::optional<QString> title;
        if (const JSONValue *value = record.find(u"title"); value && !value->isNull()) {
            title = value->string();
            if (!title)
                return {};
        }
        entries.append(HistoryEntry::make(*code, *date, origin, title));
    }
    return entries;
}

QList<HistoryEntry> load(const std::optional<QString> &projectPath, const QString &folder)
{
    QFile file(filePath(projectPath, folder));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return decode(file.readAll());
}

Result<void> save(const QList<HistoryEntry> &entries, const std::optional<QString> &projectPath, const QString &folder)
{
    // The user's code: for the user alone.
    return AtomicFile::write(filePath(projectPath, folder), encode(entries), AtomicFile::Access::privateToUser);
}

} // namespace vesk::HistoryStore
