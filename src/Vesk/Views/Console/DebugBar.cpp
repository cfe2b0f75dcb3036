/*
 * Shows where the debugger is paused and a row of icon buttons that send it commands. One static
 * table drives the buttons: the constructor makes them in its order, and paintSymbols matches
 * icons to them by index. A click only sends a letter to the debugger state; the location text
 * changes when that state emits debugChanged, which runs refresh.
 */
#include "Views/Console/DebugBar.h"

#include "Keys/KeyBindings.h"
#include "App/Workspace.h"
#include "Support/Symbols.h"
#include "Support/SystemColors.h"
#include "Support/SystemFonts.h"
#include "Views/Controls/ElidedLabel.h"
#include "PathText.h"

#include <QEvent>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QToolButton>

namespace vesk {

const QList<DebugBar::Command> &DebugBar::commands()
{
    // Built at the first call and kept, so the returned reference stays valid. The letters are
    // case-sensitive in R's browser: Q is upper case, the others lower.
    static const QList<Command> list = {
        {QStringLiteral("Next"), QStringLiteral("arrow.turn.down.right"), QStringLiteral("n"),
         QStringLiteral("Run the next line"), KeyCommand::debugNext},
        {QStringLiteral("Step Into"), QStringLiteral("arrow.down.to.line"), QStringLiteral("s"),
         QStringLiteral("Step into the function call"), KeyCommand::debugStepInto},
        {QStringLiteral("Finish"), QStringLiteral("arrow.up.to.line"), QStringLiteral("f"),
         QStringLiteral("Finish the current function"), KeyCommand::debugFinish},
        {QStringLiteral("Continue"), QStringLiteral("play.fill"), QStringLiteral("c"),
         QStringLiteral("Continue until the next breakpoint"), KeyCommand::debugContinue},
        {QStringLiteral("Stop"), QStringLiteral("stop.fill"), QStringLiteral("Q"), QStringLiteral("Stop debugging"),
         KeyCommand::debugStop},
    };
    return list;
}

DebugBar::DebugBar(Workspace &workspace, QWidget *parent) : QWidget(parent), m_workspace(workspace)
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(12, 6, 12, 6);
    row->setSpacing(10);

    m_bug = new QLabel(this);
    row->addWidget(m_bug);

    m_location = new ElidedLabel(this);
    m_location->setTextFont(SystemFonts::system(12));
    m_location->setElideMode(Qt::ElideMiddle);
    m_location->setMaximumLines(1);
    // With the width hint ignored and a stretch of 1, a long location cannot widen the bar: the
    // label takes the room the buttons leave and elides in the middle, keeping the start of the
    // call and the line number at the end.
    m_location->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    row->addWidget(m_location, 1);

    auto *buttons = new QHBoxLayout;
    buttons->setSpacing(6);
    for (const Command &command : commands()) {
        auto *button = new QToolButton(this);
        button->setIconSize(QSize(13, 13));
        button->setText(command.title);
        button->setToolButtonStyle(Qt::ToolButtonIconOnly);
        button->setAutoRaise(true);
        button->setFixedSize(26, 22);
        button->setAccessibleName(command.title);
        button->setToolTip(KeyBindings::withShortcut(command.help, command.key));
        const QString letter = command.letter;
        connect(button, &QToolButton::clicked, this, [this, letter] { m_workspace.debugger().sendDebuggerCommand(letter); });
        m_buttons.append(button);
        buttons->addWidget(button);
    }
    row->addLayout(buttons);

    connect(&workspace.debugger(), &DebuggerState::debugChanged, this, &DebugBar::refresh);
    refresh();
    // Comes last because it needs the bug label and the full button list.
    paintSymbols();
}

void DebugBar::paintSymbols()
{
    const QPalette &pal = palette();
    m_bug->setPixmap(Symbols::pixmap(QStringLiteral("ladybug.fill"), 14, SystemColors::orange(pal), devicePixelRatioF()));
    // Looping over the buttons rather than the table keeps both indexes in range.
    for (qsizetype i = 0; i < m_buttons.size(); ++i)
        m_buttons[i]->setIcon(Symbols::icon(commands()[i].symbol, SystemColors::label(pal), 13));
}

// The check of m_bug skips a palette change that arrives before the constructor has made the
// label.
void DebugBar::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    // The symbols are drawn in the palette's colours: a new appearance
    // draws them anew.
    if (event->type() == QEvent::PaletteChange && m_bug)
        paintSymbols();
}

QString DebugBar::location(const std::optional<DebugState> &debug)
{
    if (!debug)
        return QStringLiteral("Paused");
    const QString call = debug->frames.isEmpty() ? QString() : debug->frames.last().call;
    if (debug->file && debug->line) {
        QString text = QStringLiteral("Paused in ");
        if (!call.isEmpty())
            text += call + QStringLiteral(" \u00B7 ");
        return text + PathText::displayName(QFileInfo(*debug->file).fileName()) + QLatin1Char(':') + QString::number(*debug->line);
    }
    return call.isEmpty() ? QStringLiteral("Paused") : QStringLiteral("Paused in ") + call;
}

QString DebugBar::locationText() const
{
    return m_location->text();
}

void DebugBar::refresh()
{
    m_location->setText(location(m_workspace.debugger().debug()));
    // The label may show the location shortened, so the tooltip carries its text too.
    m_location->setToolTip(m_location->text());
}

void DebugBar::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    QColor fill = SystemColors::orange(palette());
    // At 7% opacity the orange only tints what lies beneath the bar.
    fill.setAlphaF(0.07f);
    painter.fillRect(rect(), fill);
}

} // namespace vesk
