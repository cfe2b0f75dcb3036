/*
 * Shows one card in a scroll area inside a floating panel, next to an anchor rectangle. present()
 * sizes the card, gets its frame from placement() within area(), and starts watching the
 * application's input. While the panel is visible, eventFilter() turns Escape and presses outside
 * it into closeRequested(), and dismiss() hides the panel and lets go of the card. Hiding the
 * panel ends the watch.
 */
#include "Views/Hover/HoverPopover.h"

#include "Editor/PopupGeometry.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMainWindow>
#include <QMenuBar>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include <algorithm>

namespace vesk {

HoverPopover::HoverPopover(QWidget *host) : FloatingPanel(12), m_host(host)
{
    setAttribute(Qt::WA_TranslucentBackground);
    setAccessibleName(QStringLiteral("Hover"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_scroll = new QScrollArea(this);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // present() sizes the card itself; a resizable scroll area would fit it to the viewport
    // instead.
    m_scroll->setWidgetResizable(false);
    m_scroll->setAutoFillBackground(false);
    m_scroll->viewport()->setAutoFillBackground(false);
    layout->addWidget(m_scroll);
}

QRect HoverPopover::placement(QSize size, const QRect &anchor, const QRect &area, Side side)
{
    // Only the height gives way to the area: in one 600 high, a card of 700 gets 592, a margin of
    // 4 at both ends.
    const int height = std::min(size.height(), std::max(area.height() - 2 * margin, 0));
    const int width = size.width();
    const int right = anchor.x() + anchor.width() + gap;
    const int left = anchor.x() - gap - width;
    const bool rightFits = right + width <= area.x() + area.width() - margin;
    const bool leftFits = left >= area.x() + margin;
    int x = 0;
    // The other side is taken only if it has room and this one has not. With an area from 0 to
    // 1000, an anchor at 700 that is 100 wide and a card of 380, the right side would end at 1186,
    // so a trailing card goes left, to 314.
    if (side == Side::trailing)
        x = rightFits || !leftFits ? right : left;
    else
        x = leftFits || !rightFits ? left : right;
    // The lower bound is applied last, so a card wider than the area starts at the left margin and
    // runs over on the right.
    x = std::max(area.x() + margin, std::min(x, area.x() + area.width() - margin - width));
    int y = anchor.y() + anchor.height() / 2 - height / 2;
    y = std::max(area.y() + margin, std::min(y, area.y() + area.height() - margin - height));
    return {x, y, width, height};
}

QRect HoverPopover::area(const QWidget *window)
{
    QRect room = PopupGeometry::area(window);
    // Below the window's menu bar, which a card must not cover.
    if (const auto *main = qobject_cast<const QMainWindow *>(window)) {
        // A main window can hold another widget in place of a menu bar; the cast then gives null
        // and the area stays whole.
        if (const QMenuBar *bar = main->menuWidget() ? qobject_cast<const QMenuBar *>(main->menuWidget()) : nullptr;
            bar && bar->isVisible() && bar->height() > 0)
            room.setTop(std::max(room.top(), bar->mapToGlobal(QPoint(0, bar->height())).y()));
    }
    return room;
}

void HoverPopover::present(QWidget *card, const QRect &anchor, Side side)
{
    QWidget *window = m_host ? m_host->window() : nullptr;
    if (window)
        setPalette(window->palette());
    card->setPalette(palette());
    card->setAutoFillBackground(false);
    // setWidget() would delete the previous card at once, perhaps during one of its own events, so
    // it is taken out first and deleted later.
    if (QWidget *old = m_scroll->takeWidget())
        old->deleteLater();
    m_scroll->setWidget(card);
    m_card = card;
    // Wrapped text sets the height at the card's own width.
    card->adjustSize();
    // Within the card's own limits: a fixed-width card whose rows hint
    // wider would leave an empty frame beside it.
    const int width =
        std::clamp(card->sizeHint().width(), card->minimumWidth(), std::max(card->minimumWidth(), card->maximumWidth()));
    const int height = std::max(card->hasHeightForWidth() ? card->heightForWidth(width) : 0, card->sizeHint().height());
    const QSize size(width, std::max(height, 1));
    card->resize(size);
    const QRect room = area(window);
    QRect frame = placement(size, anchor, room, side);
    const bool scrolls = frame.height() < size.height();
    m_scroll->setVerticalScrollBarPolicy(scrolls ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
    // The scroll bar would cover part of the card, so the frame grows by the bar's width. It is
    // placed again because the wider frame may no longer fit on the same side.
    if (scrolls) {
        frame.setWidth(frame.width() + m_scroll->verticalScrollBar()->sizeHint().width());
        frame = placement(frame.size(), anchor, room, side);
    }
    attach(m_host);
    setGeometry(frame);
    m_scroll->verticalScrollBar()->setValue(0);
    setAccessibleName(card->accessibleName());
    // The panel never has the focus: the application's input tells it of
    // Escape and of clicks elsewhere.
    if (!m_watchingInput) {
        qApp->installEventFilter(this);
        m_watchingInput = true;
    }
    show();
    raise();
    update();
}

void HoverPopover::dismiss()
{
    // Hiding comes first and, through hideEvent(), takes the filter off the application.
    hide();
    // A card's own button may be what dismissed it: it goes after its click.
    if (QWidget *old = m_scroll->takeWidget()) {
        old->hide();
        old->deleteLater();
    }
    m_card = nullptr;
}

bool HoverPopover::eventFilter(QObject *watched, QEvent *event)
{
    switch (event->type()) {
    case QEvent::KeyPress:
        // One key press can pass here more than once on its way to the focus widget; the
        // visibility test stops further signals once the panel is hidden.
        if (static_cast<QKeyEvent *>(event)->key() == Qt::Key_Escape && isVisible())
            emit closeRequested();
        break;
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
    case QEvent::NonClientAreaMouseButtonPress: {
        // Widgets only: the same press reaches their window first.
        auto *widget = qobject_cast<QWidget *>(watched);
        if (widget && isVisible() && widget != this && !isAncestorOf(widget))
            emit closeRequested();
        break;
    }
    default: break;
    }
    return FloatingPanel::eventFilter(watched, event);
}

void HoverPopover::hideEvent(QHideEvent *event)
{
    FloatingPanel::hideEvent(event);
    if (m_watchingInput) {
        qApp->removeEventFilter(this);
        m_watchingInput = false;
    }
}

void HoverPopover::enterEvent(QEnterEvent *event)
{
    FloatingPanel::enterEvent(event);
    emit entered();
}

void HoverPopover::leaveEvent(QEvent *event)
{
    FloatingPanel::leaveEvent(event);
    emit left();
}

} // namespace vesk
