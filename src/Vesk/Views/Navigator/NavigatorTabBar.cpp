/*
 * Lays out one button per tab and keeps their look equal to the workspace's state. A click does
 * not touch the button: it writes the tab to the view state, whose change signal leads to
 * update(), and that sets the selection and alert of every button. Changes of the tab from
 * elsewhere take the same path. The capsule behind the buttons is painted from their geometry, so
 * it follows the layout.
 */
#include "Views/Navigator/NavigatorTabBar.h"

#include "App/Workspace.h"
#include "Support/SystemColors.h"
#include "Views/Navigator/NavigatorPanes.h"
#include "Views/Navigator/NavigatorTabButton.h"

#include <QHBoxLayout>
#include <QPainter>

namespace vesk {

namespace {
constexpr int outerSide = 10, outerTop = 4, outerBottom = 8, inner = 3;
}

NavigatorTabBar::NavigatorTabBar(Workspace &workspace, QWidget *parent) : QWidget(parent), m_workspace(workspace)
{
    setObjectName(QStringLiteral("navigatorTabBar"));
    auto *layout = new QHBoxLayout(this);
    // The capsule reaches `inner` beyond the buttons, so the margins hold both parts: 13 at the
    // sides, 7 above and 11 below leave 10, 4 and 8 outside the capsule.
    layout->setContentsMargins(outerSide + inner, outerTop + inner, outerSide + inner, outerBottom + inner);
    layout->setSpacing(2);
    // The capsule hugs the buttons, centred in the column.
    layout->addStretch(1);
    for (NavigatorTab tab : NavigatorTabs::all()) {
        auto *button = new NavigatorTabButton(tab, this);
        connect(button, &QAbstractButton::clicked, this, [this, tab] { m_workspace.viewState().setNavigatorTab(tab); });
        layout->addWidget(button);
        m_buttons.append(button);
    }
    layout->addStretch(1);
    connect(&workspace.viewState(), &WorkspaceViewState::navigatorTabChanged, this, &NavigatorTabBar::update);
    // Tabs without an alert have no follower and are passed over. The bar is the context, so these
    // connections end with it.
    for (NavigatorTab tab : NavigatorTabs::all()) {
        if (const NavigatorPanes::Pane::FollowAlert follow = NavigatorPanes::pane(tab).followAlert)
            follow(workspace, this, [this] { update(); });
    }
    update();
}

// Hides QWidget::update() within this class, so a plain update() here refreshes the buttons as
// well; the last line asks the base class for the repaint.
void NavigatorTabBar::update()
{
    const NavigatorTab selected = m_workspace.viewState().navigatorTab();
    for (NavigatorTabButton *button : std::as_const(m_buttons)) {
        button->setSelected(button->tab() == selected);
        const NavigatorPanes::Pane::Alert alert = NavigatorPanes::pane(button->tab()).alert;
        // A null `alert` counts as not alerting.
        button->setAlerting(alert && alert(m_workspace));
    }
    QWidget::update();
}

void NavigatorTabBar::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if (m_buttons.isEmpty())
        return;
    // The buttons stand in one row, so the first and last together span them all. Buttons 26 high
    // give a capsule 32 high with a radius of 16.
    const QRectF row = QRectF(m_buttons.first()->geometry()).united(m_buttons.last()->geometry());
    const QRectF capsule = row.adjusted(-inner, -inner, inner, inner);
    QColor fill = SystemColors::label(palette());
    fill.setAlphaF(0.05);
    painter.setPen(Qt::NoPen);
    painter.setBrush(fill);
    painter.drawRoundedRect(capsule, capsule.height() / 2, capsule.height() / 2);
}

} // namespace vesk
