#include "Data/RDataSource.h"

#include "R/RSession.h"

namespace vesk {

void RDataSource::fetchPage(const QString &expression, const DataQuery &query, QObject *context,
                            PageCompletion completion)
{
    m_session.request(QStringLiteral("data"), {RArgument(expression)}, query.namedArguments(), context,
                      [completion = std::move(completion)](const Result<JSONValue> &reply) {
                          if (!reply)
                              completion(reply.error());
                          else
                              completion(DataPage::fromJson(*reply));
                      });
}

void RDataSource::fetchProfiles(const QString &expression, QObject *context, ProfilesCompletion completion)
{
    m_session.request(QStringLiteral("profile"), {RArgument(expression)}, {}, context,
                      [completion = std::move(completion)](const Result<JSONValue> &reply) {
                          if (!reply)
                              completion(reply.error());
                          else
                              completion(ColumnProfile::list(*reply));
                      });
}

void RDataSource::dropView(const QString &expression)
{
    m_session.request(QStringLiteral("dropView"), {RArgument(expression)}, {}, nullptr, {});
}

} // namespace vesk
