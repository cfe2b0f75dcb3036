/*
 * Hosts the code editor of one document and the bars that float over it, and keeps them in step
 * with the document, the preferences, the debugger, the proposal review and the inline assist
 * thread. Text flows both ways: edits are reported to the document, and text changed elsewhere is
 * pushed into the editor. Each floating bar has a refresh method that creates or retires it as the
 * shared state asks, and retire() moves the focus back to the editor first. There is no layout;
 * placeBars() sets all positions by hand and has to run whenever a bar, a size hint or the
 * widget's size changes.
 */
#include "Views/Documents/ScriptEditor.h"

#include "App/EditorPreferences.h"
#include "Keys/KeyBindings.h"
#include "Preferences/Preferences.h"
#include "Agents/AgentHub.h"
#include "Agents/AgentThread.h"
#include "App/Workspace.h"
#include "App/ProposalReview.h"
#include "Editor/CodeEditorController.h"
#include "Editor/EditorFindTarget.h"
#include "Editor/CodeEditorView.h"
#include "Editor/EditorSession.h"
#include "Panes/DocumentStore.h"
#include "Panes/EditorDocument.h"
#include "Views/Documents/InlineAssistProgress.h"
#include "Views/Documents/ProposalBar.h"
#include "Views/FindBar/FindBar.h"

#include <QPropertyAnimation>
#include <QShortcut>

#include <algorithm>
#include <variant>

namespace vesk {

namespace {

constexpr int topPadding = 10;
constexpr int bottomPadding = 12;

// The shortcut starts disabled. refreshProposal() enables it only while this document's proposal
// waits, so at other times its keys do not act on the review.
QShortcut *hostShortcut(KeyCommand command, QWidget *host)
{
    auto *shortcut = new QShortcut(host);
    shortcut->setKeys(KeyBindings::sequences(command, KeyBinding::Scope::editorHost));
    shortcut->setContext(KeyBindings::context(KeyBinding::Scope::editorHost));
    shortcut->setEnabled(false);
    return shortcut;
}

// The animation is a child of the bar and ends with it if the bar is deleted midway. The easing
// runs a little past the end point and settles back.
void slideIn(QWidget *bar, QPoint to, QPoint from)
{
    auto *animation = new QPropertyAnimation(bar, "pos", bar);
    animation->setDuration(200);
    animation->setEasingCurve(QEasingCurve::OutBack);
    animation->setStartValue(from);
    animation->setEndValue(to);
    animation->start(QAbstractAnimation::DeleteWhenStopped);
}

} // namespace

ScriptEditor::ScriptEditor(Workspace &workspace, std::shared_ptr<EditorDocument> document, QWidget *parent)
    : QWidget(parent), m_workspace(workspace), m_document(std::move(document))
{
    Preferences &preferences = m_workspace.preferences();
    // Read before the first refreshDiagnostics() below, which depends on it, and kept so that
    // settingChanged() can tell a real change from a repeated signal.
    m_showSyntaxErrors = preferences.showSyntaxErrors();
    m_editor = new CodeEditorView(&m_document->controller(), EditorPreferences::scriptEditor(preferences),
                                  EditorMode::document, m_document->language(), this);
    EditorPreferences::follow(*m_editor, preferences);
    // The first text is set before textEdited is connected further down, so loading it does not
    // reach the document as an edit.
    m_editor->setText(m_document->text());
    m_editor->setBreakpoints(m_document->breakpoints());
    m_editor->setDebugLine(debugLine());
    refreshDiagnostics();

    const WorkspaceHooks &hooks = m_workspace.hooks();
    // The callbacks below hold weak references, so they neither keep a closed document alive nor
    // reach a workspace that is gone. They look both up at the time of the call and do nothing if
    // either has ended.
    QPointer<Workspace> ws(&m_workspace);
    const std::weak_ptr<EditorDocument> doc = m_document;
    // A hook is tested once, here. One that is missing leaves the editor without that handler, and
    // setting it later does not reach an editor already built.
    if (hooks.toggleBreakpoint)
        m_editor->setOnToggleBreakpoint([ws, doc](int line) {
            if (const auto script = doc.lock(); ws && script)
                ws->hooks().toggleBreakpoint(*ws, line, *script);
        });
    if (hooks.perform)
        m_editor->setOnCommand([ws, doc](EditorCommand command) {
            if (const auto script = doc.lock(); ws && script)
                ws->hooks().perform(*ws, command, *script);
        });
    // Without a workspace the reply is still given, as "no result", so that the asker is not left
    // waiting.
    m_editor->setCompletionProvider([ws](const QString &line, QObject *context, auto reply) {
        if (ws)
            ws->complete(line, context, std::move(reply));
        else
            reply(std::nullopt);
    });
    m_editor->setSignatureProvider([ws](const QString &name, QObject *context, auto reply) {
        if (ws)
            ws->signature(name, context, std::move(reply));
        else
            reply(std::nullopt);
    });
    if (hooks.hoverContent)
        m_editor->setHoverProvider([ws](const HoverRequest &request, QObject *context, auto reply) {
            if (ws)
                ws->hooks().hoverContent(*ws, request, context, std::move(reply));
        });
    if (hooks.jumpToDefinition)
        m_editor->setOnJumpToDefinition([ws](const HoverRequest &request) {
            if (ws)
                ws->hooks().jumpToDefinition(*ws, request);
        });

    m_findBar = new FindBar(this);
    m_findBar->setTarget(new EditorFindTarget(&m_document->controller(), this));
    // The find bar is shown and hidden from outside this class's methods, so eventFilter() watches
    // for it and lays the widgets out again.
    m_findBar->installEventFilter(this);

    connect(m_editor, &CodeEditorView::textEdited, this, &ScriptEditor::edited);
    EditorDocument *script = m_document.get();
    connect(script, &EditorDocument::textChanged, this, [this] {
        // An edit made here is in the editor already.
        if (!m_document->changedInEditor() && m_editor->text() != m_document->text())
            m_editor->setText(m_document->text());
    });
    connect(script, &EditorDocument::breakpointsChanged, this,
            [this] { m_editor->setBreakpoints(m_document->breakpoints()); });
    connect(script, &EditorDocument::diagnosticsChanged, this, &ScriptEditor::refreshDiagnostics);
    // The language can follow the file's name, and debugLine() compares the path and title, so
    // both are worked out again.
    for (auto signal : {&EditorDocument::urlChanged, &EditorDocument::suggestedNameChanged})
        connect(script, signal, this, [this] {
            m_editor->setLanguage(m_document->language());
            m_editor->setDebugLine(debugLine());
        });
    connect(&m_workspace.debugger(), &DebuggerState::debugChanged, this, [this] { m_editor->setDebugLine(debugLine()); });
    connect(&preferences, &Preferences::changed, this, &ScriptEditor::settingChanged);

    m_discard = hostShortcut(KeyCommand::discardProposal, this);
    m_accept = hostShortcut(KeyCommand::acceptProposal, this);
    connect(m_discard, &QShortcut::activated, &m_workspace.proposals(), &ProposalReview::rejectProposal);
    connect(m_accept, &QShortcut::activated, &m_workspace.proposals(), &ProposalReview::acceptProposal);
    connect(&m_workspace.proposals(), &ProposalReview::proposalChanged, this, &ScriptEditor::refreshProposal);
    connect(&m_workspace.proposals(), &ProposalReview::showInlineAssistChanged, this, &ScriptEditor::refreshInlineAssist);
    connect(&m_workspace.agents(), &AgentHub::inlineAssistThreadChanged, this, &ScriptEditor::followInlineAssistThread);
    // The review and the agents may hold a proposal or a conversation from before this editor was
    // made, and no signal will announce it, so the state is taken over once by hand. The shortcuts
    // and the find bar have to exist by then.
    refreshProposal();
    refreshInlineAssist();
    followInlineAssistThread();
    // Focus given to this widget goes to the text.
    setFocusProxy(m_editor);
}

ScriptEditor::~ScriptEditor() = default;

ProposalBar *ScriptEditor::proposalBar() const
{
    return m_proposalBar;
}

std::optional<int> ScriptEditor::debugLine() const
{
    const std::optional<DebugState> &debug = m_workspace.debugger().debug();
    if (!debug || !debug->file || !debug->line)
        return std::nullopt;
    // The file named by the debugger is compared with the full path first. The title below is the
    // second try, and the way a script without a URL is matched.
    if (m_document->url() && m_document->path() == *debug->file)
        return int(*debug->line);
    if (m_document->title() == *debug->file)
        return int(*debug->line);
    return std::nullopt;
}

void ScriptEditor::edited()
{
    // The document schedules what follows from an edit, and reads the text
    // from the editor when it needs it.
    m_document->editorTextChanged();
}

void ScriptEditor::settingChanged(const QString &key)
{
    if (key != QStringLiteral("showSyntaxErrors"))
        return;
    const bool show = m_workspace.preferences().showSyntaxErrors();
    // Ends here when the value is the same as before, so the diagnostics and the hook run only on
    // a real change.
    if (show == m_showSyntaxErrors)
        return;
    m_showSyntaxErrors = show;
    refreshDiagnostics();
    if (m_workspace.hooks().syntaxSettingChanged)
        m_workspace.hooks().syntaxSettingChanged(m_workspace);
}

void ScriptEditor::refreshDiagnostics()
{
    // Switching the setting off replaces the marks with an empty set. The document keeps its own,
    // so switching it on again brings them back without a new check.
    m_editor->setDiagnostics(m_showSyntaxErrors ? m_document->diagnostics() : EditorDiagnostics{});
}

// Replaces the proposal bar instead of updating it, because a ProposalBar keeps the copy of the
// proposal it was made with. A proposal for another document counts as none here.
void ScriptEditor::refreshProposal()
{
    const std::optional<ScriptProposal> &proposal = m_workspace.proposals().proposal();
    const bool mine = proposal && proposal->documentID == m_document->id();
    if (m_proposalBar) {
        // The bar may be the one whose button ended the review.
        retire(m_proposalBar);
        m_proposalBar = nullptr;
    }
    m_discard->setEnabled(mine);
    m_accept->setEnabled(mine);
    // Runs before the early return, since both the arrival and the end of a proposal decide
    // whether the progress capsule may show.
    refreshProgress();
    if (!mine)
        return;
    m_proposalBar = new ProposalBar(m_workspace, *proposal, this);
    m_proposalBar->show();
    // The bar has to be placed before its position is read as the end of the slide. It starts at y
    // = height(), just below the lower edge.
    placeBars();
    const QPoint to = m_proposalBar->pos();
    slideIn(m_proposalBar, to, QPoint(to.x(), height()));
}

InlineAssistProgress *ScriptEditor::inlineAssistProgress() const
{
    return m_progress;
}

// Moves the state connection to the current thread. The old one is cut first, so that a replaced
// conversation no longer triggers updates, and the direct call covers a thread that is already
// busy or failed.
void ScriptEditor::followInlineAssistThread()
{
    disconnect(m_threadState);
    if (AgentThread *thread = m_workspace.agents().inlineAssistThread())
        m_threadState = connect(thread, &AgentThread::stateChanged, this, &ScriptEditor::refreshProgress);
    refreshProgress();
}

void ScriptEditor::refreshProgress()
{
    const std::optional<ScriptProposal> &proposal = m_workspace.proposals().proposal();
    const bool proposed = proposal && proposal->documentID == m_document->id();
    AgentThread *thread = m_workspace.agents().inlineAssistThread();
    // A failure stays on screen until it is closed: the conversation is
    // not in view, so the capsule is where the user learns of it.
    const bool failed = thread && std::holds_alternative<AgentThreadState::Failed>(thread->state().value);
    // A proposal for this document takes precedence over the capsule. Otherwise it shows while the
    // thread works or has failed, and a thread that is idle without a failure shows nothing.
    const bool show = !proposed && thread && (thread->isBusy() || failed);
    // A capsule stays bound to the thread it was made for, so a new thread needs a new one. For
    // the same thread the capsule is kept and refreshes itself.
    if (m_progress && (!show || m_progress->thread() != thread)) {
        // The capsule may be the one whose Stop ended it.
        retire(m_progress);
        m_progress = nullptr;
    }
    if (!show || m_progress)
        return;
    // The callback can run long after this method, so both objects are held by guarded pointers.
    // Each is tested right before its own use, as stop() may set off further changes before the
    // hub is told to end the assist.
    QPointer<AgentHub> hub(&m_workspace.agents());
    QPointer<AgentThread> guarded(thread);
    m_progress = new InlineAssistProgress(*thread, [hub, guarded] {
        if (guarded)
            guarded->stop();
        if (hub)
            hub->endInlineAssist();
    }, this);
    m_progress->show();
    placeBars();
}

void ScriptEditor::refreshInlineAssist()
{
    // Without a hook to make the bar, the request to show it is treated as off.
    const bool show = m_workspace.proposals().showInlineAssist() && m_workspace.hooks().makeInlineAssistBar;
    if (!show) {
        if (m_inlineBar) {
            retire(m_inlineBar);
            m_inlineBar = nullptr;
            // The progress capsule may have stood below the bar and moves up into its place.
            placeBars();
        }
        return;
    }
    // A bar that is already open is kept as it is, not built again and slid in a second time.
    if (m_inlineBar)
        return;
    m_inlineBar = m_workspace.hooks().makeInlineAssistBar(m_workspace, *m_document, this);
    // The hook may decline by returning null; nothing is shown then, and a later signal tries
    // again.
    if (!m_inlineBar)
        return;
    m_inlineBar->show();
    placeBars();
    const QPoint to = m_inlineBar->pos();
    // Starts wholly above the upper edge and comes down to its place.
    slideIn(m_inlineBar, to, QPoint(to.x(), -m_inlineBar->height()));
}

// Hides a bar at once but deletes it only when control is back in the event loop, because the call
// can come from a button inside that bar whose click is still being handled. Callers clear their
// own pointer afterwards, so placeBars() no longer touches the bar.
void ScriptEditor::retire(QWidget *bar)
{
    // Hidden with the focus, a bar would pass it on along the window's
    // chain, out of the editor.
    const QWidget *focus = window()->focusWidget();
    // isAncestorOf() does not count the widget itself, hence the separate comparison with bar.
    if (focus && (focus == bar || bar->isAncestorOf(focus)))
        m_editor->setFocus(Qt::OtherFocusReason);
    bar->hide();
    bar->deleteLater();
}

// Places the widgets from top to bottom: find bar, editor, then the floating bars, each raised
// above the editor. The inline bar comes before the progress capsule, whose top is derived from
// the inline bar's new geometry.
void ScriptEditor::placeBars()
{
    if (!m_findBar)
        return;
    // The find bar sits over the editor and takes its height from it.
    const int findHeight = m_findBar->isVisibleTo(this) ? std::min(m_findBar->sizeHint().height(), height()) : 0;
    // With the find bar hidden findHeight is 0, and the editor gets the whole area.
    m_findBar->setGeometry(0, 0, width(), findHeight);
    m_editor->setGeometry(rect().adjusted(0, findHeight, 0, 0));
    // Leaves 12 pixels on each side, so a width of 500 gives the bars at most 476; max() keeps a
    // very narrow editor from giving a negative width.
    const int room = std::max(0, width() - 24);
    if (m_inlineBar) {
        const QSize size = m_inlineBar->sizeHint().boundedTo(QSize(room, height()));
        m_inlineBar->setGeometry((width() - size.width()) / 2, findHeight + topPadding, size.width(),
                                 size.height());
        m_inlineBar->raise();
    }
    // bottom() of a rectangle is its last row inside, hence the + 1: an inline bar at y 10 with
    // height 40 ends at 49, and the capsule starts at 49 + 1 + 10 = 60.
    if (m_progress) {
        // Where the bar stood, below it while it is open again.
        const int top = m_inlineBar ? m_inlineBar->geometry().bottom() + 1 + topPadding : findHeight + topPadding;
        // The width is settled before the height, because a wrapped failure needs more lines the
        // narrower it is. A hint of 600 in an editor 500 wide gives min(600, 476, 560) = 476, and
        // the height is then asked for 476.
        const int shownWidth = std::min({m_progress->sizeHint().width(), room, InlineAssistProgress::widest});
        const int shownHeight = m_progress->hasHeightForWidth() ? m_progress->heightForWidth(shownWidth)
                                                                : m_progress->sizeHint().height();
        m_progress->setGeometry((width() - shownWidth) / 2, top, shownWidth, shownHeight);
        m_progress->raise();
    }
    if (m_proposalBar) {
        const QSize size = m_proposalBar->sizeHint().boundedTo(QSize(room, height()));
        // Measured from the lower edge: in an editor 600 high, a bar of height 50 gets y = 600 -
        // 12 - 50 = 538.
        m_proposalBar->setGeometry((width() - size.width()) / 2, height() - bottomPadding - size.height(), size.width(),
                                   size.height());
        m_proposalBar->raise();
    }
}

bool ScriptEditor::eventFilter(QObject *watched, QEvent *event)
{
    // The event is only observed and goes on to the find bar as usual.
    if (watched == m_findBar && (event->type() == QEvent::Show || event->type() == QEvent::Hide))
        placeBars();
    return QWidget::eventFilter(watched, event);
}

// Having no layout, this widget has to answer by itself when a child's size hint changes; Qt
// reports that to the parent as a LayoutRequest.
bool ScriptEditor::event(QEvent *event)
{
    // The find bar's height changes as it shows or hides its replace row.
    if (event->type() == QEvent::LayoutRequest && m_findBar)
        placeBars();
    return QWidget::event(event);
}

void ScriptEditor::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    placeBars();
}

void ScriptEditor::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Sets the flag and returns its former value in one step, so the hook runs on the first show
    // only and not each time the editor is hidden and shown again.
    if (std::exchange(m_appeared, true))
        return;
    if (m_workspace.hooks().editorAppeared)
        m_workspace.hooks().editorAppeared(m_workspace, *m_document);
}

} // namespace vesk
