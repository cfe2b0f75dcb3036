/*
 * Holds the entries in memory and writes them out through HistoryStore, late and off the main
 * thread where it can. record() arms a one-shot timer; when it fires, a copy of the list goes to
 * the one-thread writer. saveHistory() writes at once on the calling thread, and loadHistory()
 * uses it before it changes project. step() moves a cursor that is unset while the user is not
 * browsing.
 */
#include "App/ConsoleHistory.h"

#include "App/HistoryStore.h"
#include "Background.h"

#include <algorithm>

namespace vesk {

ConsoleHistory::ConsoleHistory(QString folder, Clock clock, QObject *parent)
    : QObject(parent), m_folder(std::move(folder)), m_clock(std::move(clock))
{
    m_historySaveTimer.setSingleShot(true);
    m_historySaveTimer.setInterval(historySaveDelayMs);
    connect(&m_historySaveTimer, &QTimer::timeout, this, &ConsoleHistory::saveInBackground);
    m_writer.setMaxThreadCount(1);
}

void ConsoleHistory::record(const QString &code, const std::optional<QString> &origin,
                            const std::optional<QString> &title)
{
    // Only the newest entry is compared: running a, b, a keeps all three, and a, a keeps one.
    if (m_history.isEmpty() || m_history.last().code != code) {
        m_history.append(HistoryEntry::make(code, m_clock(), origin, title));
        emit historyChanged();
        if (m_history.size() > historyLimit) {
            m_history.remove(0, m_history.size() - historyLimit);
            emit historyChanged();
        }
        scheduleHistorySave();
    }
}

void ConsoleHistory::appendHistory(const QString &code, const std::optional<QString> &origin)
{
    m_history.append(HistoryEntry::make(code, m_clock(), origin));
    emit historyChanged();
}

std::optional<QString> ConsoleHistory::step(HistoryDirection direction, const QString &input)
{
    if (m_history.isEmpty())
        return std::nullopt;
    if (direction == HistoryDirection::previous) {
        // The first step back starts one past the end: with 3 entries the cursor goes to 3, then
        // 2, the newest. At the oldest it stays at 0.
        if (!m_historyCursor) {
            m_historyDraft = input;
            m_historyCursor = m_history.size();
        }
        m_historyCursor = std::max<qsizetype>(0, *m_historyCursor - 1);
        return m_history[*m_historyCursor].code;
    }
    if (!m_historyCursor)
        return std::nullopt;
    *m_historyCursor += 1;
    if (*m_historyCursor >= m_history.size()) {
        m_historyCursor.reset();
        return m_historyDraft;
    }
    return m_history[*m_historyCursor].code;
}

void ConsoleHistory::scheduleHistorySave()
{
    // start() restarts a running timer, so a burst of commands ends in one save.
    m_historySaveTimer.start();
}

void ConsoleHistory::saveHistory()
{
    m_historySaveTimer.stop();
    // An older copy still being written would otherwise land after this save and replace it.
    m_writer.waitForDone();
    if (m_historyProjectPath)
        reportSave(HistoryStore::save(m_history, *m_historyProjectPath, m_folder));
}

void ConsoleHistory::saveInBackground()
{
    if (!m_historyProjectPath)
        return;
    runInBackground<Result<void>>(
        &m_writer, this,
        [entries = m_history, path = *m_historyProjectPath, folder = m_folder] {
            return HistoryStore::save(entries, path, folder);
        },
        [this](const Result<void> &saved) { reportSave(saved); });
}

void ConsoleHistory::reportSave(const Result<void> &saved)
{
    if (m_saveNotice.shouldTell(saved))
        emit saveFailed(QStringLiteral("The console history couldn\u2019t be saved: ") + saved.error().message
                        + QLatin1Char('.'));
}

void ConsoleHistory::loadHistory(const std::optional<QString> &path)
{
    if (m_historyProjectPath && *m_historyProjectPath == path)
        return;
    // Must come before the path changes, or the old entries would be written under the new
    // project.
    if (m_historyProjectPath)
        saveHistory();
    m_historyProjectPath = path;
    m_history = HistoryStore::load(path, m_folder);
    m_historyCursor.reset();
    emit historyChanged();
}

} // namespace vesk
