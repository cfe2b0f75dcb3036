/*
 * Runs the console's input area: a find bar, a line for queued code, the prompt, the editor and
 * the switch between R and Ask. The workspace's console session holds the text and the mode, and
 * the widgets mirror it. configureEditor() sets what depends on the mode alone, the language and
 * the hooks; refresh() redraws whatever depends on mode, R's status, the queue, font size or
 * palette. Signals from the console session and the R session lead to these two, and prompt(),
 * queuedText() and placeholder() work out what to show from their arguments alone.
 */
#include "Views/Console/ConsoleInput.h"

#include "App/ConsoleSession.h"
#include "App/Workspace.h"
#include "Editor/CodeEditorController.h"
#include "Editor/CodeEditorView.h"
#include "Editor/EditorFindTarget.h"
#include "Editor/EditorSession.h"
#include "Support/Symbols.h"
#include "Support/SystemColors.h"
#include "Support/SystemFonts.h"
#include "Support/WidgetInk.h"
#include "Views/FindBar/FindBar.h"

#include <QButtonGroup>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QToolButton>
#include <QVBoxLayout>

namespace vesk {

namespace {

// The constructor and setFontSize() both take the configuration from here, so a new font size
// cannot change the other settings.
EditorConfiguration inputConfiguration(qreal fontSize)
{
    // The editor settings of the preferences are the scripts'; the console
    // input keeps its own.
    return EditorConfiguration(fontSize, 2, false, false, false, true);
}

} // namespace

ConsoleInput::ConsoleInput(Workspace &workspace, qreal fontSize, QWidget *parent)
    : QWidget(parent), m_workspace(workspace), m_fontSize(fontSize)
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    m_findBar = new FindBar(this);
    // The find bar and the editor below share the workspace's console controller, so a search acts
    // on the text being typed.
    m_findBar->setTarget(new EditorFindTarget(&workspace.consoleController(), this));
    column->addWidget(m_findBar);
    // Code sent while R works (on a run, or on a data view's page or
    // profile) waits where the user can see it.
    m_queued = new QLabel(this);
    m_queued->setTextFormat(Qt::PlainText);
    m_queued->setFont(SystemFonts::system(11));
    m_queued->setContentsMargins(12, 6, 12, 0);
    m_queued->setObjectName(QStringLiteral("queued"));
    m_queued->hide();
    column->addWidget(m_queued);
    auto *row = new QHBoxLayout;
    column->addLayout(row);
    row->setContentsMargins(12, 8, 12, 8);
    row->setSpacing(8);
    row->setAlignment(Qt::AlignTop);

    m_prompt = new QLabel(this);
    m_prompt->setContentsMargins(0, 5, 0, 0);
    m_prompt->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    row->addWidget(m_prompt, 0, Qt::AlignTop);

    m_editor = new CodeEditorView(&workspace.consoleController(), inputConfiguration(fontSize), EditorMode::console,
                                  CodeLanguage::r, this);
    m_editor->setMinimumHeight(24);
    m_editor->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    // Takes over text the session already holds. This runs before textEdited is connected, so it
    // is not written back.
    m_editor->setText(workspace.consoleSession().input());
    row->addWidget(m_editor, 1, Qt::AlignTop);

    auto *modes = new QWidget(this);
    auto *modeRow = new QHBoxLayout(modes);
    modeRow->setContentsMargins(0, 2, 0, 0);
    modeRow->setSpacing(0);
    auto *group = new QButtonGroup(modes);
    group->setExclusive(true);
    m_r = new QToolButton(modes);
    m_r->setText(QStringLiteral("R"));
    m_ask = new QToolButton(modes);
    m_ask->setText(QStringLiteral("Ask"));
    for (QToolButton *button : {m_r, m_ask}) {
        button->setCheckable(true);
        button->setFixedSize(44, 22);
        button->setFont(SystemFonts::system(11));
        group->addButton(button);
        modeRow->addWidget(button);
    }
    modes->setAccessibleName(QStringLiteral("Input mode"));
    modes->setToolTip(
        QStringLiteral("R runs code. Ask sends your message to the Analyst, who can look at your data and run code."));
    row->addWidget(modes, 0, Qt::AlignTop);

    // Edits go into the session, and the next connection brings the session's text back, so a
    // change made elsewhere also reaches the editor.
    connect(m_editor, &CodeEditorView::textEdited, this, [this] { m_workspace.consoleSession().setInput(m_editor->text()); });
    connect(&workspace.consoleSession(), &ConsoleSession::inputChanged, this, [this] { m_editor->setText(m_workspace.consoleSession().input()); });
    // Both buttons emit toggled when the choice moves, one off and one on. Only the one switched
    // on sets the mode, so it is set once.
    connect(m_r, &QToolButton::toggled, this, [this](bool on) {
        if (on)
            m_workspace.consoleSession().setAskMode(false);
    });
    connect(m_ask, &QToolButton::toggled, this, [this](bool on) {
        if (on)
            m_workspace.consoleSession().setAskMode(true);
    });
    // A mode change needs new hooks and a new language as well as a redraw; the R session's
    // signals below need only the redraw.
    connect(&workspace.consoleSession(), &ConsoleSession::askModeChanged, this, [this] {
        configureEditor();
        refresh();
    });
    connect(&workspace.session(), &RSession::statusChanged, this, &ConsoleInput::refresh);
    connect(&workspace.session(), &RSession::workingChanged, this, &ConsoleInput::refresh);
    connect(&workspace.session(), &RSession::queuedExecutionsChanged, this, &ConsoleInput::refresh);
    // Called once by hand, since the session may already be in Ask mode and no signal will tell of
    // it.
    configureEditor();
    refresh();
}

ConsoleInput::Prompt ConsoleInput::prompt(const RSession::Status &status, bool askMode)
{
    // Ask mode comes before R's status, so the bubble stays even while R is debugging or waiting
    // for input. Every result fills either the text or the symbol, and refresh() chooses how to
    // draw by whether the symbol is empty.
    if (askMode)
        return {QString(), QStringLiteral("bubble.left"), false, false};
    switch (status.kind()) {
    case RSession::Status::Kind::Debugging:
        // At level 2 this reads "Browse[2]".
        return {QStringLiteral("Browse[") + QString::number(status.level()) + QLatin1Char(']'), QString(), false, true};
    case RSession::Status::Kind::WaitingForInput: return {QString(), QStringLiteral("keyboard"), false, true};
    default: return {QStringLiteral("\u203A"), QString(), true, false};
    }
}

QString ConsoleInput::queuedText(const QStringList &queued)
{
    // The empty text is what makes refresh() hide the line.
    if (queued.isEmpty())
        return QString();
    // Trimming first keeps leading blank lines from counting as the first line: "\n\nx <- 1\n"
    // gives "x <- 1" without an ellipsis.
    QString code = queued.front().trimmed();
    const qsizetype lineFeed = code.indexOf(QLatin1Char('\n'));
    if (lineFeed >= 0)
        code = code.first(lineFeed) + QStringLiteral(" \u2026");
    // The " …" added above counts towards the 120. A first line of 119 with more below it grows to
    // 121, is cut back to 120 and loses that ellipsis before a new one is added, so two never
    // meet.
    if (code.size() > 120)
        code = code.first(120) + QStringLiteral("\u2026");
    QString text = QStringLiteral("Queued, runs next: ") + code;
    // With three pieces queued the line ends in "(and 2 more)".
    if (queued.size() > 1)
        text += QStringLiteral(" (and ") + QString::number(queued.size() - 1) + QStringLiteral(" more)");
    return text;
}

QString ConsoleInput::placeholder(const RSession::Status &status, bool working, bool askMode)
{
    if (askMode)
        return QStringLiteral("Ask the Analyst about your data\u2026");
    switch (status.kind()) {
    case RSession::Status::Kind::Debugging: return QStringLiteral("Inspect variables, or type n, s, f, c or Q");
    case RSession::Status::Kind::WaitingForInput: return QStringLiteral("R is waiting for your input");
    default:
        // Being busy matters only here: while debugging or waiting for input, R takes what is
        // typed as its answer.
        return working ? QStringLiteral("R is busy. Code you enter now will run next.") : QStringLiteral("Run R code");
    }
}

void ConsoleInput::setFontSize(qreal fontSize)
{
    if (fontSize == m_fontSize)
        return;
    // Must be stored before refresh(), which sizes the prompt by it.
    m_fontSize = fontSize;
    m_editor->setConfiguration(inputConfiguration(fontSize));
    refresh();
}

void ConsoleInput::configureEditor()
{
    const bool ask = m_workspace.consoleSession().askMode();
    m_editor->setLanguage(ask ? CodeLanguage::plain : CodeLanguage::r);
    // Starts from an empty set on each call, so switching to Ask drops the completion, signature,
    // hover and jump hooks that R mode had set.
    EditorHooks hooks;
    Workspace *workspace = &m_workspace;
    // Commands other than submit do nothing here.
    hooks.onCommand = [workspace](EditorCommand command) {
        if (command == EditorCommand::submit)
            workspace->submitConsole();
    };
    hooks.onHistory = [workspace](HistoryDirection direction) { return workspace->consoleHistory().step(direction, workspace->consoleSession().input()); };
    // An answer to readline(), scan() or menu() is not R code: Return sends
    // it as typed.
    hooks.returnSubmitsAtOnce = [workspace] {
        // The status is read when the editor asks, so the hooks need not be set again each time
        // R's status changes.
        return workspace->session().status().kind() == RSession::Status::Kind::WaitingForInput;
    };
    if (!ask) {
        hooks.completionProvider = [workspace](const QString &text, QObject *context,
                                               EditorHooks::Reply<CompletionResult> reply) {
            workspace->complete(text, context, std::move(reply));
        };
        hooks.signatureProvider = [workspace](const QString &name, QObject *context, EditorHooks::Reply<QString> reply) {
            workspace->signature(name, context, std::move(reply));
        };
        // Checked again at each mode change, so a hover hook set after construction is picked up
        // at the next switch to R.
        if (workspace->hooks().hoverContent)
            hooks.hoverProvider = [workspace](const HoverRequest &request, QObject *context,
                                              EditorHooks::Reply<HoverContent> reply) {
                workspace->hooks().hoverContent(*workspace, request, context, std::move(reply));
            };
        if (workspace->hooks().jumpToDefinition)
            hooks.onJumpToDefinition = [workspace](const HoverRequest &request) {
                workspace->hooks().jumpToDefinition(*workspace, request);
            };
    }
    m_editor->setHooks(hooks);
}

void ConsoleInput::refresh()
{
    const bool ask = m_workspace.consoleSession().askMode();
    const RSession::Status status = m_workspace.session().status();
    // An exclusive group refuses to uncheck its checked button directly, so the call that passes
    // true makes the switch and unchecks the other. The toggled handler then only sets the mode
    // the session already has.
    m_r->setChecked(!ask);
    m_ask->setChecked(ask);
    // The chosen segment in the accent colour: a pressed look alone barely
    // shows in the dark appearance.
    for (QToolButton *button : {m_r, m_ask}) {
        // Starting from a fresh palette takes the highlight off the button that was just left.
        // Only the buttons' palettes change, so this does not come back through changeEvent().
        QPalette colours;
        if (button->isChecked()) {
            colours.setColor(QPalette::Button, palette().color(QPalette::Highlight));
            colours.setColor(QPalette::ButtonText, palette().color(QPalette::HighlightedText));
        }
        button->setPalette(colours);
    }
    m_editor->setPlaceholder(placeholder(status, m_workspace.session().isWorking(), ask));
    // Code the window composed is named as its cell will be.
    QStringList queuedCode = m_workspace.session().queuedCode();
    // Titles go in before queuedText() runs, so they are trimmed and cut as code is. A piece
    // without a title keeps its source.
    for (QString &code : queuedCode)
        code = m_workspace.console().titleOf(code).value_or(code);
    const QString queued = queuedText(queuedCode);
    m_queued->setText(queued);
    // Code that waits only for a short request of the window's own runs
    // next without a word, as R shows no busy state for it: the line came
    // and went at every command, and moved the console each time. While R
    // starts, code typed waits for it, which may never come: the line
    // says so.
    m_queued->setVisible(!queued.isEmpty()
                         && (m_workspace.session().isWorking() || status.kind() == RSession::Status::Kind::Starting));
    WidgetInk::setTextColor(m_queued, SystemColors::secondaryLabel(palette()));

    const Prompt next = prompt(status, ask);
    m_shownPrompt = next;
    const QPalette &pal = palette();
    const QColor ink = next.orange ? SystemColors::orange(pal) : SystemColors::accent(pal);
    if (!next.symbol.isEmpty()) {
        // A QLabel holds either a text or a pixmap, and setting one clears the other, so both
        // branches set the one to be shown last.
        m_prompt->setText(QString());
        m_prompt->setPixmap(Symbols::pixmap(next.symbol, m_fontSize + 1, ink, devicePixelRatioF()));
    } else {
        m_prompt->setPixmap(QPixmap());
        m_prompt->setFont(SystemFonts::monospaced(m_fontSize, next.bold ? QFont::Bold : QFont::Normal));
        WidgetInk::setTextColor(m_prompt, ink);
        m_prompt->setText(next.text);
    }
    m_prompt->setAccessibleName(next.text.isEmpty() ? next.symbol : next.text);
}

void ConsoleInput::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setPen(QPen(SystemColors::separator(palette()), 1));
    // The half pixel centres the one-pixel pen on the top row, so the line fills that row instead
    // of straddling its edge.
    painter.drawLine(QPointF(0, 0.5), QPointF(width(), 0.5));
}

void ConsoleInput::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    // The prompt's pixmap and the buttons' palettes hold fixed colours, so a repaint alone would
    // keep the old ones.
    if (event->type() == QEvent::PaletteChange)
        refresh();
}

} // namespace vesk
