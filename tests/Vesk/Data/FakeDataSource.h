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
        QString activity;
        QPointer<QObject> context;
        PageCompletion completion;
    };
    struct ProfileAsk {
        qint64 column = 0;
        QString activity;
        QPointer<QObject> context;
        ProfileCompletion completion;
    };

    qint64 rows = 10000;
    QList<DataColumnInfo> columns{{"a", "character"}, {"b", "integer"}, {"c", "numeric"}};
    bool rowNames = false;
    int version = 1;
    QList<PageAsk> pages;
    QList<ProfileAsk> profiles;

    void fetchPage(const QString &expression, const DataQuery &query, const QString &activity, QObject *context,
                   PageCompletion completion) override
    {
        pages.append(PageAsk{expression, query, activity, context, std::move(completion)});
    }
    void fetchProfile(const QString &, qint64 column, const QString &activity, QObject *context,
                      ProfileCompletion completion) override
    {
        profiles.append(ProfileAsk{column, activity, context, std::move(completion)});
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
    // Answers the profile request at `index` with a profile of the column
    // asked for, named as it is now unless `name` is given.
    void answerProfile(qsizetype index = 0, const std::optional<QString> &name = std::nullopt)
    {
        ProfileAsk ask = profiles.takeAt(index);
        ColumnProfile profile;
        profile.name = name ? *name : ask.column < columns.size() ? columns.at(ask.column).name : QString();
        profile.n = rows;
        if (ask.context)
            ask.completion(profile);
    }
    void failProfile(qsizetype index, const QString &message)
    {
        ProfileAsk ask = profiles.takeAt(index);
        if (ask.context)
            ask.completion(Error{message});
    }
    // The columns whose profiles were asked for, oldest first.
    QList<qint64> profileColumns() const
    {
        QList<qint64> out;
        for (const ProfileAsk &ask : profiles)
            out.append(ask.column);
        return out;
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
