/*
 * Takes its fixed size from DataGridStyle, then on each paint fills the dirty part before laying
 * the separator over the bottom hairline, with the measures and colours the header view uses too.
 */
#include "Data/DataHeaderCornerView.h"

#include "Data/DataGridStyle.h"
#include "Support/SystemColors.h"

#include <QPaintEvent>
#include <QPainter>

namespace vesk {

DataHeaderCornerView::DataHeaderCornerView(QWidget *parent) : QWidget(parent)
{
    setFixedSize(DataGridStyle::cornerWidth, DataGridStyle::headerHeight);
}

void DataHeaderCornerView::paintEvent(QPaintEvent *event)
{
    QPainter painter(this);
    painter.fillRect(event->rect() & rect(), SystemColors::controlBackground(palette()));
    const qreal p = DataGridStyle::hairline(this);
    painter.fillRect(QRectF(0, height() - p, width(), p), SystemColors::separator(palette()));
}

} // namespace vesk
