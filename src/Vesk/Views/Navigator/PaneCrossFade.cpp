/*
 * Covers a widget with a picture of its former content and fades that picture out. The constructor
 * starts the fade at once; each new value repaints, and the end deletes the overlay. Meanwhile an
 * event filter on the covered widget keeps size and stacking right.
 */
#include "Views/Navigator/PaneCrossFade.h"

#include <QEvent>
#include <QPainter>

namespace vesk {

PaneCrossFade::PaneCrossFade(const QPixmap &before, QWidget *over) : QWidget(over), m_before(before)
{
    setObjectName(QStringLiteral("paneCrossFade"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::NoFocus);
    setGeometry(over->rect());
    over->installEventFilter(this);
    m_fade.setDuration(durationMs);
    // The curve is fast at first: halfway, at 110 ms, the opacity is already down to 0.125.
    m_fade.setEasingCurve(QEasingCurve::OutCubic);
    m_fade.setStartValue(1.0);
    m_fade.setEndValue(0.0);
    connect(&m_fade, &QVariantAnimation::valueChanged, this, qOverload<>(&QWidget::update));
    connect(&m_fade, &QVariantAnimation::finished, this, &QObject::deleteLater);
    raise();
    show();
    m_fade.start();
}

qreal PaneCrossFade::opacity() const
{
    // Zero when not running, so a repaint between the end and the deferred deletion shows nothing.
    return m_fade.state() == QAbstractAnimation::Running ? m_fade.currentValue().toReal() : 0.0;
}

bool PaneCrossFade::eventFilter(QObject *watched, QEvent *event)
{
    // Kept over the whole pane, and above the content added after it.
    if (watched == parent()) {
        if (event->type() == QEvent::Resize)
            setGeometry(parentWidget()->rect());
        else if (event->type() == QEvent::ChildAdded)
            raise();
    }
    // The events are watched, not consumed.
    return QWidget::eventFilter(watched, event);
}

void PaneCrossFade::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setOpacity(opacity());
    painter.drawPixmap(rect().topLeft(), m_before);
}

} // namespace vesk
