#include "Views/Plots/PlotCard.h"

#include "Panes/PlotStore.h"
#include "Plots/PlotGeometry.h"

#include <QApplication>
#include <QDrag>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

namespace vesk {

namespace {

constexpr qreal shadowRadius = 12;
constexpr qreal shadowOffset = 4;
constexpr qreal shadowOpacity = 0.10;

} // namespace

PlotCard::PlotCard(qint64 page, QWidget *parent) : QWidget(parent), m_page(page)
{
    setObjectName(QStringLiteral("plotCard"));
    setMinimumSize(0, 0);
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);
}

void PlotCard::setImage(const QImage &image, const QUrl &file)
{
    m_image = image;
    m_file = file;
    update();
}

QRectF PlotCard::imageRect() const
{
    if (m_image.isNull())
        return {};
    const QSizeF size = QSizeF(m_image.size()) / m_image.devicePixelRatio();
    return PlotGeometry::aspectFit(size, QRectF(contentsRect()));
}

void PlotCard::paintEvent(QPaintEvent *)
{
    const QRectF image = imageRect();
    if (image.isEmpty())
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The shadow: rings fading outward, lower by the offset.
    const QRectF shadowed = image.translated(0, shadowOffset);
    const int rings = int(shadowRadius);
    for (int i = rings; i >= 1; --i) {
        const qreal t = 1.0 - qreal(i) / (rings + 1);
        QPainterPath ring;
        ring.addRoundedRect(shadowed.adjusted(-i, -i, i, i), cornerRadius + i, cornerRadius + i);
        painter.fillPath(ring, QColor(0, 0, 0, int(255 * shadowOpacity * t * t / 4)));
    }
    QPainterPath shape;
    shape.addRoundedRect(image, cornerRadius, cornerRadius);
    painter.save();
    painter.setClipPath(shape);
    painter.fillPath(shape, Qt::white);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(image, m_image);
    painter.restore();
    QPainterPath border;
    border.addRoundedRect(image.adjusted(0.5, 0.5, -0.5, -0.5), cornerRadius - 0.5, cornerRadius - 0.5);
    painter.setPen(QPen(QColor(0, 0, 0, int(255 * 0.06)), 1));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(border);
}

void PlotCard::mousePressEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton && imageRect().contains(event->position()))
        m_pressAt = event->position().toPoint();
    QWidget::mousePressEvent(event);
}

void PlotCard::mouseMoveEvent(QMouseEvent *event)
{
    if (!m_pressAt || !(event->buttons() & Qt::LeftButton)
        || (event->position().toPoint() - *m_pressAt).manhattanLength() < QApplication::startDragDistance())
        return;
    m_pressAt.reset();
    auto *data = new QMimeData;
    if (m_file.isValid())
        data->setUrls({m_file});
    data->setImageData(m_image);
    auto *drag = new QDrag(this);
    drag->setMimeData(data);
    QImage preview = m_image.scaledToWidth(std::min(200, m_image.width()), Qt::SmoothTransformation);
    preview.setDevicePixelRatio(1);
    drag->setPixmap(QPixmap::fromImage(preview));
    drag->exec(Qt::CopyAction);
}

void PlotCard::mouseReleaseEvent(QMouseEvent *event)
{
    m_pressAt.reset();
    QWidget::mouseReleaseEvent(event);
}

} // namespace vesk
