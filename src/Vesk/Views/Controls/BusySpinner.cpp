/*
 * Draws a ring of spokes whose brightest one moves on every 100 ms, a full turn in 0.8 seconds.
 * The show and hide events start and stop the timer, so a hidden spinner causes no repaints, and
 * m_step keeps its place in between.
 */
#include "Views/Controls/BusySpinner.h"

#include "Support/SystemColors.h"

#include <QPainter>

#include <cmath>

namespace vesk {

namespace {
constexpr int spokes = 8;
}

BusySpinner::BusySpinner(int side, QWidget *parent) : QWidget(parent), m_side(side)
{
    setFixedSize(side, side);
    m_timer.setInterval(100);
    connect(&m_timer, &QTimer::timeout, this, [this] {
        m_step = (m_step + 1) % spokes;
        update();
    });
    setAccessibleName(QStringLiteral("Running"));
}

void BusySpinner::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    m_timer.start();
}

void BusySpinner::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    m_timer.stop();
}

void BusySpinner::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QPointF centre(width() / 2.0, height() / 2.0);
    const qreal outer = m_side / 2.0 - 0.5;
    const qreal inner = outer * 0.45;
    QColor ink = SystemColors::secondaryLabel(palette());
    const float base = ink.alphaF();
    for (int i = 0; i < spokes; ++i) {
        // Steps since this spoke was the brightest; adding spokes keeps the remainder from going
        // negative. At step 1, spoke 3 has age (1 - 3 + 8) % 8 = 6 and 1 - 0.6 = 0.4 of the ink's
        // alpha.
        const int age = (m_step - i + spokes) % spokes;
        ink.setAlphaF(base * float(1.0 - 0.8 * age / spokes));
        painter.setPen(QPen(ink, std::max(1.2, m_side / 8.0), Qt::SolidLine, Qt::RoundCap));
        const qreal angle = 2 * M_PI * i / spokes;
        // Spoke 0 points up and the rest follow clockwise, since y grows downwards.
        const QPointF direction(std::sin(angle), -std::cos(angle));
        painter.drawLine(centre + direction * inner, centre + direction * outer);
    }
}

} // namespace vesk
