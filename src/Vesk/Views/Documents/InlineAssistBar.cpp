/*
 * Draws a floating bar with a text field and quick actions, and passes the resulting request to
 * the agents. Typed text goes through submit() and a quick action through run(); both first check
 * for a proposal awaiting review, except when explaining, then clear the show flag and only then
 * call the agents. The bar never hides itself: it changes the flag held by the workspace's
 * proposals. Icon, placeholder and scope label follow the editor's selection, through a connection
 * that is renewed whenever the controller changes its session.
 */
#include "Views/Documents/InlineAssistBar.h"

#include "Agents/AgentHub.h"
#include "GraphemeText.h"
#include "Views/Assistant/AssistantActions.h"
#include "App/ProposalReview.h"
#include "App/Workspace.h"
#include "Editor/CodeEditorController.h"
#include "Editor/EditorSession.h"
#include "Editor/VeskTextView.h"
#include "Keys/KeyBindings.h"
#include "Panes/EditorDocument.h"
#include "Support/Symbols.h"
#include "Support/SystemColors.h"
#include "Support/SystemFonts.h"
#include "Support/WidgetInk.h"
#include "Views/SymbolView.h"

#include <QEvent>
#include <QGraphicsDropShadowEffect>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace vesk {

namespace {

// Serves as both the maximum and the preferred width.
constexpr int widest = 620;
const QString askingForAnotherChange = QStringLiteral("asking for another change");

struct QuickAction {
    const char *title;
    const char *symbol;
    // None: the action explains and changes nothing.
    const char *instruction;
};

// The title is the button's text, part of its object name and the key run() looks up, so titles
// must stay distinct. They are read as Latin-1.
constexpr QuickAction quickActions[] = {
    {"Explain", "text.bubble", nullptr},
    {"Document", "text.append",
     "Add concise comments that explain what the code does and why. For functions, add a roxygen2 header. "
     "Do not change behaviour."},
    {"Fix", "wrench.adjustable", "Find and fix bugs, errors and fragile code. Keep the intent; explain nothing in the code."},
    {"Tidy", "text.alignleft",
     "Tidy the code: consistent tidyverse style, clear names, no dead code, vectorise loops where it helps. "
     "Do not change results."},
};

// The round send button: white on the accent colour, faint while there is
// nothing to send.
class SendButton : public QToolButton {
public:
    using QToolButton::QToolButton;

protected:
    // Paints everything itself without the base class, so the style adds no frame, hover or
    // pressed look.
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QColor circle = SystemColors::label(palette());
        circle.setAlphaF(0.08f);
        QColor arrow = SystemColors::secondaryLabel(palette());
        if (isEnabled()) {
            circle = SystemColors::accent(palette());
            arrow = Qt::white;
        }
        // Half a pixel in on each side keeps the smoothed edge of the circle inside the widget.
        const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        painter.setPen(Qt::NoPen);
        painter.setBrush(circle);
        painter.drawEllipse(box);
        const qreal side = 12;
        const QPixmap symbol =
            Symbols::pixmap(QStringLiteral("arrow.up"), side, arrow, devicePixelRatioF());
        // In the 22 pixel button the 12 pixel symbol starts at 5, 5.
        painter.drawPixmap(QPointF((width() - side) / 2, (height() - side) / 2), symbol);
    }
};

} // namespace

InlineAssistBar::InlineAssistBar(Workspace &workspace, EditorDocument &document, QWidget *parent)
    : QWidget(parent), m_workspace(workspace), m_document(document)
{
    setObjectName(QStringLiteral("inlineAssistBar"));
    setAttribute(Qt::WA_TranslucentBackground);
    setMaximumWidth(widest);
    auto *stack = new QVBoxLayout(this);
    stack->setContentsMargins(14, 10, 14, 10);
    stack->setSpacing(10);

    auto *first = new QHBoxLayout;
    first->setSpacing(10);
    m_icon = new SymbolView(QStringLiteral("text.insert"), 14, &SystemColors::secondaryLabel, this);
    first->addWidget(m_icon);
    m_field = new QLineEdit(this);
    m_field->setObjectName(QStringLiteral("inlineAssistField"));
    m_field->setFrame(false);
    m_field->setFont(SystemFonts::system(13));
    m_field->setAttribute(Qt::WA_MacShowFocusRect, false);
    first->addWidget(m_field, 1);
    m_send = new SendButton(this);
    m_send->setObjectName(QStringLiteral("inlineAssistSend"));
    m_send->setAccessibleName(QStringLiteral("Send"));
    m_send->setToolTip(QStringLiteral("Send"));
    m_send->setFixedSize(22, 22);
    // None of the bar's buttons takes the focus, so a click leaves the caret in the field and
    // Escape keeps reaching the event filter.
    m_send->setFocusPolicy(Qt::NoFocus);
    first->addWidget(m_send);
    stack->addLayout(first);

    auto *second = new QHBoxLayout;
    second->setSpacing(6);
    for (const QuickAction &action : quickActions) {
        auto *button = new QPushButton(QString::fromLatin1(action.title), this);
        button->setObjectName(QStringLiteral("inlineAssist") + QString::fromLatin1(action.title));
        button->setFlat(true);
        button->setFont(SystemFonts::system(11.5));
        button->setFocusPolicy(Qt::NoFocus);
        button->setIconSize(QSize(12, 12));
        // changeEvent() reads this property to make the icon again in the current colour.
        button->setProperty("symbol", QString::fromLatin1(action.symbol));
        const QString title = QString::fromLatin1(action.title);
        connect(button, &QPushButton::clicked, this, [this, title] { run(title); });
        second->addWidget(button);
        m_actions.append(button);
    }
    second->addStretch(1);
    m_scope = new QLabel(this);
    m_scope->setFont(SystemFonts::system(10.5));
    second->addWidget(m_scope);
    m_cancel = new QPushButton(QStringLiteral("Cancel"), this);
    m_cancel->setObjectName(QStringLiteral("inlineAssistCancel"));
    m_cancel->setFlat(true);
    m_cancel->setFont(SystemFonts::system(11.5));
    m_cancel->setFocusPolicy(Qt::NoFocus);
    m_cancel->setToolTip(KeyBindings::withShortcut(QStringLiteral("Close without sending"), KeyCommand::dismiss));
    connect(m_cancel, &QPushButton::clicked, this, &InlineAssistBar::close);
    second->addWidget(m_cancel);
    stack->addLayout(second);

    connect(m_field, &QLineEdit::textChanged, this, &InlineAssistBar::refreshSend);
    connect(m_field, &QLineEdit::returnPressed, this, &InlineAssistBar::submit);
    connect(m_send, &QToolButton::clicked, this, &InlineAssistBar::submit);
    m_field->installEventFilter(this);
    // The session can be replaced while the bar is open, and its text view with it. The direct
    // call below covers the session that exists already.
    connect(&m_document.controller(), &CodeEditorController::sessionChanged, this, &InlineAssistBar::followSession);
    followSession();

    auto *shadow = new QGraphicsDropShadowEffect(this);
    shadow->setBlurRadius(16);
    shadow->setOffset(0, 6);
    shadow->setColor(QColor(0, 0, 0, 31));
    setGraphicsEffect(shadow);
    refreshSend();
    // A null event stands for "no event, just apply the colours", since no palette change need
    // arrive before the bar is first shown.
    changeEvent(nullptr);
}

// The width always comes out as 620: a narrower layout hint is raised to it and a wider one cut
// down. The height is the layout's own.
QSize InlineAssistBar::sizeHint() const
{
    return QWidget::sizeHint().expandedTo(QSize(widest, 0)).boundedTo(QSize(widest, QWIDGETSIZE_MAX));
}

QString InlineAssistBar::scopeText() const
{
    return m_scope->text();
}

QString InlineAssistBar::symbolName() const
{
    return m_icon->name();
}

// Drops the old view's connection first, so that only the current view drives the labels. On the
// first call the handle is empty and disconnecting does nothing. Without a session or text view no
// connection is made, but the labels are still refreshed.
void InlineAssistBar::followSession()
{
    disconnect(m_selectionConnection);
    if (EditorSession *session = m_document.controller().session(); session && session->textView())
        m_selectionConnection = connect(session->textView(), &QPlainTextEdit::selectionChanged, this,
                                        &InlineAssistBar::refreshSelection);
    refreshSelection();
}

// Runs on each selection change of the followed view, on a session change and when the bar is
// shown. An empty selected text counts as no selection.
void InlineAssistBar::refreshSelection()
{
    const bool selected = !AssistantActions::selectedText(m_document).isEmpty();
    m_icon->setName(selected ? QStringLiteral("pencil.line") : QStringLiteral("text.insert"));
    m_field->setPlaceholderText(selected ? QStringLiteral("How should the selected code change?")
                                         : QStringLiteral("Describe the code to write here"));
    m_scope->setText(selected ? QStringLiteral("Selection") : QStringLiteral("Whole script"));
}

// Trims as submit() does, so the button is enabled exactly when submit() would find an
// instruction.
void InlineAssistBar::refreshSend()
{
    m_send->setEnabled(!GraphemeText::trimmedSpacesAndTabs(m_field->text()).isEmpty());
    m_send->update();
}

// Only clears the flag; the text in the field is left as it is.
void InlineAssistBar::close()
{
    m_workspace.proposals().setShowInlineAssist(false);
}

void InlineAssistBar::submit()
{
    const QString instruction = GraphemeText::trimmedSpacesAndTabs(m_field->text());
    // Return in the field gets here even while the send button is disabled, so blank text has to
    // be caught again.
    if (instruction.isEmpty())
        return;
    // Returning before the flag is cleared keeps the bar open with the typed text.
    if (m_workspace.proposals().waitsForReview(m_document, askingForAnotherChange))
        return;
    // The bar goes with the flag, later; the document stays with its editor.
    EditorDocument &document = m_document;
    Workspace &workspace = m_workspace;
    workspace.proposals().setShowInlineAssist(false);
    // The last argument is false for typed text, whatever the selection. Only a quick action
    // without a selection passes true.
    workspace.agents().inlineAssist(instruction, document, false);
}

void InlineAssistBar::run(const QString &title)
{
    const QuickAction *action = nullptr;
    for (const QuickAction &candidate : quickActions) {
        if (title == QLatin1String(candidate.title))
            action = &candidate;
    }
    // An unknown title does nothing, and the bar stays open.
    if (!action)
        return;
    // Explaining changes nothing, so a pending proposal does not stop it.
    if (action->instruction && m_workspace.proposals().waitsForReview(m_document, askingForAnotherChange))
        return;
    // As in submit(), the rest uses local references instead of members of the bar. The action
    // points into the static table, so it stays valid as well.
    EditorDocument &document = m_document;
    Workspace &workspace = m_workspace;
    workspace.proposals().setShowInlineAssist(false);
    const QString selected = AssistantActions::selectedText(document);
    if (!action->instruction) {
        // Explains the selection, or the whole text when nothing is selected.
        workspace.agents().explain(selected.isEmpty() ? document.text() : selected, document.title());
        return;
    }
    workspace.agents().inlineAssist(QString::fromLatin1(action->instruction), document, selected.isEmpty());
}

bool InlineAssistBar::eventFilter(QObject *watched, QEvent *event)
{
    // Escape closes the bar only: the field claims it before the editor's
    // Escape shortcuts (a proposal's Discard) can see it.
    if (watched == m_field && (event->type() == QEvent::ShortcutOverride || event->type() == QEvent::KeyPress)) {
        // Qt asks with ShortcutOverride before it tries shortcuts; accepting that makes the key
        // arrive as an ordinary KeyPress. Closing waits for this second event, so one Escape
        // closes once. Escape with a modifier is passed on.
        const auto *key = static_cast<QKeyEvent *>(event);
        if (key->key() == Qt::Key_Escape && key->modifiers() == Qt::NoModifier) {
            event->accept();
            if (event->type() == QEvent::KeyPress)
                close();
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void InlineAssistBar::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The one pixel outline is centred on its path, so moving the path in by half a pixel puts the
    // line wholly inside the widget.
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath shape;
    shape.addRoundedRect(box, 18, 18);
    QColor fill = palette().color(QPalette::Window);
    fill.setAlphaF(0.97f);
    painter.fillPath(shape, fill);
    painter.setPen(QPen(SystemColors::separator(palette()), 1));
    painter.drawPath(shape);
}

// Applies the colours that are fixed in style sheets, icons and palettes and so would not follow a
// palette change by themselves.
void InlineAssistBar::changeEvent(QEvent *event)
{
    if (event)
        QWidget::changeEvent(event);
    if (event && event->type() != QEvent::PaletteChange)
        return;
    const QPalette colors = palette();
    QColor chip = SystemColors::label(colors);
    chip.setAlphaF(0.06f);
    // The chip colour is written with its alpha, 0.06 giving the prefix "#0f", so the bar's fill
    // shows through. The text colour is written without alpha.
    const QString chipStyle =
        QStringLiteral("QPushButton { background: %1; color: %2; border: none; border-radius: 10px;"
                       " padding: 4px 9px; }")
            .arg(chip.name(QColor::HexArgb), SystemColors::label(colors).name());
    for (QPushButton *button : std::as_const(m_actions)) {
        button->setStyleSheet(chipStyle);
        button->setIcon(Symbols::icon(button->property("symbol").toString(), SystemColors::label(colors), 12));
    }
    m_cancel->setStyleSheet(QStringLiteral("QPushButton { border: none; color: %1; padding: 2px 4px; }")
                                .arg(SystemColors::secondaryLabel(colors).name()));
    WidgetInk::setTextColor(m_scope, SystemColors::tertiaryLabel(colors));
    // Starts from the field's own palette and changes only the base, so that the rounded fill
    // drawn by the bar shows behind the text.
    QPalette fieldColors = m_field->palette();
    fieldColors.setColor(QPalette::Base, Qt::transparent);
    m_field->setPalette(fieldColors);
}

void InlineAssistBar::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Brings icon and labels up to date before the bar is seen.
    refreshSelection();
    // The focus moves on the next turn, after whatever held it let go.
    QTimer::singleShot(0, m_field, [field = m_field] { field->setFocus(Qt::OtherFocusReason); });
}

} // namespace vesk
