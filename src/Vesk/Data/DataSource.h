#pragma once

#include "Data/ColumnProfile.h"
#include "Data/DataPage.h"
#include "Data/DataQuery.h"
#include "Result.h"

#include <QList>
#include <QObject>
#include <QString>

#include <functional>

namespace vesk {

// Where a data view's pages and column profiles come from: R, through the
// workspace's session, or a stand-in in tests. Each completion runs exactly
// once, on the main thread, and never after `context` is gone; it may run
// inside the call when the answer is known at once (R not running).
// `activity` says what R does meanwhile, as the toolbar shows it
// ("Profiling big$d…").
class DataSource {
public:
    using PageCompletion = std::function<void(const Result<DataPage> &)>;
    using ProfileCompletion = std::function<void(const Result<ColumnProfile> &)>;

    virtual ~DataSource() = default;

    // The window of rows of `expression` that the query names, arranged as
    // it says.
    virtual void fetchPage(const QString &expression, const DataQuery &query, const QString &activity,
                           QObject *context, PageCompletion completion) = 0;
    // The profile of one column (0-based) of `expression`.
    virtual void fetchProfile(const QString &expression, qint64 column, const QString &activity, QObject *context,
                              ProfileCompletion completion) = 0;
};

} // namespace vesk
