/*
 * Keeps a window's agent conversations in one list and handles their creation, selection, closing,
 * deletion, waiting approvals and saving. Changes come in through conversationChanged, which
 * recounts the waiting cards and, while an archive is open, notes the conversation's id and starts
 * the save timer; the timer ends in flushConversations. List changes emit threadsChanged, which
 * the constructor ties to the same recount. The selection is held as an id, the inline assist's
 * conversation as a guarded pointer. Dialogs are opened without blocking, so their work happens in
 * the button's click handler.
 */
#include "Agents/AgentHub.h"

#include "Support/AssignProperty.h"
#include "Agents/AgentAlerts.h"
#include "Agents/AgentThread.h"
#include "Agents/ClaudeCodeProcess.h"
#include "Documents/AutosaveStore.h"
#include "Panes/DocumentStore.h"
#include "PathText.h"
#include "Preferences/Preferences.h"

#include <QApplication>
#include <QDir>
#include <QMessageBox>
#include <QPushButton>

namespace vesk {

AgentHub::AgentHub(AgentContext context, QObject *parent)
    : QObject(parent), m_context(std::make_shared<const AgentContext>(std::move(context))),
      m_profiles(AgentProfile::builtIn())
{
    // Installs the fallbacks before anything can use the host: attentionNeeded and reveal call its
    // functions without testing them.
    setHost({});
    m_saveTimer.setSingleShot(true);
    m_saveTimer.setTimerType(Qt::PreciseTimer);
    // The delay counts from the first unsaved change: changes at 0, 1000 and 1400 ms are written
    // together at 1500 ms.
    m_saveTimer.setInterval(saveDelayMs);
    connect(&m_saveTimer, &QTimer::timeout, this, &AgentHub::flushConversations);
    connect(this, &AgentHub::threadsChanged, this, &AgentHub::countWaitingCards);
}

AgentHub::~AgentHub() = default;

// Replaces the whole host, so a function left empty goes back to its fallback and doesn't keep an
// earlier value. plotFile and currentPlot get no fallback; callers must test them before calling.
void AgentHub::setHost(Host host)
{
    if (!host.isApplicationActive)
        host.isApplicationActive = [] { return QGuiApplication::applicationState() == Qt::ApplicationActive; };
    if (!host.requestAttention) {
        host.requestAttention = [this] {
            // A duration of 0 keeps the alert up until the window becomes active.
            if (QWidget *window = m_context->window())
                QApplication::alert(window, 0);
        };
    }
    if (!host.showsAssistant)
        host.showsAssistant = [] { return false; };
    if (!host.showAssistant)
        host.showAssistant = [] {};
    m_host = std::move(host);
}

QDateTime AgentHub::now() const
{
    return m_clock ? m_clock() : QDateTime::currentDateTimeUtc();
}

void AgentHub::setSelectedThreadID(const std::optional<QUuid> &id)
{
    assignProperty(this, m_selectedThreadID, id, &AgentHub::selectedThreadIDChanged);
}

// The id is looked up at each call, so one whose conversation has left the list gives nullptr, not
// a stale pointer.
AgentThread *AgentHub::selectedThread() const
{
    if (!m_selectedThreadID)
        return nullptr;
    for (AgentThread *thread : m_threads) {
        if (thread->id() == *m_selectedThreadID)
            return thread;
    }
    return nullptr;
}

QList<AgentThread *> AgentHub::busyThreads() const
{
    QList<AgentThread *> busy;
    for (AgentThread *thread : m_threads) {
        if (thread->isBusy())
            busy << thread;
    }
    return busy;
}

void AgentHub::setProfiles(const QList<AgentProfile> &profiles)
{
    assignProperty(this, m_profiles, profiles, &AgentHub::profilesChanged);
}

std::optional<double> AgentHub::fiveHourUsage() const
{
    // The reset moment itself counts as expired: with a reset at 12:00:00 the figure is given at
    // 11:59:59 and withheld at 12:00:00. Without a reset time it is given as stored. No signal
    // marks the moment, so a view has to ask again.
    if (m_usageResets && *m_usageResets <= now())
        return std::nullopt;
    return m_usage;
}

void AgentHub::setUsage(const std::optional<double> &fiveHour, const std::optional<QDateTime> &resets)
{
    assignProperty(this, m_usage, fiveHour, &AgentHub::usageChanged);
    assignProperty(this, m_usageResets, resets, &AgentHub::usageResetsChanged);
}

void AgentHub::setAttention(bool attention)
{
    assignProperty(this, m_attention, attention, &AgentHub::attentionChanged);
}

AgentThread *AgentHub::addThread(const AgentProfile &profile)
{
    auto *thread = new AgentThread(profile, this, m_context->preferences.agentAutoRun(), this);
    m_threads << thread;
    emit threadsChanged();
    return thread;
}

AgentThread *AgentHub::newThread(const AgentProfile &profile)
{
    AgentThread *thread = addThread(profile);
    // The list has already announced the new conversation here, so a threadsChanged handler still
    // sees the previous selection.
    setSelectedThreadID(thread->id());
    return thread;
}

bool AgentHub::waitsForApproval(const AgentThread &thread)
{
    return thread.waitingCards() > 0;
}

void AgentHub::countWaitingCards()
{
    qsizetype count = 0;
    for (const AgentThread *thread : std::as_const(m_threads))
        count += thread->waitingCards();
    // Stopping here also keeps the attention flag as it is when the count was 0 before; only a
    // drop to 0 clears it. Going from 2 to 1 emits the signal and leaves the flag, going from 1 to
    // 0 emits it and clears the flag.
    if (count == m_waitingCards)
        return;
    m_waitingCards = count;
    emit waitingCardsChanged();
    if (count == 0)
        setAttention(false);
}

QList<AgentThread *> AgentHub::waitingThreads() const
{
    QList<AgentThread *> waiting;
    for (AgentThread *thread : m_threads) {
        if (waitsForApproval(*thread))
            waiting << thread;
    }
    return waiting;
}

// Drops the hub's references to a conversation that is going away. It reads the thread's id, so
// the object must still exist; callers use deleteLater, which keeps it alive until control is back
// in the event loop.
void AgentHub::forget(AgentThread *thread)
{
    if (m_selectedThreadID == thread->id())
        setSelectedThreadID(std::nullopt);
    if (inlineAssistThread() == thread)
        endInlineAssist();
}

void AgentHub::close(AgentThread *thread)
{
    if (!thread)
        return;
    // Comes before record() below, so the copy is made from the conversation as shutDown leaves
    // it. A thread that isn't in the list is shut down and forgotten too, but neither replaced nor
    // deleted.
    thread->shutDown();
    const qsizetype index = m_threads.indexOf(thread);
    if (index >= 0) {
        if (!thread->hasMessages()) {
            m_threads.removeAt(index);
            emit threadsChanged();
        } else {
            // The true is the argument beginSession passes as false for conversations whose plot
            // pages belong to an R session that is gone.
            auto *copy = new AgentThread(thread->record(), thread->profile(), this, true, this);
            m_threads[index] = copy;
            emit threadsChanged();
            // The copy is a new object, so it is reported like any change: its cards are counted
            // and its id is marked for the next write.
            conversationChanged(copy);
        }
        // A view may still be in a call of it.
        thread->deleteLater();
    }
    forget(thread);
}

void AgentHub::remove(const QList<AgentThread *> &threads)
{
    for (AgentThread *thread : threads) {
        thread->shutDown();
        const QUuid id = thread->id();
        const qsizetype before = m_threads.size();
        // Matches by id, not by pointer, so another object with the same id leaves the list as
        // well. An id still in m_unsaved is passed over later, since flushConversations writes
        // listed conversations only.
        m_threads.removeIf([&id](AgentThread *t) { return t->id() == id; });
        if (m_threads.size() != before)
            emit threadsChanged();
        forget(thread);
        if (m_archive)
            m_archive->remove(id);
        if (thread->parent() == this)
            thread->deleteLater();
    }
}

bool AgentHub::mayConfirm()
{
    // A hub without a window has no dialog to collide with and may go on.
    if (m_context->window() && m_context->hasSheet()) {
        if (const auto &beep = m_context->documents.platform().beep)
            beep();
        else
            QApplication::beep();
        return false;
    }
    return true;
}

void AgentHub::confirmDelete(AgentThread *thread)
{
    if (!thread || !mayConfirm())
        return;
    const AgentAlerts::Confirmation alert = AgentAlerts::confirmation(
        QStringLiteral("Delete \u201C") + thread->title() + QStringLiteral("\u201D?"),
        QStringLiteral("The conversation with ") + thread->profile().name
            + QStringLiteral(" is removed from Vesk. You can\u2019t undo this."),
        QStringLiteral("Delete"), m_context->window());
    // The dialog stays open while the program runs on, and the conversation can be closed and
    // deleted in that time. The guarded pointer then reads as null and the click does nothing.
    const QPointer<AgentThread> target(thread);
    connect(alert.action, &QPushButton::clicked, this, [this, target] {
        if (target)
            remove({target.data()});
    });
    alert.box->open();
}

void AgentHub::confirmDeleteAll()
{
    if (!mayConfirm())
        return;
    const std::optional<QUrl> project = m_context->projectURL();
    const QString message = project
        ? QStringLiteral("Delete all conversations in ") + DocumentStore::quoted(PathText::lastComponent(project->toLocalFile()))
            + QStringLiteral("?")
        : QStringLiteral("Delete all conversations without a project?");
    const QString informative = (busyThreads().isEmpty() ? QString() : QStringLiteral("Agents that are working stop. "))
        + QStringLiteral("The conversations are removed from Vesk. You can\u2019t undo this.");
    const AgentAlerts::Confirmation alert =
        AgentAlerts::confirmation(message, informative, QStringLiteral("Delete All"), m_context->window());
    // The list as it is when the answer comes.
    connect(alert.action, &QPushButton::clicked, this, [this] {
        remove(m_threads);
        // Also the saved conversations the list no longer shows.
        if (m_archive)
            m_archive->removeAll();
    });
    alert.box->open();
}

void AgentHub::confirmAutoRun(AgentThread *thread)
{
    if (!thread || thread->autoRun() || !mayConfirm())
        return;
    const QString name = thread->profile().name;
    const AgentAlerts::Confirmation alert = AgentAlerts::autoRunAlert(
        QStringLiteral("Let ") + name + QStringLiteral(" run code without asking?"),
        QStringLiteral("For the rest of this conversation, ") + name
            + QStringLiteral(" runs R code in your session without showing it to you first. Turn off Auto-run at the "
                             "top of the assistant to review code again."),
        m_context->window());
    const QPointer<AgentThread> target(thread);
    connect(alert.action, &QPushButton::clicked, this, [target] {
        if (target)
            target->setAutoRun(true);
    });
    alert.box->open();
}

void AgentHub::attentionNeeded(AgentThread *thread)
{
    // Stays quiet only when all of this holds: the assistant is shown, this conversation is the
    // selected one and the application is active. If the user has switched to another application,
    // the alert comes even for the selected conversation. A null thread raises it too.
    if (thread && m_host.showsAssistant() && m_selectedThreadID == thread->id() && m_host.isApplicationActive())
        return;
    setAttention(true);
    m_host.requestAttention();
}

void AgentHub::reveal(AgentThread *thread)
{
    if (!thread)
        return;
    // Selected before the column is switched, so the assistant opens on this conversation and not
    // on the previous one.
    setSelectedThreadID(thread->id());
    if (!m_host.showsAssistant())
        m_host.showAssistant();
    setAttention(false);
}

void AgentHub::conversationChanged(AgentThread *thread)
{
    // Needed besides the threadsChanged connection, because a card can appear or be answered
    // without any change to the list.
    countWaitingCards();
    emit conversationReported(thread);
    // Without an open folder nothing is noted for saving. beginSession reports the existing
    // conversations again once it has opened one, so they are picked up then.
    if (!thread || !m_archive)
        return;
    m_unsaved.insert(thread->id());
    if (!m_saveTimer.isActive())
        m_saveTimer.start();
}

AgentThread *AgentHub::inlineAssistThread() const
{
    return m_inlineAssistThread.data();
}

void AgentHub::setInlineAssistThread(AgentThread *thread)
{
    if (m_inlineAssistThread.data() == thread)
        return;
    // Cuts the link to the previous conversation first; otherwise its later deletion would clear
    // the newer one set here.
    disconnect(m_inlineAssistGone);
    m_inlineAssistThread = thread;
    // A deleted conversation reads as none, and observers hear of it.
    if (thread) {
        m_inlineAssistGone = connect(thread, &QObject::destroyed, this, [this] {
            m_inlineAssistThread.clear();
            emit inlineAssistThreadChanged();
        });
    }
    emit inlineAssistThreadChanged();
}

void AgentHub::endInlineAssist()
{
    setInlineAssistThread(nullptr);
}

QString AgentHub::workingDirectory()
{
    // Worked out at the first call and kept for the life of the process, so the folder isn't made
    // again if it disappears later.
    static const QString path = [] {
        const QString folder = AutosaveStore::base() + QStringLiteral("/Agents");
        QDir().mkpath(folder); // a failure shows when the CLI starts
        return folder;
    }();
    return path;
}

void AgentHub::adopt(ClaudeCodeProcess *process)
{
    // AgentLaunch creates the process as its own child and would delete it along with itself; the
    // new parent lets it outlive the launch.
    process->setParent(this);
}

} // namespace vesk
