#pragma once

// R as it is, over the same kind of pipes as the session: the reference the
// benchmarks of output and round trips measure against.
#include "R/RProcess.h"
#include "BenchWait.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QString>

#include <functional>

namespace vesk::bench {

// R as it is, with a plain marker prompt and nothing of ours loaded.
struct PlainR {
    QString rPath;
    QProcess process;
    QByteArray seen;
    explicit PlainR(const QString &executable = QStringLiteral("/usr/bin/R")) : rPath(executable)
    {
        QProcessEnvironment env = RProcess::environment();
        process.setProcessEnvironment(env);
        process.start(rPath, RProcess::arguments(false));
        process.waitForStarted();
        QObject::connect(&process, &QProcess::readyReadStandardOutput, [this] {
            seen += process.readAllStandardOutput();
            // Only the tail matters; the marker is short.
            if (seen.size() > 4096)
                seen = seen.right(64);
        });
        process.write("options(prompt = '#PROMPT#')\n");
        waitFor([this] { return seen.contains("#PROMPT#"); });
    }
    ~PlainR()
    {
        process.write("q()\n");
        process.waitForFinished(5000);
    }
    double run(const QString &code)
    {
        seen.clear();
        QElapsedTimer timer;
        timer.start();
        process.write((code + QLatin1Char('\n')).toUtf8());
        waitFor([this] { return seen.contains("#PROMPT#"); });
        return timer.nsecsElapsed() / 1e9;
    }
};

} // namespace vesk::bench
