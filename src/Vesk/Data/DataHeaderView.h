#pragma once

#include "Data/DataHeaderItem.h"

#include <QHeaderView>
#include <QPointer>

namespace vesk {

class DataGridController;

// The data grid's column header, 52 points high: each data column's name
// with its sort chevron, its kind and a sparkline of its values; the
// selected column tinted and a pressed one darkened. Section 0 is the row
// labels, section t the model's column t − 1. Everything it draws comes
// from the grid; a click ends in the grid's sorting through
// sectionClicked, and Control-click or a right-click asks for the column
// menu instead. The row labels stay at the left edge while the data
// columns scroll sideways under them.
class DataHeaderView : public QHeaderView {
    Q_OBJECT
public:
    static constexpr qreal contentInset = 8;
    static constexpr qreal pressMargin = 4;

    explicit DataHeaderView(QWidget *parent = nullptr);

    // Not owned.
    void setGrid(DataGridController *grid) { m_grid = grid; }
    int pressedColumn() const { return m_pressedColumn; }
    void setPressedColumn(int column);
    // The chevron of a sorted column, in the secondary label colour.
    QPixmap sortIndicator(DataHeaderItem::Sort sort) const;

    QSize sizeHint() const override;
    // Where a section starts in the viewport: 0 for the row labels, which
    // never scroll away.
    int sectionLeft(int column) const;
    // The section at a viewport x, the row labels over what scrolled under
    // them; −1 for none.
    int columnAtX(int x) const;

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;
    bool viewportEvent(QEvent *event) override;

private:
    void drawColumn(QPainter &painter, const DataHeaderItem &item, bool pressed, const QRectF &rect);
    QRect sectionRect(int column) const;
    void showMenu(int column, const QPoint &globalPosition);

    QPointer<DataGridController> m_grid;
    int m_pressedColumn = -1;
};

} // namespace vesk
