/*
 * A push button that fades in and out over the plot, driven by one opacity effect and one
 * animation that the constructor sets up. Both directions share that animation, so the flag set by
 * setPresent tells its finished handler whether the button should now be hidden.
 */
#include "Views/Plots/ResetZoomButton.h"

#include "Support/Symbols.h"
#include "Support/SystemFonts.h"
#include "Views/Plots/PlotCalloutStyle.h"

#include <QGraphicsOpacityEffect>
#include <QPropertyAnimation>

namespace vesk {

ResetZoomButton::ResetZoomButton(QWidget *parent) : QPushButton(parent)
{
    setObjectName(QStringLiteral("resetZoomButton"));
    setText(QStringLiteral("Reset Zoom"));
    setToolTip(QStringLiteral("Show the whole plot again (or double-click it)"));
    setAccessibleName(QStringLiteral("Reset Zoom"));
    setFont(SystemFonts::system(11.5, QFont::Medium));
    setPalette(PlotCalloutStyle::palette());
    setIcon(Symbols::icon(QStringLiteral("arrow.counterclockwise"), PlotCalloutStyle::text(), 12));
    setIconSize(QSize(12, 12));
    setAutoDefault(false);
    setFocusPolicy(Qt::NoFocus);
    setCursor(Qt::ArrowCursor);
    resize(sizeHint());
    m_opacity = new QGraphicsOpacityEffect(this);
    m_opacity->setOpacity(0);
    setGraphicsEffect(m_opacity);
    m_fade = new QPropertyAnimation(m_opacity, "opacity", this);
    m_fade->setDuration(fadeMs);
    m_fade->setEasingCurve(QEasingCurve::OutCubic);
    connect(m_fade, &QPropertyAnimation::finished, this, [this] {
        // A completed fade-in arrives here too, so only a button that is still unwanted is hidden.
        if (!m_present)
            hide();
    });
    hide();
}

void ResetZoomButton::setPresent(bool present)
{
    if (present == m_present)
        return;
    m_present = present;
    m_fade->stop();
    // Starting from the current opacity keeps a reversal smooth: turned back at 0.4, the fade goes
    // on from 0.4.
    m_fade->setStartValue(m_opacity->opacity());
    m_fade->setEndValue(present ? 1.0 : 0.0);
    if (present) {
        show();
        raise();
    }
    m_fade->start();
}

} // namespace vesk
