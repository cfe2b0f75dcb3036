/*
 * Places widgets in wrapping rows by feeding item sizes to FlowRows and turning the rows it
 * returns into geometry. heightForWidth(), sizeHint() and setGeometry() all go through arrange(),
 * so the height reported for a width is the height the rows then take. Rows refer to items by
 * their index in m_items and are worked out anew on each call; nothing is cached, and changes to
 * items or settings only invalidate the layout.
 */
#include "Views/FlowLayout.h"

#include <QWidget>

#include <algorithm>

namespace vesk {

FlowLayout::FlowLayout(int spacing, QWidget *parent) : QLayout(parent), m_spacing(spacing)
{
    setContentsMargins(0, 0, 0, 0);
}

// The layout owns its items, and takeAt() hands each one over to be deleted. Widgets inside them
// belong to their parent.
FlowLayout::~FlowLayout()
{
    while (QLayoutItem *item = takeAt(0))
        delete item;
}

void FlowLayout::addItem(QLayoutItem *item)
{
    m_items.append(item);
    invalidate();
}

int FlowLayout::count() const
{
    return int(m_items.size());
}

QLayoutItem *FlowLayout::itemAt(int index) const
{
    return index >= 0 && index < m_items.size() ? m_items[index] : nullptr;
}

QLayoutItem *FlowLayout::takeAt(int index)
{
    if (index < 0 || index >= m_items.size())
        return nullptr;
    QLayoutItem *item = m_items.takeAt(index);
    invalidate();
    return item;
}

void FlowLayout::setSpacing(int spacing)
{
    if (spacing == m_spacing)
        return;
    m_spacing = spacing;
    invalidate();
}

void FlowLayout::setRowAlignment(Qt::Alignment alignment)
{
    if (alignment == m_rowAlignment)
        return;
    m_rowAlignment = alignment;
    invalidate();
}

QSize FlowLayout::placedSize(const QLayoutItem *item, int width)
{
    QSize size = item->sizeHint();
    const QWidget *widget = item->widget();
    // With a width of 200, a shrinkable widget hinting 300 gets 200, or 250 if that is its
    // minimum. Items without a widget keep their hint, as does everything at a negative width.
    if (width >= 0 && size.width() > width && widget
        && (widget->sizePolicy().horizontalPolicy() & QSizePolicy::ShrinkFlag))
        size.setWidth(std::max(width, item->minimumSize().width()));
    return size;
}

QList<FlowLayout::Row> FlowLayout::arrange(int width) const
{
    QList<QSize> sizes;
    sizes.reserve(m_items.size());
    // Hidden items get an invalid size instead of being left out, so the indices in the rows still
    // match m_items.
    for (const QLayoutItem *item : m_items)
        sizes.append(item->isEmpty() ? QSize() : placedSize(item, width));
    return FlowRows::arrange(sizes, width, m_spacing);
}

int FlowLayout::rowsHeight(const QList<Row> &rows, int spacing)
{
    return FlowRows::height(rows, spacing);
}

int FlowLayout::heightForWidth(int width) const
{
    const QMargins margins = contentsMargins();
    const int inner = qMax(0, width - margins.left() - margins.right());
    return rowsHeight(arrange(inner), m_spacing) + margins.top() + margins.bottom();
}

QSize FlowLayout::sizeHint() const
{
    const QList<Row> rows = arrange(-1);
    const QMargins margins = contentsMargins();
    const int width = rows.isEmpty() ? 0 : rows.first().width;
    return QSize(width + margins.left() + margins.right(),
                 rowsHeight(rows, m_spacing) + margins.top() + margins.bottom());
}

QSize FlowLayout::minimumSize() const
{
    int tallest = 0;
    for (const QLayoutItem *item : m_items) {
        if (!item->isEmpty())
            tallest = qMax(tallest, item->sizeHint().height());
    }
    const QMargins margins = contentsMargins();
    return QSize(margins.left() + margins.right(), tallest + margins.top() + margins.bottom());
}

void FlowLayout::setGeometry(const QRect &rect)
{
    QLayout::setGeometry(rect);
    const QRect area = rect.marginsRemoved(contentsMargins());
    int y = area.top();
    for (const Row &row : arrange(area.width())) {
        int x = area.left();
        if (m_rowAlignment & (Qt::AlignRight | Qt::AlignTrailing))
            x += std::max(0, area.width() - row.width);
        for (const int index : row.indices) {
            QLayoutItem *item = m_items[index];
            // Must be the same size arrange() counted, or items would overlap or leave gaps.
            const QSize size = placedSize(item, area.width());
            item->setGeometry(QRect(QPoint(x, y + (row.height - size.height()) / 2), size));
            x += size.width() + m_spacing;
        }
        y += row.height + m_spacing;
    }
}

} // namespace vesk
