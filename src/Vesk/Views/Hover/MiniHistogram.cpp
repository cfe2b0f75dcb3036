/*
 * Turns a list of numbers into bar rectangles and fills them with a translucent accent colour. The
 * geometry is a pure static function that painting calls anew with the current size, so a resize
 * needs no cached state to be refreshed.
 */
#include "Views/Hover/MiniHistogram.h"

#include "Support/SystemColors.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>

namespace vesk {

MiniHistogram::MiniHistogram(QList<double> values, QWidget *parent) : QWidget(parent), m_values(std::move(values))
{
    setFixedHeight(36);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

QList<QRectF> MiniHistogram::bars(const QList<double> &values, QSizeF size)
{
    QList<QRectF> out;
    if (values.isEmpty())
        return out;
    double scale = 1;
    for (double value : values)
        scale = std::max(scale, value);
    // Values 0, 2 and 4 in a 30 by 36 area give slots of 10, bars 9 wide and heights of 1, 18 and
    // 36.
    const qreal slot = size.width() / qreal(values.size());
    const qreal width = std::max<qreal>(slot - 1, 1);
    for (qsizetype i = 0; i < values.size(); ++i) {
        const qreal height = std::max<qreal>(values.at(i) / scale * size.height(), 1);
        out.append(QRectF(qreal(i) * slot, size.height() - height, width, height));
    }
    return out;
}

void MiniHistogram::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing, true);
    QColor fill = SystemColors::accent(palette());
    fill.setAlphaF(0.55f);
    for (const QRectF &bar : bars(m_values, size())) {
        QPainterPath path;
        path.addRoundedRect(bar, 1.5, 1.5);
        painter.fillPath(path, fill);
    }
}

} // namespace vesk
