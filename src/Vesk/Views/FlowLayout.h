#pragma once

#include "Views/FlowRows.h"

#include <QLayout>
#include <QList>

namespace vesk {

// Lays its items out like words in a paragraph: left to right at their
// size hints, starting a new row when the next item and the gap before it
// would pass the available width. Rows stack top to bottom, left-aligned,
// each as high as its tallest item, with shorter items centred in it. An
// item wider than the width gets a row of its own; a widget whose policy
// lets it shrink is narrowed to the width (not below its minimum), any
// other sticks out on the right. `spacing` is the gap between neighbours
// and between rows. Hidden widgets take no place.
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
    // Qt::AlignLeft (the default) or Qt::AlignRight: where a row that is
    // shorter than the width stands.
    void setRowAlignment(Qt::Alignment alignment);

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
    // The item's size hint, narrowed to `width` where it may shrink.
    static QSize placedSize(const QLayoutItem *item, int width);
    static int rowsHeight(const QList<Row> &rows, int spacing);

    QList<QLayoutItem *> m_items;
    int m_spacing = 0;
    Qt::Alignment m_rowAlignment = Qt::AlignLeft;
};

} // namespace vesk
