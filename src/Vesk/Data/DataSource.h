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
class DataSource {
public:
    using PageCompletion = std::function<void(const Result<DataPage> &)>;
    using ProfilesCompletion = std::function<void(const Result<QList<ColumnProfile>> &)>;

    virtual ~DataSource() = default;

    // The window of rows of `expression` that the query names, arranged as
    // it says.
    virtual void fetchPage(const QString &expression, const DataQuery &query, QObject *context,
                           PageCompletion completion) = 0;
    // One profile per column of `expression`.
    virtual void fetchProfiles(const QString &expression, QObject *context, ProfilesCompletion completion) = 0;
};

} // namespace vesk
