/*
 * Switches the sidebar to and from the assistant on a click and paints a count of waiting cards
 * over its own icon. The button holds no state besides the workspace: the icon and the badge are
 * worked out from the view state and the agent hub whenever a signal, a palette change or a paint
 * asks for them. A new input to badgeCount() therefore also needs a connection that repaints the
 * button.
 */
#include "Views/Navigator/AssistantButton.h"

#include "Agents/AgentHub.h"
#include "Views/Assistant/AssistantActions.h"
#include "App/Workspace.h"
#include "Keys/KeyBindings.h"
#include "Support/Symbols.h"
#include "Support/SystemColors.h"

#include <QEvent>
#include <QPainter>

namespace vesk {

AssistantButton::AssistantButton(Workspace &workspace, QWidget *parent) : QToolButton(parent), m_workspace(workspace)
{
    setObjectName(QStringLiteral("assistantButton"));
    setText(QStringLiteral("Assistant"));
    setAccessibleName(QStringLiteral("Assistant"));
    setToolTip(KeyBindings::withShortcut(QStringLiteral("Show the assistant in the sidebar"), KeyCommand::toggleSidebar));
    setAutoRaise(true);
    setIconSize(QSize(16, 16));
    setToolButtonStyle(Qt::ToolButtonIconOnly);
    connect(this, &QToolButton::clicked, this, [this] { AssistantActions::toggleSidebarMode(m_workspace); });
    // The mode decides the icon as well as the badge; setIcon() schedules the repaint that brings
    // the badge up to date.
    connect(&workspace.viewState(), &WorkspaceViewState::sidebarModeChanged, this, &AssistantButton::paintIcon);
    connect(&workspace.viewState(), &WorkspaceViewState::showSidebarChanged, this, qOverload<>(&QWidget::update));
    connect(&workspace.agents(), &AgentHub::attentionChanged, this, qOverload<>(&QWidget::update));
    connect(&workspace.agents(), &AgentHub::waitingCardsChanged, this, qOverload<>(&QWidget::update));
    paintIcon();
}

qsizetype AssistantButton::badgeCount() const
{
    // While the assistant shows, its list marks the conversations that wait:
    // the badge is for those the user has not been brought to yet.
    const AgentHub &hub = m_workspace.agents();
    const WorkspaceViewState &view = m_workspace.viewState();
    const bool assistantShown = view.showSidebar() && view.sidebarMode() == SidebarMode::Assistant;
    // With 3 cards waiting and the assistant shown the count is 0, but it is 3 again once the hub
    // reports attention.
    return hub.attention() || !assistantShown ? hub.waitingCards() : 0;
}

bool AssistantButton::showsBadge() const
{
    return badgeCount() > 0;
}

void AssistantButton::paintIcon()
{
    const bool shown = m_workspace.viewState().sidebarMode() == SidebarMode::Assistant;
    // The label colour is drawn into the icon, so a palette change has to make it anew.
    setIcon(Symbols::icon(shown ? QStringLiteral("bubble.left.and.text.bubble.right.fill")
                                : QStringLiteral("bubble.left.and.text.bubble.right"),
                          SystemColors::label(palette()), 16));
}

void AssistantButton::paintEvent(QPaintEvent *event)
{
    // The base class paints first so that the badge lies over the icon.
    QToolButton::paintEvent(event);
    const qsizetype count = badgeCount();
    if (count <= 0)
        return;
    // The cards that wait, across the conversations.
    const QString text = count > 9 ? QStringLiteral("9+") : QString::number(count);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const qreal side = 12;
    // One digit gets a 12 by 12 circle, while "9+" gets a pill 17 wide; on a button 28 wide that
    // pill starts at x 10.
    const qreal wide = text.size() > 1 ? 17 : side;
    const QRectF dot(width() - wide - 1, 1, wide, side);
    painter.setPen(QPen(palette().color(QPalette::Window), 1.2));
    painter.setBrush(SystemColors::red(palette()));
    painter.drawRoundedRect(dot, side / 2, side / 2);
    QFont font = this->font();
    font.setPixelSize(9);
    font.setBold(true);
    painter.setFont(font);
    painter.setPen(Qt::white);
    painter.drawText(dot, Qt::AlignCenter, text);
}

void AssistantButton::changeEvent(QEvent *event)
{
    QToolButton::changeEvent(event);
    if (event->type() == QEvent::PaletteChange)
        paintIcon();
}

} // namespace vesk
