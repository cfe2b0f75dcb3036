#pragma once

#include <QHash>
#include <QPointer>
#include <QSet>
#include <QTimer>
#include <QUuid>
#include <QWidget>

#include <optional>

class QLabel;
class QScrollArea;
class QVBoxLayout;

namespace vesk {

class AgentThread;
class ApprovalCard;
class ApprovalEdits;
class Composer;
class EntryView;
class ThreadIntro;
class Workspace;

// One conversation: the transcript (the intro while it is empty, a row per
// shown entry, the activity line while the agent starts or works) above the
// composer. Rows are kept by entry id and updated in place. The transcript
// follows its bottom while it stands there; once the user scrolls up it
// stays where they put it until they scroll back down.
class ThreadView : public QWidget {
    Q_OBJECT
public:
    // The longest a streamed reply's row lags behind its text.
    static constexpr int replyFlushMs = 16;

    ThreadView(Workspace &workspace, AgentThread &thread, ApprovalEdits *edits, QWidget *parent = nullptr);

    AgentThread *thread() const;
    QScrollArea *transcript() const { return m_scroll; }
    ThreadIntro *intro() const { return m_intro; }
    QWidget *activityLine() const { return m_activity; }
    QLabel *activityText() const { return m_activityText; }
    Composer *composer() const { return m_composer; }
    // The row of the entry; none for an entry without one.
    EntryView *row(const QUuid &entry) const { return m_rows.value(entry); }
    // Rows in transcript order.
    QList<EntryView *> rows() const;
    bool followsBottom() const { return m_followBottom; }

    // The card the approval shortcut acts on: the oldest pending one.
    ApprovalCard *oldestPendingCard() const;
    bool hasPendingApproval() const { return m_hasPending; }
    // The approval shortcut: brings the oldest pending card into view, or,
    // when it is in view already (wholly, or its code and Run button with
    // the frame cut by the edge), approves it.
    void approveOldest();
    // Whether the widget is wholly inside the transcript's viewport (or, when
    // taller, fills it).
    bool isInView(const QWidget *widget) const;

signals:
    void pendingApprovalChanged();

private:
    void syncRow(const QUuid &id);
    void flushReplies();
    void refreshIntro();
    void refreshActivity();
    void refreshPending();
    void settleLayout();

    Workspace &m_workspace;
    QPointer<AgentThread> m_thread;
    ApprovalEdits *m_edits;
    QScrollArea *m_scroll;
    QWidget *m_content;
    QVBoxLayout *m_column;
    ThreadIntro *m_intro;
    QWidget *m_activity;
    QLabel *m_activityText;
    Composer *m_composer = nullptr;
    QHash<QUuid, EntryView *> m_rows;
    QSet<QUuid> m_pendingReplies;
    QTimer m_replyFlush;
    bool m_followBottom = true;
    bool m_hasPending = false;
};

} // namespace vesk
