/*
 * Turns mouse events on a thin strip into drag and double-click signals. A left press stores the
 * position, later moves emit dragged(), and the release clears the position and emits dragEnded()
 * only if a drag had begun.
 */
#include "Views/Window/SplitHandle.h"

#include <QMouseEvent>

namespace vesk {

SplitHandle::SplitHandle(QWidget *parent) : QWidget(parent)
{
    setCursor(Qt::SplitVCursor);
    setToolTip(QStringLiteral("Drag to resize the console. Double-click to reset."));
    setAttribute(Qt::WA_NoSystemBackground);
    setFixedHeight(gripHeight);
}

void SplitHandle::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return QWidget::mousePressEvent(event);
    m_pressedAt = event->globalPosition().toPoint();
    m_dragging = false;
}

void SplitHandle::mouseMoveEvent(QMouseEvent *event)
{
    if (!m_pressedAt)
        return;
    // Global positions, since the strip itself may move during the drag.
    const QPoint at = event->globalPosition().toPoint();
    // Once a drag has begun, moves back to the starting row are still reported.
    if (!m_dragging && std::abs(at.y() - m_pressedAt->y()) < 1)
        return;
    m_dragging = true;
    emit dragged(parentWidget() ? parentWidget()->mapFromGlobal(at).y() : at.y());
}

void SplitHandle::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton || !m_pressedAt)
        return QWidget::mouseReleaseEvent(event);
    m_pressedAt.reset();
    if (std::exchange(m_dragging, false))
        emit dragEnded();
}

// Qt sends this in place of the second press, so m_pressedAt stays empty and no drag follows.
void SplitHandle::mouseDoubleClickEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton)
        emit doubleClicked();
}

} // namespace vesk
