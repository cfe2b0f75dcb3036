/*
 * Draws Run and Stop as one framed pair and keeps them in step with the selected tab and the R
 * session. Signals from the document store and the session all lead to refresh, which reads the
 * current state and leaves the decisions to RunControlState. Clicks go the other way: Run hands
 * the selected script to the workspace's source hook, and Stop interrupts the session.
 */
#include "Views/Window/RunControls.h"

#include "Keys/KeyBindings.h"
#include "App/Workspace.h"
#include "Panes/DocumentStore.h"
#include "Support/Symbols.h"
#include "Support/SystemColors.h"
#include "Support/SystemFonts.h"
#include "Views/Window/RunControlState.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QToolButton>

namespace vesk {

namespace {

// The settings both buttons share. The title also serves as the accessible name; the icon is left
// to refresh, since it depends on the palette.
QToolButton *controlButton(const QString &title, QWidget *parent)
{
    auto *button = new QToolButton(parent);
    button->setText(title);
    button->setAccessibleName(title);
    button->setAutoRaise(true);
    button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    button->setIconSize(QSize(12, 12));
    button->setFont(SystemFonts::system(12));
    button->setFixedHeight(26);
    return button;
}

} // namespace

RunControls::RunControls(Workspace &workspace, QWidget *parent) : QWidget(parent), m_workspace(workspace)
{
    auto *row = new QHBoxLayout(this);
    // Leaves one pixel on each side for the frame that paintEvent draws around the buttons.
    row->setContentsMargins(1, 1, 1, 1);
    row->setSpacing(0);
    m_run = controlButton(QStringLiteral("Run"), this);
    m_stop = controlButton(QStringLiteral("Stop"), this);
    // Set once here, while Run's tooltip is set in refresh because it depends on the selected
    // script.
    m_stop->setToolTip(KeyBindings::withShortcut(QStringLiteral("Interrupt R"), KeyCommand::interruptR));
    row->addWidget(m_run);
    row->addWidget(m_stop);
    // Sourcing comes with the run actions; until then there is no Run.
    m_run->setVisible(bool(m_workspace.hooks().source));
    connect(m_run, &QToolButton::clicked, this, &RunControls::run);
    connect(m_stop, &QToolButton::clicked, this, [this] { m_workspace.session().interrupt(); });

    DocumentStore &documents = m_workspace.documents();
    // Each of these signals can change a value that refresh reads: the selected tab, R's status,
    // whether code runs, or the activity for a request.
    connect(&documents, &DocumentStore::selectedIDChanged, this, &RunControls::refresh);
    connect(&documents, &DocumentStore::itemsChanged, this, &RunControls::refresh);
    connect(&m_workspace.session(), &RSession::statusChanged, this, &RunControls::refresh);
    connect(&m_workspace.session(), &RSession::isExecutingChanged, this, &RunControls::refresh);
    connect(&m_workspace.session(), &RSession::requestActivityChanged, this, &RunControls::refresh);
    refresh();
}

void RunControls::run()
{
    // Reads the selection at the moment of the click rather than relying on what the last refresh
    // saw.
    const std::optional<OpenItem> selected = m_workspace.documents().selected();
    // The hook may be unset, so it is tested before the call, as are the selection and its type.
    if (selected && selected->isScript() && m_workspace.hooks().source)
        m_workspace.hooks().source(m_workspace, *selected->script());
}

void RunControls::refresh()
{
    const std::optional<OpenItem> selected = m_workspace.documents().selected();
    std::optional<CodeLanguage> language;
    // For a data tab, or no tab, the language stays empty, which disables Run.
    if (selected && selected->isScript())
        language = selected->script()->language();
    const RSession &session = m_workspace.session();
    m_run->setEnabled(RunControlState::runEnabled(language, session.status()));
    m_run->setToolTip(RunControlState::runHelp(language));
    m_stop->setEnabled(RunControlState::stopEnabled(session.isExecuting(), session.status(), session.requestActivity()));
    // The icons are made with a fixed ink colour, so they have to be made again for a new palette.
    const QColor ink = SystemColors::label(palette());
    m_run->setIcon(Symbols::icon(QStringLiteral("play.fill"), ink, 12));
    m_stop->setIcon(Symbols::icon(QStringLiteral("stop.fill"), ink, 12));
}

void RunControls::paintEvent(QPaintEvent *)
{
    // One grouped control, as the desktop draws a segmented pair.
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath frame;
    // A one-pixel pen is centred on its path, so the half-pixel inset puts the line on whole
    // pixels: a width of 100 runs from 0.5 to 99.5.
    frame.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 6, 6);
    painter.setPen(QPen(SystemColors::separator(palette()), 1));
    painter.drawPath(frame);
    // Without Run there is only one button and nothing to separate.
    if (m_run->isVisible()) {
        // QRect's right() is the last column inside the button, so adding 0.5 hits that column's
        // centre: a button at x 1 and 60 wide gives 60.5.
        const qreal x = m_run->geometry().right() + 0.5;
        painter.drawLine(QPointF(x, 5), QPointF(x, height() - 5));
    }
}

void RunControls::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    // Renews the icons in the new label colour.
    if (event->type() == QEvent::PaletteChange)
        refresh();
}

} // namespace vesk
