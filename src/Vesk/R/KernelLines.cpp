#include "R/KernelLines.h"

#include "PrivateFile.h"
#include "R/RLiteral.h"

#include <QDir>
#include <QUuid>

namespace vesk::KernelLines {

namespace {

// A new private file in the temporary folder; the kernel removes it after
// reading. Failures are ignored: R then reports the missing file.
QString writePrivateFile(const QString &text)
{
    const QString name = QStringLiteral("vesk-%1.R").arg(QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper());
    const Result<QString> path = PrivateFile::create(name, text.toUtf8());
    return path ? *path : QDir(QDir::tempPath()).filePath(name);
}

} // namespace

qsizetype utf8Length(const QString &text)
{
    return text.toUtf8().size();
}

QString exec(const QString &id, const QString &code, const std::optional<QString> &file, qint64 line,
             bool linesOfTheCode)
{
    QList<std::pair<QString, RArgument>> named{{QStringLiteral("file"), RArgument::optional(file)},
                                               {QStringLiteral("line"), RArgument(line)}};
    if (linesOfTheCode)
        named.append({QStringLiteral("sent"), RArgument(true)});
    QString out;
    if (utf8Length(code) <= inlineCodeLimit)
        out = RLiteral::call(u".vesk$exec", {RArgument(id), RArgument(code)}, named);
    // Quoting can make a short code's line too long for R's input buffer.
    if (out.isEmpty() || utf8Length(out) > lineLimit)
        out = RLiteral::call(u".vesk$execFile", {RArgument(id), RArgument(writePrivateFile(code))}, named);
    return out;
}

QString request(const QString &id, const QString &name, const QList<RArgument> &positional,
                const QList<std::pair<QString, RArgument>> &named)
{
    QList<RArgument> arguments{RArgument(id)};
    arguments += positional;
    const QString out = RLiteral::call(QStringLiteral(".vesk$") + name, arguments, named);
    // Too long for one input line: the call travels in a file the kernel
    // reads, evaluates and removes.
    if (utf8Length(out) > lineLimit)
        return RLiteral::call(u".vesk$evalFile", {RArgument(writePrivateFile(out))});
    return out;
}

QString resume(const QString &id, const QString &ticket)
{
    return RLiteral::call(u".vesk$resume", {RArgument(id), RArgument(ticket)});
}

QString stopJobs(const QString &id, const QStringList &tickets)
{
    return RLiteral::call(u".vesk$stopJobs", {RArgument(id), RArgument(tickets)});
}

} // namespace vesk::KernelLines
