#include "Views/Plots/PlotStripThumbnail.h"

#include "Panes/PlotStore.h"
#include "Plots/PlotGeometry.h"
#include "Support/SystemColors.h"

#include <QPainter>
#include <QPainterPath>

namespace vesk {

PlotStripThumbnail::PlotStripThumbnail(const PlotStore &store, qint64 page, QWidget *parent)
    : QAbstractButton(parent), m_store(store), m_page(page)
{
    setFixedSize(size);
    setCursor(Qt::PointingHandCursor);
    setToolTip(QStringLiteral("Plot %1").arg(page));
    setAccessibleName(toolTip());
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
    const PlotStore::Page *page = m_store.page(m_page);
    if (!page || !page->hasImage()) {
        QColor faint = SystemColors::secondaryLabel(palette());
        faint.setAlphaF(0.1f);
        painter.fillPath(shape, faint);
    } else {
        const QRectF fitted = PlotGeometry::aspectFit(page->imageSize(), frame);
        const qreal ratio = devicePixelRatioF();
        const QSize pixels = (fitted.size() * ratio).toSize();
        painter.drawImage(fitted, m_store.thumbnail(m_page, pixels, ratio));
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
