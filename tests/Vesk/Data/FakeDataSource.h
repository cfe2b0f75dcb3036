#pragma once

// A data source whose answers the test gives by hand. The data it serves
// is made up: `rows` rows of `columns` columns, where the cell of view
// position p in column c reads "v<version>:p<p>c<c>" (every seventh cell
// of the last column NA), row numbers are p + 1 and row names "n<p>".
#include "Data/DataSource.h"

#include <QList>
#include <QPointer>

namespace vesk::test {

class FakeDataSource : public DataSource {
public:
    struct PageAsk {
        QString expression;
        DataQuery query;
        QPointer<QObject> context;
        PageCompletion completion;
    };
    struct ProfileAsk {
        QPointer<QObject> context;
        ProfilesCompletion completion;
    };

    qint64 rows = 10000;
    QList<DataColumnInfo> columns{{"a", "character"}, {"b", "integer"}, {"c", "numeric"}};
    bool rowNames = false;
    int version = 1;
    QList<PageAsk> pages;
    QList<ProfileAsk> profiles;

    void fetchPage(const QString &expression, const DataQuery &query, QObject *context,
                   PageCompletion completion) override
    {
        pages.append(PageAsk{expression, query, context, std::move(completion)});
    }
    void fetchProfiles(const QString &, QObject *context, ProfilesCompletion completion) override
    {
        profiles.append(ProfileAsk{context, std::move(completion)});
    }

    DataPage pageFor(const DataQuery &query) const
    {
        const qint64 count = qBound(qint64(0), rows - query.offset, query.limit);
        QList<qint64> numbers;
        QStringList names;
        QList<QList<std::optional<QString>>> cells(columns.size());
        for (qint64 i = 0; i < count; ++i) {
            const qint64 position = query.offset + i;
            numbers.append(position + 1);
            names.append(QStringLiteral("n%1").arg(position));
            for (qsizetype c = 0; c < columns.size(); ++c) {
                if (c == columns.size() - 1 && position % 7 == 6)
                    cells[c].append(std::nullopt);
                else
                    cells[c].append(QStringLiteral("v%1:p%2c%3").arg(version).arg(position).arg(c));
            }
        }
        return DataPage(rows, rows, query.offset, numbers, rowNames ? std::optional<QStringList>(names) : std::nullopt,
                        columns, cells);
    }

    // Answers the page request at `index` (from the oldest) and forgets it.
    void answer(qsizetype index = 0)
    {
        PageAsk ask = pages.takeAt(index);
        if (ask.context)
            ask.completion(pageFor(ask.query));
    }
    void answerAll()
    {
        while (!pages.isEmpty())
            answer();
    }
    void fail(qsizetype index, const QString &message)
    {
        PageAsk ask = pages.takeAt(index);
        if (ask.context)
            ask.completion(Error{message});
    }
    void answerProfiles(qsizetype index, const QList<ColumnProfile> &list)
    {
        ProfileAsk ask = profiles.takeAt(index);
        if (ask.context)
            ask.completion(list);
    }
    // The offsets and limits asked for, oldest first.
    QList<std::pair<qint64, qint64>> windows() const
    {
        QList<std::pair<qint64, qint64>> out;
        for (const PageAsk &ask : pages)
            out.append({ask.query.offset, ask.query.limit});
        return out;
    }
};

} // namespace vesk::test
