/*
 * Paints the header's sections and turns mouse input on them into a press, a menu request or a
 * tooltip. Painting and hit testing share one geometry: sectionLeft and sectionRect pin section 0
 * to the left edge, and columnAtX tests it first, so what is drawn on top is also what the mouse
 * finds. Each paint asks the grid afresh for a section's item; the view itself keeps only the grid
 * pointer and the pressed column. Presses not held back here go on to QHeaderView, which does the
 * clicking and resizing.
 */
#include "Data/DataHeaderView.h"

#include "Data/DataGridController.h"
#include "Data/DataGridStyle.h"
#include "Data/DataSparkline.h"
#include "Support/ColorContrast.h"
#include "Support/Symbols.h"
#include "Support/SystemColors.h"

#include <QContextMenuEvent>
#include <QFontMetricsF>
#include <QHelpEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QToolTip>

#include <cmath>

namespace vesk {

namespace {

qreal lineHeight(const QFont &font)
{
    const QFontMetricsF metrics(font);
    // Leading is left out, and rounding up keeps each text line a whole number of points high.
    return std::ceil(metrics.ascent() + metrics.descent());
}

} // namespace

DataHeaderView::DataHeaderView(QWidget *parent) : QHeaderView(Qt::Horizontal, parent)
{
    setSectionsClickable(true);
    setSectionsMovable(false);
    setSortIndicatorShown(false);
    setHighlightSections(false);
    setStretchLastSection(false);
    setCascadingSectionResizes(false);
    setMinimumSectionSize(28);
    setDefaultSectionSize(100);
    setFixedHeight(DataGridStyle::headerHeight);
    setFocusPolicy(Qt::NoFocus);
    setFrameShape(QFrame::NoFrame);
}

QSize DataHeaderView::sizeHint() const
{
    return QSize(qMax(length(), 640), DataGridStyle::headerHeight);
}

void DataHeaderView::setPressedColumn(int column)
{
    if (column == m_pressedColumn)
        return;
    // Both the section losing the darkening and the one gaining it need a repaint. The range test
    // skips −1 and an old index beyond a section count that has since shrunk. update() only
    // schedules the paint, so setting the member afterwards is in time.
    for (const int old : {m_pressedColumn, column}) {
        if (old >= 0 && old < count())
            viewport()->update(sectionRect(old));
    }
    m_pressedColumn = column;
}

QRect DataHeaderView::sectionRect(int column) const
{
    return QRect(sectionLeft(column), 0, sectionSize(column), viewport()->height());
}

int DataHeaderView::sectionLeft(int column) const
{
    return column == 0 ? 0 : sectionViewportPosition(column);
}

int DataHeaderView::columnAtX(int x) const
{
    // Once scrolled, logicalIndexAt would name the data column underneath. With section 0 60 wide
    // and an offset of 100, x = 30 is content position 130, yet the answer must be 0.
    if (count() > 0 && x >= 0 && x < sectionSize(0))
        return 0;
    return logicalIndexAt(x);
}

QPixmap DataHeaderView::sortIndicator(DataHeaderItem::Sort sort) const
{
    // Anything but ascending gets the down chevron, so the caller rules out Sort::none first.
    const QString name = sort == DataHeaderItem::Sort::ascending ? QStringLiteral("chevron.up")
                                                                 : QStringLiteral("chevron.down");
    return Symbols::pixmap(name, 9, SystemColors::secondaryLabel(palette()), devicePixelRatioF());
}

void DataHeaderView::paintEvent(QPaintEvent *event)
{
    QPainter painter(viewport());
    const QRect bounds = viewport()->rect();
    const QRect dirty = event->rect() & bounds;
    painter.fillRect(dirty, SystemColors::controlBackground(palette()));
    const qreal p = DataGridStyle::hairline(this);
    const QColor separator = SystemColors::separator(palette());
    // The row labels last, over the columns that scrolled under them.
    const int columns = count();
    for (int at = 1; at <= columns; ++at) {
        // With 4 sections, at runs 1, 2, 3, 4 and column runs 1, 2, 3, 0. With no sections the
        // loop body never runs, so there is no modulo by zero.
        const int column = at % columns;
        const QRect rect = sectionRect(column);
        // Sections cannot be moved, so all later ones lie further right. With 50 sections, at
        // becomes 49, this section fails the intersection test below, and the increment to 50
        // leads straight to section 0.
        if (column != 0 && rect.left() > dirty.right())
            at = columns - 1;
        if (!rect.intersects(dirty))
            continue;
        // Wipes out what the scrolled columns have just drawn in this area.
        if (column == 0)
            painter.fillRect(rect & dirty, SystemColors::controlBackground(palette()));
        if (m_grid) {
            if (const std::optional<DataHeaderItem> item = m_grid->headerItem(column)) {
                painter.save();
                drawColumn(painter, *item, column == m_pressedColumn, rect);
                painter.restore();
            }
        }
        // Outside the test for an item, so a section without one still gets its right edge.
        painter.fillRect(QRectF(rect.x() + rect.width() - p, rect.y(), p, rect.height()), separator);
    }
    painter.fillRect(QRectF(dirty.x(), bounds.height() - p, dirty.width(), p), separator);
}

void DataHeaderView::drawColumn(QPainter &painter, const DataHeaderItem &item, bool pressed, const QRectF &r)
{
    const QPalette &colors = palette();
    const QColor accent = SystemColors::accent(colors);
    if (item.isSelected)
        painter.fillRect(r, SystemColors::withAlpha(accent, 0.1));
    if (pressed)
        painter.fillRect(r, SystemColors::withAlpha(SystemColors::label(colors), 0.06));
    const QRectF c = r.adjusted(contentInset, 0, -contentInset, 0);
    // Insets of 8 on both sides mean a section 20 wide or less shows its tints but no text.
    if (c.width() <= 4)
        return;
    const QFont &nameFont = DataGridStyle::headerNameFont();
    const QFont &typeFont = DataGridStyle::headerTypeFont();
    const qreal p = DataGridStyle::hairline(this);
    const qreal n = lineHeight(nameFont);
    const qreal t = lineHeight(typeFont);
    // Centres name, gap of 4 and kind in the height above the bottom line. For a height of 52, p =
    // 0.5, n = 15 and t = 12, the rest is 20.5, so y is 10 below the top.
    const qreal y = r.y() + std::floor((r.height() - p - n - 4 - t) / 2);
    QRectF nameRect(c.x(), y, c.width(), n);

    if (item.sort != DataHeaderItem::Sort::none) {
        const QPixmap chevron = sortIndicator(item.sort);
        // The size in points; the pixmap's own size counts device pixels.
        const QSizeF size = chevron.deviceIndependentSize();
        const qreal top = std::round(nameRect.center().y() - size.height() / 2);
        painter.drawPixmap(QPointF(c.x() + c.width() - size.width(), top), chevron);
        nameRect.setWidth(qMax(c.width() - size.width() - 4, qreal(0)));
    }

    painter.setFont(nameFont);
    painter.setPen(SystemColors::label(colors));
    const QFontMetricsF nameMetrics(nameFont);
    painter.drawText(nameRect, Qt::AlignLeft | Qt::AlignTop,
                     nameMetrics.elidedText(item.name, Qt::ElideRight, nameRect.width()));

    const qreal kindTop = nameRect.y() + nameRect.height() + 4;
    const QString kind = item.kind.shortLabel();
    const QFontMetricsF typeMetrics(typeFont);
    const qreal kindWidth = qMin(std::ceil(typeMetrics.horizontalAdvance(kind)), c.width());
    painter.setFont(typeFont);
    painter.setPen(SystemColors::secondaryLabel(colors));
    painter.drawText(QRectF(c.x(), kindTop, kindWidth, t), Qt::AlignLeft | Qt::AlignTop,
                     typeMetrics.elidedText(kind, Qt::ElideRight, kindWidth));

    if (!item.profile)
        return;
    // The chart gets what the kind leaves after a gap of 8, up to 96. A section 100 wide has 84
    // inside its insets: a kind 30 wide leaves 46, while one 62 wide leaves 14 and so no chart.
    const qreal space = qMin(c.x() + c.width() - (c.x() + kindWidth + 8), qreal(96));
    if (space < 16)
        return;
    // Puts the bottom of the 12-point chart at the kind's text baseline, to the nearest point.
    const qreal chartTop = std::round(kindTop + typeMetrics.ascent() - 12);
    const DataSparkline chart = DataSparkline::make(
        *item.profile, QRectF(c.x() + c.width() - space, chartTop, space, 12), devicePixelRatioF(), p);
    // On the header's ground, tinted where the column is selected.
    QColor ground = SystemColors::controlBackground(colors);
    // The same 0.1 tint as the selection fill above, blended so that the ink is chosen against the
    // colour really behind the bars. The two alphas must stay equal.
    if (item.isSelected)
        ground = ColorContrast::over(SystemColors::withAlpha(accent, 0.1), ground);
    const QColor bars = SystemColors::chartInk(colors, item.isSelected ? 0.65 : 0.4, ground);
    for (const QRectF &bar : chart.bars)
        painter.fillRect(bar, bars);
    if (chart.baseline)
        painter.fillRect(*chart.baseline, SystemColors::chartInk(colors, 0.3, ground));
}

void DataHeaderView::mousePressEvent(QMouseEvent *event)
{
    const int column = columnAtX(event->position().toPoint().x());
    // Over the row labels, where scrolled columns lie underneath: nothing
    // of theirs is pressed, sorted or resized.
    if (column == 0 && offset() > 0) {
        event->accept();
        return;
    }
    if (event->modifiers() & Qt::ControlModifier) {
        // Control-click is the column menu's, never a sort.
        if (event->button() == Qt::LeftButton)
            showMenu(column, event->globalPosition().toPoint());
        event->accept();
        return;
    }
    if (column >= 0 && m_grid && m_grid->headerItem(column)) {
        const QRect rect = sectionRect(column);
        // For a section from 100 to 180, a press darkens it between 104 and 176. The press goes to
        // QHeaderView below either way.
        const qreal x = event->position().x();
        // Near an edge the press may be a resize: no darkening there.
        if (x >= rect.left() + pressMargin && x <= rect.left() + rect.width() - pressMargin)
            setPressedColumn(column);
    }
    QHeaderView::mousePressEvent(event);
}

void DataHeaderView::mouseReleaseEvent(QMouseEvent *event)
{
    // The base class emits sectionClicked in here, so the darkening lasts until its slots have
    // run.
    QHeaderView::mouseReleaseEvent(event);
    setPressedColumn(-1);
}

void DataHeaderView::contextMenuEvent(QContextMenuEvent *event)
{
    showMenu(columnAtX(event->pos().x()), event->globalPos());
    event->accept();
}

void DataHeaderView::showMenu(int column, const QPoint &globalPosition)
{
    // The QPointer turns null when the grid is destroyed. A column of −1, beside the sections, is
    // passed on as it is.
    if (m_grid)
        m_grid->showHeaderMenu(column, globalPosition);
}

bool DataHeaderView::viewportEvent(QEvent *event)
{
    if (event->type() == QEvent::ToolTip && m_grid) {
        auto *help = static_cast<QHelpEvent *>(event);
        const int column = columnAtX(help->pos().x());
        const QString text = m_grid->headerToolTip(column);
        // The section's rectangle lets Qt hide the tip once the mouse leaves that column.
        if (text.isEmpty())
            QToolTip::hideText();
        else
            QToolTip::showText(help->globalPos(), text, this, sectionRect(column));
        return true;
    }
    return QHeaderView::viewportEvent(event);
}

} // namespace vesk
