/*
 * Sets up, parents and paints the floating panels, so that each behaves and looks the same.
 */
#include "Editor/PopupWindows.h"


#include "Preferences/AppAppearance.h"

#include <QPainter>
#include <QPainterPath>
#include <QWidget>
#include <QWindow>

namespace vesk::PopupWindows {

void configure(QWidget &panel)
{
    panel.setAttribute(Qt::WA_ShowWithoutActivating);
    panel.setAttribute(Qt::WA_X11DoNotAcceptFocus);
    panel.setFocusPolicy(Qt::NoFocus);
}

// May leave a visible panel hidden, so the caller has to show it after this call, not before. A
// null `parent` clears the transient parent.
void attach(QWidget &panel, const QWidget *parent)
{
    QWindow *transient = parent && parent->window() ? parent->window()->windowHandle() : nullptr;
    // winId() makes Qt create the native window; before that there is no window handle to give a
    // parent to.
    if (!panel.windowHandle())
        panel.winId();
    QWindow *window = panel.windowHandle();
    if (!window || window->transientParent() == transient)
        return;
    // A shown popup keeps the parent it was mapped with.
    if (panel.isVisible())
        panel.hide();
    window->setTransientParent(transient);
}

void paintBackground(QPainter &painter, const QRect &rect, qreal radius, const QPalette &palette)
{
    painter.setRenderHint(QPainter::Antialiasing, true);
    QPainterPath face;
    // Inset by half a unit, so the edge line, 1 wide, stays inside `rect`.
    face.addRoundedRect(QRectF(rect).adjusted(0.5, 0.5, -0.5, -0.5), radius, radius);
    // Lifted off a dark editor, as a menu is.
    const QColor base = palette.color(QPalette::Active, QPalette::Base);
    painter.fillPath(face, AppAppearances::isDark(palette) ? base.lighter(135) : base);
    QColor edge = palette.color(QPalette::Active, QPalette::Text);
    edge.setAlphaF(0.22f);
    painter.setPen(QPen(edge, 1));
    painter.drawPath(face);
}

} // namespace vesk::PopupWindows
