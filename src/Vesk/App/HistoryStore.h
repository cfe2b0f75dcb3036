#pragma once

#include "App/HistoryEntry.h"
#include "Result.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>

#include <optional>

namespace vesk {

// The console history on disk: one JSON file a project, named by the
// project's session key, in the "History" folder of the application's data
// folder. A file holds a compact array of {"code", "date", "origin"}
// records, oldest first; "date" counts seconds since 2001-01-01 00:00:00
// UTC, fractional. Identities are not stored.
namespace HistoryStore {

inline constexpr qsizetype fileLimit = 1000;

// <application data>/History, computed once.
QString folder();
// The file of a project (none: the file used without a project) in `folder`.
QString filePath(const std::optional<QString> &projectPath, const QString &folder);

// The newest 1000 entries as the file's bytes.
QByteArray encode(const QList<HistoryEntry> &entries);
// Every entry with a fresh identity; anything unreadable gives nothing.
QList<HistoryEntry> decode(const QByteArray &data);

// A missing, unreadable or malformed file gives an empty history.
QList<HistoryEntry> load(const std::optional<QString> &projectPath, const QString &folder = HistoryStore::folder());
// Replaces the file atomically (0600), creating the folder (0700); a
// failure leaves the file as it was and gives the cause in words.
Result<void> save(const QList<HistoryEntry> &entries, const std::optional<QString> &projectPath,
          const QString &folder = HistoryStore::folder());

} // namespace HistoryStore

} // namespace vesk
