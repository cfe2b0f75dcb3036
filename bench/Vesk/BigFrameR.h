#pragma once

// A live R holding the benchmarks' 10,000,000 × 6 data frame `big`, with the
// window's data source over its session: the set-up the data view and data
// grid benchmarks share.
#include "Data/RDataSource.h"
#include "R/ExecOrigin.h"
#include "R/ExecResult.h"
#include "R/RSession.h"
#include "BenchWait.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QString>

#include <functional>
#include <optional>

namespace vesk::bench {

struct BigFrameR {
    RSession session;
    RDataSource source{session};
    int aliases = 0;

    // `more` runs after `big` is made, before the memory is collected.
    explicit BigFrameR(const QString &more = QString())
    {
        session.start(QStringLiteral("/usr/bin/R"), QDir::tempPath(), QStringLiteral(":/vesk/kernel.R"), false);
        waitFor([this] { return session.status() == RSession::Status::idle(); });
        run(QStringLiteral(
                "set.seed(1); n <- as.numeric(Sys.getenv('VESK_BENCH_ROWS', '1e7'))\n"
                "big <- data.frame(num = rnorm(n), int = sample.int(1e6, n, TRUE),\n"
                "  fct = factor(sample(c('alpha', 'beta', 'gamma', 'delta'), n, TRUE)),\n"
                "  txt = paste0('item', sample.int(1e5, n, TRUE)), date = as.Date('2000-01-01') + sample.int(9000, n, TRUE),\n"
                "  lgl = sample(c(TRUE, FALSE, NA), n, TRUE))\n")
            + more + QStringLiteral("invisible(gc())"));
    }
    QString run(const QString &code)
    {
        std::optional<ExecResult> result;
        session.enqueueExec(code, ExecOrigin::system(), std::nullopt, 1, nullptr,
                            [&result](const ExecResult &r) { result = r; });
        waitFor([&] { return result.has_value(); });
        return result->output;
    }
    // Seconds R itself takes for `code`.
    double timedInR(const QString &code)
    {
        return run(QStringLiteral("local({ t0 <- Sys.time(); invisible(%1); "
                                  "cat(sprintf('%.9f', as.numeric(Sys.time()) - as.numeric(t0))) })")
                       .arg(code))
            .trimmed()
            .toDouble();
    }
    // Seconds from asking to the decoded page.
    double page(const QString &expression, const DataQuery &query)
    {
        bool done = false;
        QElapsedTimer timer;
        timer.start();
        source.fetchPage(expression, query, QString(), nullptr, [&done](const Result<DataPage> &page) {
            if (!page || page->rowCount() == 0)
                qFatal("no page: %s", page ? "empty" : qPrintable(page.error().message));
            done = true;
        });
        waitFor([&] { return done; });
        return timer.nsecsElapsed() / 1e9;
    }
    // A new name for the same frame: R keeps nothing for it yet.
    QString freshAlias(const QString &frame = QStringLiteral("big"))
    {
        const QString name = frame + QStringLiteral("_%1").arg(++aliases);
        run(name + QStringLiteral(" <- ") + frame);
        return name;
    }
};

} // namespace vesk::bench
