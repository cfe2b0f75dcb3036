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
}

void PlotStripThumbnail::setSelected(bool selected)
{
    if (selected == m_selected)
        return;
    m_selected = selected;
    update();
}

QImage PlotStripThumbnail::keepingLines(const QImage &larger, QSize pixels)
{
    if (larger.isNull() || pixels.isEmpty())
        return {};
    const QImage source = larger.convertToFormat(QImage::Format_ARGB32);
    QImage out(pixels, QImage::Format_ARGB32);
    const qreal sx = qreal(source.width()) / pixels.width();
    const qreal sy = qreal(source.height()) / pixels.height();
    for (int y = 0; y < pixels.height(); ++y) {
        const int y0 = int(y * sy);
        const int y1 = std::max(y0 + 1, std::min(source.height(), int((y + 1) * sy)));
        auto *row = reinterpret_cast<QRgb *>(out.scanLine(y));
        for (int x = 0; x < pixels.width(); ++x) {
            const int x0 = int(x * sx);
            const int x1 = std::max(x0 + 1, std::min(source.width(), int((x + 1) * sx)));
            int r = 255, g = 255, b = 255, a = 0;
            for (int v = y0; v < y1; ++v) {
                const auto *in = reinterpret_cast<const QRgb *>(source.constScanLine(v));
                for (int u = x0; u < x1; ++u) {
                    r = std::min(r, qRed(in[u]));
                    g = std::min(g, qGreen(in[u]));
                    b = std::min(b, qBlue(in[u]));
                    a = std::max(a, qAlpha(in[u]));
                }
            }
            row[x] = qRgba(r, g, b, a);
        }
    }
    return out;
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
    if (!page || !page->hasImage()) {
        // Not drawn yet: R draws a page once it is opened. Of the window's
        // colours, as the console's card for it.
        QColor faint = SystemColors::secondaryLabel(palette());
        faint.setAlphaF(0.1f);
        painter.fillPath(shape, faint);
        QFont font = painter.font();
        font.setPointSizeF(9);
        painter.setFont(font);
        painter.setPen(SystemColors::secondaryLabel(palette()));
        painter.drawText(frame, Qt::AlignCenter, QString::number(m_page));
    } else {
        painter.fillPath(shape, Qt::white);
        const QRectF fitted = PlotGeometry::aspectFit(page->imageSize(), frame);
        const qreal ratio = devicePixelRatioF();
        const QSize pixels = (fitted.size() * ratio).toSize();
        // Averaged straight down to this size a line fades to a faint grey;
        // averaged to the console's size first it still reads.
        QImage shown = keepingLines(m_store.thumbnail(m_page, pixels * 3, ratio), pixels);
        shown.setDevicePixelRatio(ratio);
        painter.drawImage(fitted, shown);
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
