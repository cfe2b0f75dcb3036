#include "Views/Plots/PlotStripThumbnail.h"

#include "Plots/PlotGeometry.h"
#include "Support/SystemColors.h"

#include <QPainter>
#include <QPainterPath>

namespace vesk {

PlotStripThumbnail::PlotStripThumbnail(qint64 page, QWidget *parent) : QAbstractButton(parent), m_page(page)
{
    setFixedSize(size);
    setCursor(Qt::PointingHandCursor);
    setToolTip(QStringLiteral("Plot %1").arg(page));
    setAccessibleName(toolTip());
}

void PlotStripThumbnail::setImage(const QImage &image)
{
    if (image.cacheKey() == m_image.cacheKey())
        return;
    m_image = image;
    update();
}

void PlotStripThumbnail::setSelected(bool selected)
{
    if (selected == m_selected)
        return;
    m_selected = selected;
    update();
}

void PlotStripThumbnail::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const QRectF frame(rect());
    QPainterPath shape;
    shape.addRoundedRect(frame, 6, 6);
    painter.save();
    painter.setClipPath(shape);
    painter.fillPath(shape, Qt::white);
    if (m_image.isNull()) {
        QColor faint = SystemColors::secondaryLabel(palette());
        faint.setAlphaF(0.1f);
        painter.fillPath(shape, faint);
    } else {
        const QSizeF imageSize = QSizeF(m_image.size()) / m_image.devicePixelRatio();
        painter.drawImage(PlotGeometry::aspectFit(imageSize, frame), m_image);
    }
    painter.restore();
    // Stroked inside the edge.
    const qreal line = m_selected ? 2 : 1;
    QColor ink = m_selected ? SystemColors::accent(palette()) : SystemColors::label(palette());
    if (!m_selected)
        ink.setAlphaF(0.12f);
    QPainterPath border;
    const qreal half = line / 2;
    border.addRoundedRect(frame.adjusted(half, half, -half, -half), 6 - half, 6 - half);
    painter.setPen(QPen(ink, line));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(border);
}

} // namespace vesk
