#pragma once

#include "Data/DataSource.h"

namespace vesk {

class RSession;

// A data view's pages and profiles from R: the kernel's "data" and
// "profile" requests, and "dropView" when a view closes.
class RDataSource : public DataSource {
public:
    // Not owned; outlives this source.
    explicit RDataSource(RSession &session) : m_session(session) {}

    void fetchPage(const QString &expression, const DataQuery &query, const QString &activity, QObject *context,
                   PageCompletion completion) override;
    void fetchProfile(const QString &expression, qint64 column, const QString &activity, QObject *context,
                      ProfileCompletion completion) override;
    // Lets R forget what it keeps for the view of `expression`, and the
    // snapshot behind it when View() made one; the reply is not awaited.
    void dropView(const QString &expression);

private:
    RSession &m_session;
};

} // namespace vesk
