/*
 * Paints one page of the strip, looking it up in the store by id on each paint instead of holding
 * its data. paintEvent also sends the request for a missing thumbnail, so a tile that is not
 * painted asks for nothing. The picture, a substitute or a numbered tile is drawn inside a rounded
 * clip, and the border goes on top after the clip is lifted.
 */
#include "Views/Plots/PlotStripThumbnail.h"

#include "Panes/PlotStore.h"
#include "Plots/PlotGeometry.h"
#include "Support/SystemColors.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>

namespace vesk {

PlotStripThumbnail::PlotStripThumbnail(const PlotStore &store, qint64 page, QWidget *parent)
    : QAbstractButton(parent), m_store(store), m_page(page)
{
    setFixedSize(size);
    setCursor(Qt::PointingHandCursor);
    setToolTip(QStringLiteral("Plot %1").arg(page));
    setAccessibleName(toolTip());
    // The reason goes into the tooltip only when the page has neither a thumbnail nor a large
    // picture. The tile is the connection's context, so the connection ends with it.
    connect(&store, &PlotStore::pagesChanged, this, [this] {
        const PlotStore::Page *shown = m_store.page(m_page);
        const QString tip = shown && shown->problem && !shown->hasThumbnail() && !shown->hasImage()
                                ? QStringLiteral("Plot %1 could not be drawn: ").arg(m_page) + *shown->problem
                                : QStringLiteral("Plot %1").arg(m_page);
        if (toolTip() != tip)
            setToolTip(tip);
    });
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
    const PlotStore::Page *page = m_store.page(m_page);
    // Asked again on each paint for as long as the page needs one, so the receiver must cope with
    // repeated requests.
    if (page && m_wantThumbnail && page->needsThumbnail())
        m_wantThumbnail(m_page);
    // The thumbnail comes before the large picture. An empty size means there is nothing to fit,
    // and the numbered tile is drawn.
    const QSizeF source = !page                 ? QSizeF()
                          : page->hasThumbnail() ? PlotStore::thumbnailSize
                          : page->hasImage()     ? page->imageSize()
                                                 : QSizeF();
    QImage shown;
    QRectF fitted;
    if (!source.isEmpty()) {
        fitted = PlotGeometry::aspectFit(source, frame);
        // The store is asked for device pixels: a fit of 80 by 58 at a ratio of 2 asks for 160 by
        // 116.
        const qreal ratio = devicePixelRatioF();
        // Brought down by the store with each line kept as dark as drawn.
        shown = m_store.thumbnail(m_page, (fitted.size() * ratio).toSize(), ratio);
    }
    if (shown.isNull()) {
        // Not drawn yet: R draws it once it is in view and R is free. Of the
        // window's colours, as the console's card for it.
        QColor faint = SystemColors::secondaryLabel(palette());
        faint.setAlphaF(0.1f);
        painter.fillPath(shape, faint);
        QFont font = painter.font();
        font.setPointSizeF(9);
        painter.setFont(font);
        painter.setPen(SystemColors::secondaryLabel(palette()));
        const bool failed = page && page->problem;
        painter.drawText(frame, Qt::AlignCenter,
                         failed ? QStringLiteral("%1\nnot drawn").arg(m_page) : QString::number(m_page));
    } else {
        painter.fillPath(shape, Qt::white);
        painter.drawImage(fitted, shown);
    }
    painter.restore();
    // Stroked inside the edge.
    const qreal line = m_selected ? 2 : 1;
    QColor ink = m_selected ? SystemColors::accent(palette()) : SystemColors::label(palette());
    if (!m_selected)
        ink.setAlphaF(0.12f);
    QPainterPath border;
    // A pen is centred on its path, so the path moves in by half the line. Selected, the line is 2
    // wide, the inset 1 and the radius 5; otherwise they are 1, 0.5 and 5.5. The outer edge keeps
    // the radius of 6 either way.
    const qreal half = line / 2;
    border.addRoundedRect(frame.adjusted(half, half, -half, -half), 6 - half, 6 - half);
    painter.setPen(QPen(ink, line));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(border);
}

} // namespace vesk
