/*
 * Draws one tab's symbol and, while selected, the capsule behind it. The button holds two flags
 * that its owner sets, and symbolName() and symbolColor() derive the look from them at each paint,
 * so a palette change needs no extra state. A click does not alter the flags.
 */
#include "Views/Navigator/NavigatorTabButton.h"

#include "Support/Symbols.h"
#include "Support/SystemColors.h"

#include <QPainter>

namespace vesk {

namespace {
constexpr qreal symbolPoints = 15;
}

NavigatorTabButton::NavigatorTabButton(NavigatorTab tab, QWidget *parent) : QAbstractButton(parent), m_tab(tab)
{
    setObjectName(QStringLiteral("navigatorTab-") + NavigatorTabs::rawValue(tab));
    setToolTip(NavigatorTabs::title(tab));
    setAccessibleName(NavigatorTabs::title(tab));
    setFocusPolicy(Qt::NoFocus);
    setCursor(Qt::ArrowCursor);
    setFixedSize(sizeHint());
}

void NavigatorTabButton::setSelected(bool selected)
{
    // The tab bar sets every button at each refresh; this spares those that did not change a
    // repaint.
    if (m_selected == selected)
        return;
    m_selected = selected;
    // Tells screen readers what sighted users see from the capsule.
    setAccessibleDescription(selected ? QStringLiteral("selected") : QString());
    update();
}

void NavigatorTabButton::setAlerting(bool alerting)
{
    if (m_alerting == alerting)
        return;
    m_alerting = alerting;
    update();
}

QString NavigatorTabButton::symbolName() const
{
    return m_selected ? NavigatorTabs::selectedSymbol(m_tab) : NavigatorTabs::symbol(m_tab);
}

QColor NavigatorTabButton::symbolColor() const
{
    // Selection comes before the alert, since the symbol then stands on the accent colour. The
    // alert flag is kept, and its orange shows once another tab is selected.
    if (m_selected)
        return Qt::white;
    if (m_alerting)
        return SystemColors::orange(palette());
    return SystemColors::secondaryLabel(palette());
}

void NavigatorTabButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF frame = rect();
    if (m_selected) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(SystemColors::accent(palette()));
        painter.drawRoundedRect(frame, frame.height() / 2, frame.height() / 2);
    }
    const QPixmap symbol = Symbols::pixmap(symbolName(), symbolPoints, symbolColor(), devicePixelRatioF());
    // Centres the symbol by its nominal size: in a 30 × 26 frame it starts at 7.5, 5.5.
    painter.drawPixmap(QPointF((frame.width() - symbolPoints) / 2, (frame.height() - symbolPoints) / 2), symbol);
}

} // namespace vesk
