/*
 * Turns each fetch into a named request to the R session, and the JSON reply into a page or
 * profile for the caller's completion, or into the error if the request failed.
 */
#include "Data/RDataSource.h"

#include "R/RSession.h"

namespace vesk {

void RDataSource::fetchPage(const QString &expression, const DataQuery &query, const QString &activity,
                            QObject *context, PageCompletion completion)
{
    m_session.request(
        QStringLiteral("data"), {RArgument(expression)}, query.namedArguments(), context,
        [completion = std::move(completion)](const Result<JSONValue> &reply) {
            // A failed reply holds no value, so it must be checked before it is dereferenced for
            // parsing.
            if (!reply)
                completion(reply.error());
            else
                completion(DataPage::fromJson(*reply));
        },
        activity);
}

void RDataSource::fetchProfile(const QString &expression, qint64 column, const QString &activity, QObject *context,
                               ProfileCompletion completion)
{
    // R counts columns from 1, so column 0 here is sent as 1.
    m_session.request(
        QStringLiteral("profile"), {RArgument(expression), RArgument(column + 1)}, {}, context,
        [completion = std::move(completion)](const Result<JSONValue> &reply) {
            if (!reply)
                completion(reply.error());
            else
                completion(ColumnProfile::fromJson(*reply));
        },
        activity);
}

void RDataSource::dropView(const QString &expression)
{
    // Nothing waits for this reply, hence no context and an empty callback.
    m_session.request(QStringLiteral("dropView"), {RArgument(expression)}, {}, nullptr, {});
}

} // namespace vesk
