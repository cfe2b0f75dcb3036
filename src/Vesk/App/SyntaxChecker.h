#pragma once

#include "R/RouteEvents.h"

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QUuid>

#include <memory>

class QTimer;

namespace vesk {

class DocumentStore;
class EditorDocument;
class Preferences;
class RSession;

// Marks syntax errors in a window's open scripts while the user types: after
// a pause it asks the running R to parse the script ("parseCheck") and
// stores R's answer as the script's diagnostics. A check runs only while R
// is idle with nothing queued, so it never delays the user's code; a script
// that found R busy waits until R is available again. A reply counts only
// for the exact text it was computed from. Main thread only.
class SyntaxChecker : public QObject {
    Q_OBJECT
public:
    static constexpr int editDelayMs = 700;
    static constexpr int appearDelayMs = 150;

    // R's start and each run's end reach the checker through `route`.
    SyntaxChecker(RSession &session, DocumentStore &documents, Preferences &preferences, const RouteEvents &route,
                  QObject *parent = nullptr);
    ~SyntaxChecker() override;

    // The "showSyntaxErrors" setting, read each time: on unless it holds
    // false.
    bool isEnabled() const;

    // A check of the script after `delayMs`, replacing one still pending.
    // Plain text, or the feature turned off, clears its marks instead.
    void schedule(const std::shared_ptr<EditorDocument> &document, int delayMs);
    // The script's editor appeared: checked soon unless its marks are for
    // its current text.
    void editorAppeared(const std::shared_ptr<EditorDocument> &document);
    // R is ready or finished an execution: the scripts that found it busy,
    // and the selected one when its marks are stale.
    void sessionBecameAvailable();
    // The setting was switched.
    void settingChanged();

    // For tests: whether a check of the script is pending or waiting.
    bool isPending(const QUuid &id) const { return m_tasks.contains(id); }
    bool isWaiting(const QUuid &id) const { return m_waiting.contains(id); }

private:
    void check(const std::shared_ptr<EditorDocument> &document);
    void cancel(const QUuid &id);

    RSession &m_session;
    DocumentStore &m_documents;
    Preferences &m_preferences;
    // At most one pending check per script; the timers are owned here.
    QHash<QUuid, QTimer *> m_tasks;
    QSet<QUuid> m_waiting;
};

} // namespace vesk
