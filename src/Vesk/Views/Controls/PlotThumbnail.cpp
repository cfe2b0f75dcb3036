#include "Views/Controls/PlotThumbnail.h"

#include "Panes/PlotStore.h"
#include "Support/SystemColors.h"

#include <QPainter>
#include <QPainterPath>

#include <cmath>
#include <utility>

namespace vesk {

PlotThumbnail::PlotThumbnail(PlotStore &plots, qint64 page, std::function<void()> showPlots, QWidget *parent)
    : QAbstractButton(parent), m_plots(plots), m_page(page), m_showPlots(std::move(showPlots))
{
    setObjectName(QStringLiteral("plotThumbnail"));
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::NoFocus);
    setToolTip(QStringLiteral("Plot %1. Click to open it in the Plots pane.").arg(page));
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    connect(this, &QAbstractButton::clicked, this, &PlotThumbnail::open);
    connect(&plots, &PlotStore::pagesChanged, this, &PlotThumbnail::storeChanged);
    storeChanged();
}

QSizeF PlotThumbnail::fittedSize(QSizeF size)
{
    const qreal a = size.width() > 1 ? maxWidth / size.width() : maxWidth;
    const qreal b = size.height() > 1 ? maxHeight / size.height() : maxHeight;
    const qreal scale = std::min(a, b);
    return size * scale;
}

QSizeF PlotThumbnail::placeholderSize(const PlotStore &plots)
{
    return fittedSize(plots.drawingSize());
}

QSize PlotThumbnail::shownSize() const
{
    return m_shown;
}

void PlotThumbnail::storeChanged()
{
    const PlotStore::Page *page = m_plots.page(m_page);
    QSize shown;
    if (page) {
        const QSizeF fitted = page->hasImage() ? fittedSize(page->imageSize()) : placeholderSize(m_plots);
        shown = QSize(int(std::lround(fitted.width())), int(std::lround(fitted.height())));
    }
    setVisible(!shown.isEmpty());
    if (shown != m_shown) {
        m_shown = shown;
        setFixedSize(shown.isEmpty() ? QSize(0, 0) : shown);
        updateGeometry();
    }
    update();
}

void PlotThumbnail::open()
{
    m_plots.setSelectedPage(m_page);
    if (m_showPlots)
        m_showPlots();
}

void PlotThumbnail::paintEvent(QPaintEvent *)
{
    const PlotStore::Page *page = m_plots.page(m_page);
    if (!page)
        return;
    // Scaled by the store once for this size: only thumbnails in view are
    // decoded, and fine lines keep their ink.
    const qreal ratio = devicePixelRatioF();
    const QImage picture =
        page->hasImage() ? m_plots.thumbnail(m_page, (QSizeF(size()) * ratio).toSize(), ratio) : QImage();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const QRectF frame(rect());
    QPainterPath shape;
    shape.addRoundedRect(frame, 8, 8);
    painter.save();
    painter.setClipPath(shape);
    if (!picture.isNull()) {
        painter.drawImage(frame, picture);
    } else {
        QColor faint = SystemColors::secondaryLabel(palette());
        faint.setAlphaF(0.08f);
        painter.fillPath(shape, faint);
        painter.setPen(SystemColors::secondaryLabel(palette()));
        painter.drawText(frame, Qt::AlignCenter, QStringLiteral("Plot %1").arg(m_page));
    }
    painter.restore();
    QPainterPath border;
    border.addRoundedRect(frame.adjusted(0.5, 0.5, -0.5, -0.5), 7.5, 7.5);
    painter.setPen(QPen(SystemColors::separator(palette()), 1));
    painter.drawPath(border);
}

} // namespace vesk
