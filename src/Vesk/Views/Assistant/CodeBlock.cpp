/*
 * Wraps a read-only editor and a row of three buttons, and routes the clicks to run(), insert()
 * and copy(). Those three work from m_code, not from the editor's text, so setCode() updates both.
 * A change of the showRun flag, the copied flag or the palette goes through refreshButtons(),
 * which ends in fitActions(); a resize needs fitActions() alone. The editor's callbacks watch the
 * workspace through a QPointer, while run() and insert() use the plain reference and need the
 * workspace to be alive.
 */
#include "Views/Assistant/CodeBlock.h"

#include "App/Workspace.h"
#include "Editor/CodeEditorController.h"
#include "Editor/CodeEditorView.h"
#include "Editor/EditorSession.h"
#include "Support/Symbols.h"
#include "Support/SystemColors.h"
#include "Support/SystemFonts.h"
#include "Support/WidgetInk.h"
#include "Views/Divider.h"

#include <QClipboard>
#include <QEvent>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace vesk {

namespace {

// Used both for the row's layout and for the width sum in fitActions(). If the two differed, the
// titles would give way to icons at the wrong width.
constexpr int actionInset = 10;
constexpr int actionSpacing = 12;

QToolButton *actionButton(const QString &title, const QString &help, QWidget *parent)
{
    auto *button = new QToolButton(parent);
    button->setText(title);
    button->setToolTip(help);
    button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    button->setAutoRaise(true);
    button->setFont(SystemFonts::system(11));
    button->setCursor(Qt::PointingHandCursor);
    return button;
}

} // namespace

CodeBlock::CodeBlock(Workspace &workspace, const QString &code, bool showRun, QWidget *parent)
    : QWidget(parent), m_workspace(workspace), m_code(code), m_showRun(showRun),
      m_controller(std::make_unique<CodeEditorController>())
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto *codeArea = new QVBoxLayout;
    codeArea->setContentsMargins(10, 10, 10, 10);
    // Whatever the fence says, the code is shown as R.
    m_editor = new CodeEditorView(m_controller.get(), EditorConfiguration(11.5, 2, true, false, false, true),
                                  EditorMode::display, CodeLanguage::r, this);
    m_editor->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    // The binding never writes back: edits cannot change the code.
    m_editor->setText(code);
    QPointer<Workspace> ws(&workspace);
    const WorkspaceHooks &hooks = workspace.hooks();
    // The hook's presence is tested once, at construction, so one set later gives this block no
    // hover cards. The hook itself is looked up again for each request. When the workspace is gone
    // the callback still replies, with nullopt, so the asker is not left waiting.
    if (hooks.hoverContent)
        m_editor->setHoverProvider([ws](const HoverRequest &request, QObject *context, auto reply) {
            if (ws)
                ws->hooks().hoverContent(*ws, request, context, std::move(reply));
            else
                reply(std::nullopt);
        });
    // As with hovering, the hook has to be set before the block is built. There is no reply to
    // give here, so a jump after the workspace is gone does nothing.
    if (hooks.jumpToDefinition)
        m_editor->setOnJumpToDefinition([ws](const HoverRequest &request) {
            if (ws)
                ws->hooks().jumpToDefinition(*ws, request);
        });
    codeArea->addWidget(m_editor);
    column->addLayout(codeArea);
    column->addWidget(new Divider(0.5, this));

    auto *actions = new QHBoxLayout;
    actions->setContentsMargins(actionInset, 6, actionInset, 6);
    actions->setSpacing(actionSpacing);
    m_run = actionButton(QStringLiteral("Run"), QStringLiteral("Run in the console"), this);
    m_insert = actionButton(QStringLiteral("Insert"), QStringLiteral("Insert at the cursor in the current script"), this);
    m_copy = actionButton(QStringLiteral("Copy"), QString(), this);
    connect(m_run, &QToolButton::clicked, this, &CodeBlock::run);
    connect(m_insert, &QToolButton::clicked, this, &CodeBlock::insert);
    connect(m_copy, &QToolButton::clicked, this, &CodeBlock::copy);
    actions->addWidget(m_run);
    actions->addWidget(m_insert);
    actions->addWidget(m_copy);
    actions->addStretch(1);
    column->addLayout(actions);
    // Comes last because it dereferences all three buttons.
    refreshButtons();
}

// Defined here because the header only forward-declares CodeEditorController, and unique_ptr needs
// the complete type to delete it.
CodeBlock::~CodeBlock() = default;

void CodeBlock::setCode(const QString &code)
{
    // The same code again leaves the editor alone instead of loading its text anew.
    if (code == m_code)
        return;
    m_code = code;
    m_editor->setText(code);
}

void CodeBlock::setShowRun(bool showRun)
{
    if (showRun == m_showRun)
        return;
    m_showRun = showRun;
    refreshButtons();
}

void CodeBlock::run()
{
    // The workspace runs nothing for blank code.
    m_workspace.run(m_code, ExecOrigin::console(), std::nullopt, 1);
}

void CodeBlock::insert()
{
    m_workspace.insertIntoScript(m_code);
}

void CodeBlock::copy()
{
    QClipboard *clipboard = QGuiApplication::clipboard();
    clipboard->clear();
    clipboard->setText(m_code);
    m_copied = true;
    refreshButtons();
    // With this as the context, the timer is dropped if the block is destroyed first. Each click
    // starts its own timer: after clicks at 0 and 1000 ms the title goes back to "Copy" at 1500
    // ms, and the second timer at 2500 ms changes nothing more.
    QTimer::singleShot(copiedMilliseconds, Qt::PreciseTimer, this, [this] {
        m_copied = false;
        refreshButtons();
    });
}

void CodeBlock::refreshButtons()
{
    m_run->setVisible(m_showRun);
    m_insert->setVisible(m_showRun);
    const QColor ink = SystemColors::secondaryLabel(palette());
    m_copy->setText(m_copied ? QStringLiteral("Copied") : QStringLiteral("Copy"));
    const QList<std::pair<QToolButton *, QString>> icons{
        {m_run, QStringLiteral("play.fill")},
        {m_insert, QStringLiteral("text.insert")},
        {m_copy, m_copied ? QStringLiteral("checkmark") : QStringLiteral("doc.on.doc")}};
    // The icons are rendered in a fixed colour, so they have to be made again whenever the ink
    // changes, not only when the symbol does.
    for (const auto &[button, symbol] : icons) {
        WidgetInk::setTextColor(button, ink);
        QPalette colours = button->palette();
        colours.setColor(QPalette::ButtonText, ink);
        button->setPalette(colours);
        button->setIcon(Symbols::icon(symbol, ink, 11));
        button->setIconSize(QSize(11, 11));
        // A narrow pane may take the title away, never the icon.
        const Qt::ToolButtonStyle style = button->toolButtonStyle();
        // sizeHint() depends on the current style, so the button is made icon-only just long
        // enough to measure that width, then gets its style back.
        button->setToolButtonStyle(Qt::ToolButtonIconOnly);
        button->setMinimumWidth(button->sizeHint().width());
        button->setToolButtonStyle(style);
    }
    fitActions();
}

// Adds up the row's width with all titles on and compares it with the block's width. With title
// widths of 60, 70 and 65 the sum is 20 + 60 + 12 + 70 + 12 + 65 = 239, so a block 239 wide shows
// titles and one 238 wide shows icons. With only Copy shown it is 20 + 65 = 85.
void CodeBlock::fitActions()
{
    int needed = 2 * actionInset;
    int shown = 0;
    for (QToolButton *button : {m_run, m_insert, m_copy}) {
        // isHidden() tells whether the button itself was hidden. isVisible() would also be false
        // for every button while the block is not yet on screen, and the sum would come out too
        // small.
        if (button->isHidden())
            continue;
        // Measured with the title on, whatever style is showing. Measuring an icon-only row as it
        // stands would find it narrow enough for titles, and the choice would flip at each call.
        const Qt::ToolButtonStyle style = button->toolButtonStyle();
        button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
        needed += button->sizeHint().width() + (shown++ > 0 ? actionSpacing : 0);
        button->setToolButtonStyle(style);
    }
    const Qt::ToolButtonStyle style = width() >= needed ? Qt::ToolButtonTextBesideIcon : Qt::ToolButtonIconOnly;
    for (QToolButton *button : {m_run, m_insert, m_copy}) {
        button->setToolButtonStyle(style);
        // Without its title on the button, Copy names itself in its tip.
        if (button == m_copy)
            button->setToolTip(style == Qt::ToolButtonIconOnly ? button->text() : QString());
    }
}

void CodeBlock::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    fitActions();
}

void CodeBlock::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QColor fill = SystemColors::label(palette());
    // A faint tint of the text colour rather than a fixed grey, so it follows the palette.
    fill.setAlphaF(0.04f);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()), 10, 10);
    painter.fillPath(shape, fill);
}

void CodeBlock::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    // The buttons' own palettes are set here; only a change from above
    // restyles them.
    if (event->type() == QEvent::PaletteChange)
        refreshButtons();
}

} // namespace vesk
