#pragma once

#include "Views/FlowRows.h"

#include <QLayout>
#include <QList>

namespace vesk {

// Lays its items out like words in a paragraph: left to right at their
// size hints, starting a new row when the next item and the gap before it
// would pass the available width. Rows stack top to bottom, left-aligned,
// each as high as its tallest item, with shorter items centred in it. Items
// are never shrunk: one wider than the width gets a row of its own and
// sticks out on the right. `spacing` is the gap between neighbours and
// between rows. Hidden widgets take no place.
class FlowLayout : public QLayout {
    Q_OBJECT
public:
    explicit FlowLayout(int spacing, QWidget *parent = nullptr);
    ~FlowLayout() override;

    void addItem(QLayoutItem *item) override;
    int count() const override;
    QLayoutItem *itemAt(int index) const override;
    QLayoutItem *takeAt(int index) override;

    int spacing() const override { return m_spacing; }
    void setSpacing(int spacing) override;

    Qt::Orientations expandingDirections() const override { return {}; }
    bool hasHeightForWidth() const override { return true; }
    // The height the rows take at `width`, margins included.
    int heightForWidth(int width) const override;
    // Every item in one row: the size when no width is offered.
    QSize sizeHint() const override;
    // Claims no width, so long items never widen a window; the height is
    // that of the tallest item.
    QSize minimumSize() const override;
    void setGeometry(const QRect &rect) override;

private:
    using Row = FlowRows::Row;
    // Rows for a content width; a negative width puts everything in one row.
    QList<Row> arrange(int width) const;
    static int rowsHeight(const QList<Row> &rows, int spacing);

    QList<QLayoutItem *> m_items;
    int m_spacing = 0;
};

} // namespace vesk
