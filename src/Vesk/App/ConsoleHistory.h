#pragma once

#include "App/HistoryEntry.h"
#include "FailureNotice.h"
#include "Result.h"
#include "Editor/HistoryDirection.h"

#include <QDateTime>
#include <QList>
#include <QObject>
#include <QString>
#include <QThreadPool>
#include <QTimer>

#include <functional>
#include <optional>

namespace vesk {

// The code a window's user ran, per project: loaded when the window takes
// its project, saved a second after each change (on a thread of its own)
// and when the window goes, and stepped through by the console input's
// arrow keys. Main thread only.
class ConsoleHistory : public QObject {
    Q_OBJECT
public:
    using Clock = std::function<QDateTime()>;

    static constexpr qsizetype historyLimit = 2000;
    static constexpr int historySaveDelayMs = 1000;

    // `folder` holds the history files; `clock` dates the entries.
    ConsoleHistory(QString folder, Clock clock, QObject *parent = nullptr);

    const QList<HistoryEntry> &history() const { return m_history; }
    // Whether a history has been loaded (for a project or for none).
    bool isHistoryLoaded() const { return m_historyProjectPath.has_value(); }

    // Code the user ran, trimmed: kept unless it repeats the last entry,
    // the oldest entries going past the limit; saved a second later.
    // `title` is shown in place of the code (the entry's title).
    void record(const QString &code, const std::optional<QString> &origin,
                const std::optional<QString> &title = std::nullopt);
    // An entry as it is, without the limit or a save: what the debugger's
    // commands leave.
    void appendHistory(const QString &code, const std::optional<QString> &origin);
    // The text the console input shows after an arrow key; none leaves it.
    // `input` is what the input holds now: it comes back after the newest
    // entry.
    std::optional<QString> step(HistoryDirection direction, const QString &input);
    // The input was sent: the next step starts from the newest entry.
    void resetCursor() { m_historyCursor.reset(); }
    // Makes the history the project's at `path` (none: no project), saving
    // the previous one first.
    void loadHistory(const std::optional<QString> &path);
    // Saves now, once the saves under way have landed.
    void saveHistory();

signals:
    void historyChanged();
    // Saving failed: once for each cause in a row of failures, with the
    // message to show.
    void saveFailed(const QString &message);

private:
    void scheduleHistorySave();
    // The debounced save: written off the main thread, whose flush to disk
    // held the window a tenth of a second on a busy disk.
    void saveInBackground();
    void reportSave(const Result<void> &saved);

    QString m_folder;
    Clock m_clock;
    QList<HistoryEntry> m_history;
    // Never loaded; loaded for no project (inner none); or for a path.
    std::optional<std::optional<QString>> m_historyProjectPath;
    QTimer m_historySaveTimer;
    FailureNotice m_saveNotice;
    std::optional<qsizetype> m_historyCursor;
    QString m_historyDraft;
    // One thread: the saves land in the order they were made.
    QThreadPool m_writer;
};

} // namespace vesk
