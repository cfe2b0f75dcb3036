// Profiles, sorts and filters of big columns in a background R forked from
// the real one, through RSession: they agree with what R computes, R takes
// commands and pages meanwhile, Stop ends them, and no helper outlives its
// work or the session.
#include "LiveRSession.h"
#include "QtPrinters.h"

#include "Data/ColumnProfile.h"
#include "Data/DataPage.h"
#include "Data/DataQuery.h"
#include "Data/RDataSource.h"
#include "ValueAssertions.h"

#include <QFile>

#include <csignal>

using namespace vesk;
using vesk::test::LiveRSession;

namespace {

// A million rows: each column's profile, sort or filter goes to a
// background R.
const char *millionRows = "set.seed(4); big <- data.frame(s = sprintf('item%d', sample.int(1e8, 1e6)), x = runif(1e6),\n"
                       "  d = as.Date('2000-01-01') + sample.int(9000, 1e6, TRUE))";

QString rPrints(LiveRSession &r, const QString &code)
{
    const ExecResult result = r.run(code);
    EXPECT_TRUE(result.ok) << code.toStdString() << (result.error ? result.error->message.toStdString() : "");
    return result.output.trimmed();
}

// The helpers R has forked for us now, by process id.
QList<qint64> helpersOf(LiveRSession &r)
{
    QList<qint64> out;
    for (const QString &pid : rPrints(r, QStringLiteral("cat(parallel:::processID(parallel:::children()))"))
                                  .split(u' ', Qt::SkipEmptyParts))
        out.append(pid.toLongLong());
    return out;
}

// Running, not a zombie waiting to be reaped.
bool stillRuns(qint64 pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return false;
    const QByteArray text = stat.readAll();
    const QByteArray rest = text.mid(text.lastIndexOf(')') + 1).trimmed();
    return !rest.startsWith('Z') && !rest.startsWith('X');
}

struct PendingAsk {
    std::optional<Result<JSONValue>> reply;
};

// Sends the request and returns once R has left its work to a helper.
std::shared_ptr<PendingAsk> askPending(LiveRSession &r, const QString &name, const QList<RArgument> &positional,
                                  const QList<std::pair<QString, RArgument>> &named = {})
{
    auto asked = std::make_shared<PendingAsk>();
    r.session.request(name, positional, named, nullptr, [asked](const Result<JSONValue> &reply) { asked->reply = reply; },
                      QStringLiteral("Working on big\u2026"));
    EXPECT_TRUE(test::waitUntil([&] { return r.session.backgroundRequests() == 1 || asked->reply; }, 60000));
    EXPECT_FALSE(asked->reply.has_value()) << name.toStdString() << " was answered at once";
    return asked;
}

// A page of rows, next to the same rows in R.
struct RowsCase {
    const char *name;
    DataQuery query;
    const char *rows; // the same rows in R, as row numbers
};

struct PageRows {
    QString rows; // row numbers, joined by spaces
    qint64 filtered = -1;
};

PageRows pageRows(LiveRSession &r, const DataQuery &query)
{
    const Result<JSONValue> page = r.ask(QStringLiteral("data"), {RArgument("big")}, query.namedArguments());
    EXPECT_HAS_VALUE(page);
    if (!page)
        return {};
    const Result<DataPage> decoded = DataPage::fromJson(*page);
    EXPECT_HAS_VALUE(decoded);
    if (!decoded)
        return {};
    QStringList rows;
    for (qint64 row : decoded->rows())
        rows.append(QString::number(row));
    return {rows.join(u' '), decoded->filtered()};
}

QString rowsInR(LiveRSession &r, const char *rows)
{
    return rPrints(r, QStringLiteral("cat(%1)").arg(QString::fromUtf8(rows)));
}

} // namespace

// What a helper computes is what R computes for the same column.
TEST(DataBackgroundWork, BigProfilesSortsAndFiltersAgreeWithR)
{
    LiveRSession r;
    ASSERT_TRUE(r.run(QString::fromUtf8(millionRows)).ok);

    const Result<JSONValue> reply = r.ask(QStringLiteral("profile"), {RArgument("big"), RArgument(2)});
    ASSERT_HAS_VALUE(reply);
    const Result<ColumnProfile> x = ColumnProfile::fromJson(*reply);
    ASSERT_HAS_VALUE(x);
    const QStringList expected =
        rPrints(r, QStringLiteral("cat(sprintf('%.10g', c(length(unique(big$x)), mean(big$x), median(big$x), sd(big$x))))"))
            .split(u' ');
    ASSERT_EQ(expected.size(), 4);
    EXPECT_EQ(QString::number(double(*x->unique), 'g', 10), expected[0]);
    EXPECT_EQ(QString::number(*x->mean, 'g', 10), expected[1]);
    EXPECT_EQ(QString::number(*x->median, 'g', 10), expected[2]);
    EXPECT_EQ(QString::number(*x->sd, 'g', 10), expected[3]);

    const RowsCase cases[] = {
        {"ascending text", DataQuery(0, 5, 0, false, QString()), "head(order(big$s, method = 'radix'), 5)"},
        {"descending dates", DataQuery(100, 5, 2, true, QString()),
         "order(big$d, decreasing = TRUE, method = 'radix')[101:105]"},
        {"a filter", DataQuery(0, 5, std::nullopt, false, QStringLiteral("item123")),
         "head(which(grepl('item123', big$s, fixed = TRUE)), 5)"},
        {"a filter sorted", DataQuery(0, 5, 1, false, QStringLiteral("item123")),
         "local({ w <- which(grepl('item123', big$s, fixed = TRUE)); head(w[order(big$x[w], method = 'radix')], 5) })"},
    };
    for (const RowsCase &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(pageRows(r, c.query).rows, rowsInR(r, c.rows));
    }
    EXPECT_TRUE(helpersOf(r).isEmpty()) << "each helper is gone with its answer";
}

// A sort's first pages of a number column answer from the rows on one side
// of a sampled threshold, in the order R gives the whole column (ties in
// data order, NA last), with no helper; a page past them waits for the
// whole order.
TEST(DataBackgroundWork, ASortsFirstPagesAnswerWithoutTheWholeOrder)
{
    LiveRSession r;
    ASSERT_TRUE(r.run(QStringLiteral("set.seed(6); n <- 1e6; big <- data.frame(\n"
                                     "  k = sample(c(NA, 1:50000), n, TRUE), x = c(rep(NA, 10), runif(n - 10)),\n"
                                     "  f = factor(sample(c(NA, sprintf('lvl%d', 1:30)), n, TRUE)),\n"
                                     "  d = as.Date('2000-01-01') + sample.int(9000, n, TRUE), s = sprintf('%d', 1:n))"))
                    .ok);
    const RowsCase first[] = {
        {"integers with ties and NA", DataQuery(0, 200, 0, false, QString()), "head(order(big$k, method = 'radix'), 200)"},
        {"the same, descending, to the last of the first rows", DataQuery(800, 200, 0, true, QString()),
         "order(big$k, decreasing = TRUE, method = 'radix')[801:1000]"},
        {"doubles after missing values", DataQuery(0, 200, 1, false, QString()), "head(order(big$x, method = 'radix'), 200)"},
        {"a factor by its levels", DataQuery(0, 600, 2, true, QString()),
         "head(order(big$f, decreasing = TRUE, method = 'radix'), 600)"},
        {"dates", DataQuery(200, 200, 3, false, QString()), "order(big$d, method = 'radix')[201:400]"},
    };
    const QString jobs = QStringLiteral("cat(environment(.vesk$resume)$state$jobCount)");
    for (const RowsCase &c : first) {
        SCOPED_TRACE(c.name);
        const PageRows page = pageRows(r, c.query);
        EXPECT_EQ(page.rows, rowsInR(r, c.rows));
        EXPECT_EQ(page.filtered, 1000000);
        EXPECT_EQ(rPrints(r, jobs), QStringLiteral("0")) << "no helper for the first pages";
    }

    EXPECT_EQ(pageRows(r, DataQuery(5000, 5, 0, false, QString())).rows,
              rowsInR(r, "order(big$k, method = 'radix')[5001:5005]"));
    EXPECT_EQ(rPrints(r, jobs), QStringLiteral("1")) << "the whole order for a page past them";
}

// While a profile of a million-row column is pending, a typed command and
// a page fetch each run before the profile's next turn: the command sees
// the helper still at work, and both answer before the profile.
TEST(DataBackgroundWork, CommandsAndPagesGoAheadOfAPendingProfile)
{
    LiveRSession r;
    ASSERT_TRUE(r.run(QString::fromUtf8(millionRows)).ok);
    QStringList order;
    RDataSource source(r.session);
    source.fetchProfile(QStringLiteral("big"), 0, QStringLiteral("Profiling big$s\u2026"), nullptr,
                        [&](const Result<ColumnProfile> &profile) {
                            EXPECT_HAS_VALUE(profile);
                            order.append(QStringLiteral("profile"));
                        });
    ASSERT_TRUE(test::waitUntil([&] { return r.session.backgroundRequests() == 1; }, 60000));
    EXPECT_EQ(r.session.requestActivity(), QStringLiteral("Profiling big$s\u2026"));
    r.session.enqueueExec(QStringLiteral("cat(length(parallel:::children()))"), ExecOrigin::console(), std::nullopt, 1,
                          nullptr, [&](const ExecResult &result) {
                              EXPECT_EQ(result.output.trimmed(), QStringLiteral("1")) << "the helper still works";
                              order.append(QStringLiteral("command"));
                          });
    source.fetchPage(QStringLiteral("big"), DataQuery(5000, 200, std::nullopt, false, QString()), QString(), nullptr,
                     [&](const Result<DataPage> &page) {
                         EXPECT_TRUE(page.has_value() && page->rowCount() == 200);
                         order.append(QStringLiteral("page"));
                     });
    ASSERT_TRUE(test::waitUntil([&] { return order.size() == 3; }, 120000));
    EXPECT_EQ(order, (QStringList{"command", "page", "profile"}));
}

// Stop ends a pending profile, sort or filter: the request fails as an
// interrupted one does, the helper is gone, and R goes on.
TEST(DataBackgroundWork, StopEndsPendingWork)
{
    LiveRSession r;
    ASSERT_TRUE(r.run(QString::fromUtf8(millionRows)).ok);
    struct Case {
        const char *name;
        QString request;
        QList<RArgument> positional;
        QList<std::pair<QString, RArgument>> named;
    };
    const Case cases[] = {
        {"profile", QStringLiteral("profile"), {RArgument("big"), RArgument(1)}, {}},
        {"sort", QStringLiteral("data"), {RArgument("big")}, DataQuery(0, 200, 0, true, QString()).namedArguments()},
        {"filter", QStringLiteral("data"), {RArgument("big")},
         DataQuery(0, 200, std::nullopt, false, QStringLiteral("9")).namedArguments()},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const std::shared_ptr<PendingAsk> asked = askPending(r, c.request, c.positional, c.named);
        const QList<qint64> working = helpersOf(r);
        ASSERT_EQ(working.size(), 1);
        EXPECT_TRUE(stillRuns(working.front()));
        r.session.interrupt();
        ASSERT_HAS_VALUE(asked->reply) << "Stop answers at once";
        EXPECT_EQ(asked->reply->error().message, QStringLiteral("R did not answer."));
        EXPECT_EQ(r.session.requestActivity(), QString());
        EXPECT_TRUE(test::waitUntil([&] { return !stillRuns(working.front()); }, 20000));
        EXPECT_TRUE(helpersOf(r).isEmpty());
        EXPECT_EQ(rPrints(r, QStringLiteral("cat(1 + 1)")), QStringLiteral("2"));
    }
}

// A helper that dies is reported as the request's failure, not waited on;
// helpers still at work end with the session.
TEST(DataBackgroundWork, AHelperThatDiesFailsItsRequestAndNoneOutlivesTheSession)
{
    qint64 left = 0;
    {
        LiveRSession r;
        // Long enough to be killed at work.
        ASSERT_TRUE(r.run(QStringLiteral("set.seed(5); big <- data.frame(s = sprintf('item%d', sample.int(1e8, 4e6)))")).ok);
        const std::shared_ptr<PendingAsk> crashed = askPending(r, QStringLiteral("profile"), {RArgument("big"), RArgument(1)});
        const QList<qint64> working = helpersOf(r);
        ASSERT_EQ(working.size(), 1);
        ::kill(pid_t(working.front()), SIGKILL);
        ASSERT_TRUE(test::waitUntil([&] { return crashed->reply.has_value(); }, 20000));
        ASSERT_FALSE(crashed->reply->has_value());
        EXPECT_EQ(crashed->reply->error().message,
                  QStringLiteral("The R process working on this in the background ended without an answer."));
        EXPECT_TRUE(helpersOf(r).isEmpty());

        const std::shared_ptr<PendingAsk> ended = askPending(r, QStringLiteral("profile"), {RArgument("big"), RArgument(1)});
        const QList<qint64> still = helpersOf(r);
        ASSERT_EQ(still.size(), 1);
        left = still.front();
        r.session.shutDown();
        ASSERT_HAS_VALUE(ended->reply);
        EXPECT_EQ(ended->reply->error().message, QStringLiteral("R is not running."));
    }
    EXPECT_TRUE(test::waitUntil([&] { return !stillRuns(left); }, 20000)) << "the helper outlived its R";
}
