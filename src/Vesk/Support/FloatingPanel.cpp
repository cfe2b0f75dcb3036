/*
 * Gives a frameless window its rounded outline twice from one radius: as the painted face with its
 * edge, and as a window mask rebuilt at each resize. attach may hide the panel, so it has to run
 * before the panel is shown.
 */
#include "Support/FloatingPanel.h"

#include "Preferences/AppAppearance.h"

#include <QBitmap>
#include <QPainter>
#include <QPainterPath>
#include <QWindow>

namespace vesk {

FloatingPanel::FloatingPanel(qreal radius, Qt::WindowFlags extraFlags)
    : QWidget(nullptr, flags | extraFlags), m_radius(radius)
{
    setAttribute(Qt::WA_ShowWithoutActivating);
    setAttribute(Qt::WA_X11DoNotAcceptFocus);
    setFocusPolicy(Qt::NoFocus);
}

QBitmap FloatingPanel::roundedMask(const QSize &size, qreal radius)
{
    QBitmap mask(size);
    mask.fill(Qt::color0);
    QPainter painter(&mask);
    painter.setRenderHint(QPainter::Antialiasing, false);
    QPainterPath path;
    path.addRoundedRect(QRectF(QPointF(0, 0), QSizeF(size)), radius, radius);
    painter.fillPath(path, Qt::color1);
    return mask;
}

void FloatingPanel::attach(const QWidget *parent)
{
    QWindow *transient = parent && parent->window() ? parent->window()->windowHandle() : nullptr;
    // A widget has no QWindow until its native window exists; winId() creates it, as there is
    // nothing to set the parent on before.
    if (!windowHandle())
        winId();
    QWindow *window = windowHandle();
    if (!window || window->transientParent() == transient)
        return;
    // A shown popup keeps the parent it was mapped with.
    if (isVisible())
        hide();
    // The panel is left hidden here; showing it again is up to the caller.
    window->setTransientParent(transient);
}

void FloatingPanel::paintFace(QPainter &painter) const
{
    painter.setRenderHint(QPainter::Antialiasing, true);
    QPainterPath face;
    // The half-pixel inset centres the one-pixel pen on pixel centres. On whole coordinates the
    // edge would blur over two pixels, the outer one outside the widget.
    face.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), m_radius, m_radius);
    // Lifted off a dark editor, as a menu is.
    const QColor base = palette().color(QPalette::Active, QPalette::Base);
    painter.fillPath(face, AppAppearances::isDark(palette()) ? base.lighter(135) : base);
    QColor edge = palette().color(QPalette::Active, QPalette::Text);
    edge.setAlphaF(0.22f);
    painter.setPen(QPen(edge, 1));
    painter.drawPath(face);
}

void FloatingPanel::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    paintFace(painter);
}

void FloatingPanel::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    setMask(roundedMask(size(), m_radius));
}

} // namespace vesk
