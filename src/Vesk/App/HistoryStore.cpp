#include "App/HistoryStore.h"

#include "ReferenceDate.h"

#include "Documents/AutosaveStore.h"
#include "Documents/SessionFiles.h"
#include "JSONValue.h"

#include <QDir>
#include <QFile>
#include <QSaveFile>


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
    const qsizetype first = std::max<qsizetype>(0, entries.size() - fileLimit);
    records.reserve(entries.size() - first);
    for (qsizetype i = first; i < entries.size(); ++i) {
        const HistoryEntry &entry = entries[i];
        JSONValue::Object record;
        record.insert(QStringLiteral("code"), entry.code);
        record.insert(QStringLiteral("date"), ReferenceDate::seconds(entry.date));
        if (entry.origin)
            record.insert(QStringLiteral("origin"), *entry.origin);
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
        if (!code || !date)
            return {};
        std::optional<QString> origin;
        if (const JSONValue *value = record.find(u"origin"); value && !value->isNull()) {
            origin = value->string();
            if (!origin)
                return {};
        }
        entries.append(HistoryEntry::make(*code, *date, origin));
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

void save(const QList<HistoryEntry> &entries, const std::optional<QString> &projectPath, const QString &folder)
{
    const QByteArray data = encode(entries);
    QDir().mkpath(folder);
    QSaveFile file(filePath(projectPath, folder));
    if (!file.open(QIODevice::WriteOnly))
        return;
    file.write(data);
    file.commit();
}

} // namespace vesk::HistoryStore
