#pragma once

// A page of the plot store drawn by hand, for the assistant's thumbnails.
#include "App/Workspace.h"
#include "Panes/PlotStore.h"

#include <QImage>
#include <QPainter>
#include <QString>
#include <QUrl>

#include <gtest/gtest.h>

#include <cmath>

namespace vesk::test {

// A blue curve in a black frame, with axis ticks along the frame's right
// and bottom edges, on white; saved in `folder` and recorded as `page`.
inline void addPlot(Workspace &workspace, qint64 page, const QString &folder)
{
    QImage image(640, 400, QImage::Format_ARGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(QColor(70, 130, 180), 6));
    for (int x = 40; x < 600; x += 8)
        painter.drawPoint(x, int(200 + 140 * std::sin(x / 60.0)));
    painter.setPen(QPen(Qt::black, 2));
    painter.drawRect(30, 30, 580, 340);
    for (int y = 60; y < 370; y += 60)
        painter.drawLine(610, y, 622, y);
    painter.end();
    const QString file = folder + QStringLiteral("/plot-%1.png").arg(page);
    ASSERT_TRUE(image.save(file));
    workspace.plots().update(page, QUrl::fromLocalFile(file), true, std::nullopt);
    ASSERT_NE(workspace.plots().page(page), nullptr);
}

} // namespace vesk::test
