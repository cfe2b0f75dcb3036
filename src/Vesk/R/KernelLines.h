#pragma once

#include "R/RArgument.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>
#include <utility>

namespace vesk {

// The lines the session writes to R's standard input for the kernel: each
// fits R's input buffer, and what would not travels in a private file
// that the kernel reads and removes.
namespace KernelLines {

// Code up to this many bytes goes inline, when quoting keeps its line
// short enough.
inline constexpr int inlineCodeLimit = 2000;
// R cuts input lines of 4095 bytes or more.
inline constexpr int lineLimit = 4000;

qsizetype utf8Length(const QString &text);

// Runs the user's code, with its file and first line for R's source
// references. Code of no file numbers each top-level expression's lines
// from its own first, as R's prompt does, unless `linesOfTheCode`: an
// agent reads the places of a traceback in the code it sent.
QString exec(const QString &id, const QString &code, const std::optional<QString> &file, qint64 line,
             bool linesOfTheCode = false);
// Calls ".vesk$" + name with the request identifier first.
QString request(const QString &id, const QString &name, const QList<RArgument> &positional,
                const QList<std::pair<QString, RArgument>> &named);
// Asks after the background work behind `ticket`.
QString resume(const QString &id, const QString &ticket);
// Ends the background work behind `tickets`.
QString stopJobs(const QString &id, const QStringList &tickets);

} // namespace KernelLines
} // namespace vesk
