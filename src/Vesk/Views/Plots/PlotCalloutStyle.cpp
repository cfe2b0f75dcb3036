/*
 * Gives callouts a fixed light look that does not follow a dark application palette. makeCallout
 * sets up a widget's attributes, palette and shadow, but the backing is not part of that: the
 * widget's own painting has to call paintBacking with its shape.
 */
#include "Views/Plots/PlotCalloutStyle.h"

#include <QApplication>
#include <QGraphicsDropShadowEffect>
#include <QPainter>
#include <QPainterPath>
#include <QStyle>
#include <QWidget>

namespace vesk {

QPalette PlotCalloutStyle::palette()
{
    QPalette light;
    light.setColor(QPalette::Window, QColor(0xEC, 0xEC, 0xEC));
    light.setColor(QPalette::Base, Qt::white);
    light.setColor(QPalette::Button, QColor(0xF6, 0xF6, 0xF6));
    light.setColor(QPalette::Light, Qt::white);
    light.setColor(QPalette::Midlight, QColor(0xE3, 0xE3, 0xE3));
    light.setColor(QPalette::Mid, QColor(0xB8, 0xB8, 0xB8));
    light.setColor(QPalette::Dark, QColor(0x9F, 0x9F, 0x9F));
    light.setColor(QPalette::Shadow, QColor(0x76, 0x76, 0x76));
    // Setting a role without naming a colour group covers the disabled and inactive states too, so
    // text looks the same in all of them.
    for (QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        light.setColor(role, text());
    light.setColor(QPalette::ToolTipBase, QColor(0xFF, 0xFF, 0xDC));
    light.setColor(QPalette::ToolTipText, Qt::black);
    return light;
}

QColor PlotCalloutStyle::text()
{
    // An alpha of 217 out of 255 is black at about 85%.
    return QColor(0, 0, 0, 217);
}

QColor PlotCalloutStyle::secondaryText()
{
    return QColor(60, 60, 67, 153);
}

void PlotCalloutStyle::paintBacking(QPainter &painter, const QPainterPath &shape)
{
    // Saving and restoring gives the caller back its own pen, brush and render hints.
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    // 255 * 0.92 = 234.6 rounds to 235, so a little of what lies beneath shows through.
    painter.fillPath(shape, QColor(255, 255, 255, qRound(255 * 0.92)));
    painter.setPen(QPen(QColor(0, 0, 0, qRound(255 * 0.08)), 0.5));
    // Without this, drawPath would also fill the shape with whatever brush the caller had set.
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(shape);
    painter.restore();
}

void PlotCalloutStyle::addShadow(QWidget *widget)
{
    auto *shadow = new QGraphicsDropShadowEffect(widget);
    shadow->setColor(QColor(0, 0, 0, qRound(255 * 0.12)));
    // The blur radius is about twice a shadow's radius.
    shadow->setBlurRadius(12);
    shadow->setOffset(0, 2);
    // The widget takes ownership of the effect and can have only one, so this replaces any earlier
    // effect.
    widget->setGraphicsEffect(shadow);
}

void PlotCalloutStyle::makeCallout(QWidget *widget)
{
    // Mouse events pass through to what lies beneath, so the callout does not get in the way of
    // hovering or clicking there.
    widget->setAttribute(Qt::WA_TransparentForMouseEvents);
    widget->setAttribute(Qt::WA_NoSystemBackground);
    widget->setFocusPolicy(Qt::NoFocus);
    widget->setPalette(palette());
    addShadow(widget);
}

} // namespace vesk
