#include "Views/Assistant/ThreadView.h"

#include "Agents/AgentThread.h"
#include "App/Workspace.h"
#include "Views/Assistant/ApprovalCard.h"
#include "Views/Assistant/ApprovalCodeField.h"
#include "Views/Assistant/Composer.h"
#include "Views/Assistant/EntryView.h"
#include "Views/Assistant/PaneInk.h"
#include "Views/Assistant/ThreadIntro.h"
#include "Support/SystemColors.h"
#include "Support/SystemFonts.h"
#include "Views/Controls/BusySpinner.h"

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include <utility>

namespace vesk {

ThreadView::ThreadView(Workspace &workspace, AgentThread &thread, ApprovalEdits *edits, QWidget *parent)
    : QWidget(parent), m_workspace(workspace), m_thread(&thread), m_edits(edits)
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    m_scroll = new QScrollArea(this);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setWidgetResizable(true);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_scroll->viewport()->setAutoFillBackground(false);
    m_content = new QWidget;
    m_content->setAutoFillBackground(false);
    m_column = new QVBoxLayout(m_content);
    m_column->setContentsMargins(14, 14, 14, 14);
    m_column->setSpacing(12);
    m_intro = new ThreadIntro(thread, m_content);
    m_column->addWidget(m_intro);

    m_activity = new QWidget(m_content);
    auto *activityRow = new QHBoxLayout(m_activity);
    activityRow->setContentsMargins(0, 2, 0, 0);
    activityRow->setSpacing(8);
    activityRow->addWidget(new BusySpinner(12, m_activity), 0, Qt::AlignVCenter);
    m_activityText = new QLabel(m_activity);
    m_activityText->setTextFormat(Qt::PlainText);
    // A long status (a retry's) wraps within the pane rather than holding
    // the transcript wider than it.
    m_activityText->setWordWrap(true);
    m_activityText->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    m_activityText->setFont(SystemFonts::system(12));
    PaneInk::follow(m_activityText, &SystemColors::secondaryLabel);
    activityRow->addWidget(m_activityText, 1, Qt::AlignVCenter);
    m_column->addWidget(m_activity);
    m_column->addStretch(1);

    for (const AgentEntry &entry : thread.entries())
        syncRow(entry.id);
    m_scroll->setWidget(m_content);
    column->addWidget(m_scroll, 1);

    m_composer = new Composer(workspace, thread, this);
    column->addWidget(m_composer);

    QScrollBar *bar = m_scroll->verticalScrollBar();
    connect(bar, &QScrollBar::valueChanged, this, [this, bar](int value) { m_followBottom = value >= bar->maximum(); });
    // After a change the layout has set the new range: a transcript that
    // stood at its bottom goes to the new bottom.
    connect(bar, &QScrollBar::rangeChanged, this, [this, bar](int, int maximum) {
        if (m_followBottom)
            bar->setValue(maximum);
    });

    connect(&thread, &AgentThread::entryAppended, this, &ThreadView::syncRow);
    connect(&thread, &AgentThread::entryInserted, this, [this](const QUuid &id, qsizetype) { syncRow(id); });
    // A streamed reply is replaced at every delta: its row takes the text
    // at most once a frame, so a flood of deltas lays the transcript out
    // once rather than once each.
    m_replyFlush.setSingleShot(true);
    m_replyFlush.setInterval(replyFlushMs);
    connect(&m_replyFlush, &QTimer::timeout, this, &ThreadView::flushReplies);
    connect(&thread, &AgentThread::entryReplaced, this, [this](const QUuid &id) {
        EntryView *row = m_rows.value(id);
        const AgentEntry *entry = nullptr;
        if (row && row->reply() && m_thread) {
            for (const AgentEntry &e : m_thread->entries()) {
                if (e.id == id) {
                    entry = &e;
                    break;
                }
            }
        }
        if (entry && entry->get<AgentEntry::Assistant>()) {
            m_pendingReplies.insert(id);
            if (!m_replyFlush.isActive())
                m_replyFlush.start();
            return;
        }
        syncRow(id);
    });
    connect(&thread, &AgentThread::activityChanged, this, &ThreadView::refreshActivity);
    connect(&thread, &AgentThread::stateChanged, this, &ThreadView::refreshActivity);
    refreshIntro();
    refreshActivity();
    refreshPending();
}

AgentThread *ThreadView::thread() const { return m_thread; }

QList<EntryView *> ThreadView::rows() const
{
    QList<EntryView *> list;
    if (!m_thread)
        return list;
    for (const AgentEntry &entry : m_thread->entries()) {
        if (EntryView *view = m_rows.value(entry.id))
            list.append(view);
    }
    return list;
}

void ThreadView::syncRow(const QUuid &id)
{
    if (!m_thread)
        return;
    const QList<AgentEntry> &entries = m_thread->entries();
    // Where the row goes: after the intro and the rows of the entries
    // before it.
    int position = 1;
    const AgentEntry *entry = nullptr;
    for (const AgentEntry &e : entries) {
        if (e.id == id) {
            entry = &e;
            break;
        }
        if (m_rows.contains(e.id))
            ++position;
    }
    EntryView *view = m_rows.value(id);
    if (!entry || !EntryView::isShown(entry->kind)) {
        // A thinking entry has no row, so it leaves no gap either.
        if (view) {
            m_rows.remove(id);
            m_column->removeWidget(view);
            view->hide();
            view->deleteLater();
        }
    } else if (view) {
        view->setEntry(*entry);
    } else {
        view = new EntryView(m_workspace, *m_thread, *entry, m_edits, m_content);
        m_rows.insert(id, view);
        m_column->insertWidget(position, view);
    }
    refreshIntro();
    refreshPending();
}

void ThreadView::flushReplies()
{
    const QSet<QUuid> pending = std::exchange(m_pendingReplies, {});
    for (const QUuid &id : pending)
        syncRow(id);
}

void ThreadView::refreshIntro()
{
    m_intro->setVisible(m_thread && m_thread->entries().isEmpty());
}

void ThreadView::refreshActivity()
{
    if (!m_thread)
        return;
    const auto &state = m_thread->state().value;
    const bool running = std::holds_alternative<AgentThreadState::Starting>(state)
        || std::holds_alternative<AgentThreadState::Working>(state);
    // While a card waits it carries the request, unless a message sent since
    // stands below it: the line under that message says it waits.
    const bool heldByCard =
        std::holds_alternative<AgentThreadState::WaitingForApproval>(state) && m_thread->waitingMessages() > 0;
    const std::optional<QString> &activity = m_thread->activity();
    m_activityText->setText(activity.value_or(QString()));
    m_activity->setVisible((running || heldByCard) && activity.has_value());
}

ApprovalCard *ThreadView::oldestPendingCard() const
{
    if (!m_thread)
        return nullptr;
    for (const AgentEntry &entry : m_thread->entries()) {
        const auto *card = entry.get<AgentEntry::Approval>();
        if (card && card->approval.decision == AgentApproval::Decision::Pending) {
            EntryView *view = m_rows.value(entry.id);
            return view ? view->approvalCard() : nullptr;
        }
    }
    return nullptr;
}

void ThreadView::refreshPending()
{
    const bool pending = oldestPendingCard() != nullptr;
    if (pending != m_hasPending) {
        m_hasPending = pending;
        emit pendingApprovalChanged();
    }
}

bool ThreadView::isInView(const QWidget *widget) const
{
    if (!widget || !widget->isVisible())
        return false;
    const QWidget *viewport = m_scroll->viewport();
    const QRect area = viewport->rect();
    const QRect box(widget->mapTo(viewport, QPoint(0, 0)), widget->size());
    const QRect shown = box.intersected(area);
    if (shown == box)
        return true;
    // A card taller than the transcript is in view once it fills it.
    return box.height() > area.height() && shown.height() == area.height();
}

void ThreadView::settleLayout()
{
    // A row added a moment ago is shown and placed on the next turn of the
    // event loop; until then it reads as off screen. Do both now, as that
    // turn would, so the rows and the scroll position are where they are
    // about to be drawn.
    flushReplies();
    if (!isVisible())
        return;
    for (EntryView *row : std::as_const(m_rows)) {
        if (row->isHidden() && !row->testAttribute(Qt::WA_WState_ExplicitShowHide))
            row->show();
    }
    m_column->activate();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
}

void ThreadView::approveOldest()
{
    if (!oldestPendingCard())
        return;
    settleLayout();
    ApprovalCard *card = oldestPendingCard();
    if (!card)
        return;
    // No code is approved that the user has not had on screen: the card,
    // or its code and the button that runs it with the frame cut by the
    // transcript's edge.
    if (!isInView(card) && !(isInView(card->editor()) && isInView(card->runButton()))) {
        m_scroll->ensureWidgetVisible(card, 0, 0);
        return;
    }
    card->approve();
}

} // namespace vesk
