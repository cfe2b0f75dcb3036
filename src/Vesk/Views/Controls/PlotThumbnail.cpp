/*
 * Shows one page of the plot store as a clickable picture. The page is looked up by number at each
 * use and its pointer never kept, so a page that leaves the store is simply no longer found.
 * storeChanged() turns the page's presence into m_shown, from which the size hints, the height for
 * a width and the visibility follow; paintEvent() then chooses between picture and card. The store
 * is held by reference and must outlive the button.
 */
#include "Views/Controls/PlotThumbnail.h"

#include "Panes/PlotStore.h"
#include "Plots/PlotGeometry.h"
#include "Support/SystemColors.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>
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
    // As wide as its row allows, up to its full size, as tall as its shape
    // makes that.
    QSizePolicy policy(QSizePolicy::Maximum, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    connect(this, &QAbstractButton::clicked, this, &PlotThumbnail::open);
    connect(&plots, &PlotStore::pagesChanged, this, &PlotThumbnail::storeChanged);
    // Sets m_shown and the tool tip from the store's present state, without waiting for its first
    // signal.
    storeChanged();
}

QSizeF PlotThumbnail::fittedSize(QSizeF size)
{
    // A side of one point or less counts as one, which avoids dividing by zero. For 300 × 600 the
    // factors are 0.8 and 0.25, and the smaller gives 75 × 150. A small size is enlarged: 120 × 75
    // doubles to 240 × 150.
    const qreal a = size.width() > 1 ? maxWidth / size.width() : maxWidth;
    const qreal b = size.height() > 1 ? maxHeight / size.height() : maxHeight;
    const qreal scale = std::min(a, b);
    return size * scale;
}

QSize PlotThumbnail::shownSize() const
{
    return m_shown;
}

QSize PlotThumbnail::minimumSizeHint() const
{
    if (m_shown.isEmpty())
        return {0, 0};
    const int width = std::min(minWidth, m_shown.width());
    return {width, heightForWidth(width)};
}

int PlotThumbnail::heightForWidth(int width) const
{
    if (m_shown.isEmpty())
        return 0;
    // The inner min keeps the lower bound from passing the upper one, which std::clamp does not
    // allow. With 240 × 150 shown, a width of 100 gives 62.5, rounded to 63, and a width of 20 is
    // raised to 60 and gives 38.
    const int shown = std::clamp(width, std::min(minWidth, m_shown.width()), m_shown.width());
    return int(std::lround(qreal(shown) * m_shown.height() / m_shown.width()));
}

void PlotThumbnail::storeChanged()
{
    const PlotStore::Page *page = m_plots.page(m_page);
    QSize shown;
    if (page) {
        const QSizeF fitted = room();
        shown = QSize(int(std::lround(fitted.width())), int(std::lround(fitted.height())));
    }
    // The failure is told only when there is neither a thumbnail nor a large picture to show
    // instead.
    const QString tip = page && page->problem && !page->hasThumbnail() && !page->hasImage()
                            ? QStringLiteral("Plot %1 could not be drawn: ").arg(m_page) + *page->problem
                            : QStringLiteral("Plot %1. Click to open it in the Plots pane.").arg(m_page);
    if (toolTip() != tip)
        setToolTip(tip);
    setVisible(!shown.isEmpty());
    // The row is laid out again only when the size changes; other changes in the store cost a
    // repaint.
    if (shown != m_shown) {
        m_shown = shown;
        setMaximumSize(shown.isEmpty() ? QSize(0, 0) : shown);
        updateGeometry();
    }
    update();
}

void PlotThumbnail::open()
{
    // Selected first, so that the page is already current when the callback runs.
    m_plots.setSelectedPage(m_page);
    if (m_showPlots)
        m_showPlots();
}

void PlotThumbnail::paintEvent(QPaintEvent *)
{
    const PlotStore::Page *page = m_plots.page(m_page);
    if (!page)
        return;
    // In view: R draws it small once it is free.
    if (m_wantThumbnail && page->needsThumbnail())
        m_wantThumbnail(m_page);
    // Scaled by the store once for this size: only thumbnails in view are
    // decoded, and fine lines keep their ink. A large picture shown in
    // the meantime keeps its own shape, centred on white.
    const qreal ratio = devicePixelRatioF();
    // The room's shape at the size the row gave, at its top left.
    const QRectF frame(QPointF(0, 0), QSizeF(m_shown).scaled(QSizeF(size()), Qt::KeepAspectRatio));
    const QSizeF source = page->hasThumbnail() ? PlotStore::thumbnailSize
                          : page->hasImage()   ? page->imageSize()
                                               : QSizeF();
    const QRectF fitted = source.isEmpty() ? frame : PlotGeometry::aspectFit(source, frame);
    const QImage picture =
        source.isEmpty() ? QImage() : m_plots.thumbnail(m_page, (fitted.size() * ratio).toSize(), ratio);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    QPainterPath shape;
    shape.addRoundedRect(frame, 8, 8);
    painter.save();
    painter.setClipPath(shape);
    if (!picture.isNull()) {
        painter.fillPath(shape, Qt::white);
        painter.drawImage(fitted, picture);
    } else {
        QColor faint = SystemColors::secondaryLabel(palette());
        faint.setAlphaF(0.08f);
        painter.fillPath(shape, faint);
        painter.setPen(SystemColors::secondaryLabel(palette()));
        const QString text = page->problem ? QStringLiteral("Plot %1 could not be drawn").arg(m_page)
                                           : QStringLiteral("Plot %1").arg(m_page);
        painter.drawText(frame.adjusted(8, 0, -8, 0), Qt::AlignCenter | Qt::TextWordWrap, text);
    }
    // Lifts the clip before the border is drawn, so that its edge is not cut.
    painter.restore();
    QPainterPath border;
    // Half a point inwards, the one-point line lies wholly inside the frame, and the radius
    // shrinks with it from 8 to 7.5.
    border.addRoundedRect(frame.adjusted(0.5, 0.5, -0.5, -0.5), 7.5, 7.5);
    painter.setPen(QPen(SystemColors::separator(palette()), 1));
    painter.drawPath(border);
}

} // namespace vesk
