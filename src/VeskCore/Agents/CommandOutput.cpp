#include "Agents/CommandOutput.h"

#include "PrivateFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QUuid>

#include <fcntl.h>
#include <unistd.h>

namespace vesk {

std::optional<QString> CommandOutput::run(const QString &executable, const QStringList &arguments,
                                          const std::optional<QProcessEnvironment> &environment,
                                          double timeoutSeconds)
{
    const Result<QString> created = PrivateFile::create(
        QStringLiteral("vesk-%1.out").arg(QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper()), {});
    if (!created)
        return std::nullopt;
    const QString path = *created;
    struct Cleanup {
        QByteArray path;
        ~Cleanup() { ::unlink(path.constData()); }
    } cleanup{QFile::encodeName(path)};

    QProcess process;
    process.setProgram(executable);
    process.setArguments(arguments);
    if (environment)
        process.setProcessEnvironment(*environment);
    process.setStandardInputFile(QProcess::nullDevice());
    process.setStandardErrorFile(QProcess::nullDevice());
    process.setStandardOutputFile(path);
    process.start(QIODevice::NotOpen);
    if (!process.waitForStarted(30000))
        return std::nullopt;

    const int timeoutMs = int(qBound(0.0, timeoutSeconds * 1000.0, 24.0 * 3600 * 1000));
    if (!process.waitForFinished(timeoutMs)) {
        process.terminate();
        if (!process.waitForFinished(1000))
            process.kill();
        // QProcess's destructor reaps the killed child.
        return std::nullopt;
    }
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        return std::nullopt;

    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    return QString::fromUtf8(file.readAll());
}

} // namespace vesk
