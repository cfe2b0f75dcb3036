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

// R as it is, with a plain marker prompt and nothing of ours loaded. R
// echoes each line it reads, so the marker is never written whole in what
// R is sent: the echo of `options(prompt = …)` is no prompt.
struct PlainR {
    QString rPath;
    // Declared before the process, so it is destroyed after it.
    QByteArray seen;
    QProcess process;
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
        process.write("options(prompt = paste0('#PRO', 'MPT#'))\n");
        waitFor([this] { return seen.contains("#PROMPT#"); });
    }
    ~PlainR()
    {
        // Nothing R writes while it ends may reach the buffer: the
        // process, destroyed while R still wrote, once filled `seen` after
        // it was gone, and aborted with std::bad_alloc. Every run waited
        // for R's prompt, so R is idle and q() ends it.
        QObject::disconnect(&process, nullptr, nullptr, nullptr);
        process.write("q()\n");
        if (!process.waitForFinished(30000))
            process.kill();
        process.waitForFinished();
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
