#pragma once

#include <QList>
#include <QSize>

namespace vesk {

// Rows like words in a paragraph, for the flow layout and the object map:
// items at their sizes, left to right, a new row when the next item and
// the gap before it would pass the width; an item wider than the width
// stands alone in its row. Pure.
namespace FlowRows {

struct Row {
    QList<int> indices;
    // The items' widths and the gaps between them.
    int width = 0;
    // The tallest item's.
    int height = 0;

    friend bool operator==(const Row &, const Row &) = default;
};

// A negative width puts everything in one row. Items with an invalid size
// take no place.
QList<Row> arrange(const QList<QSize> &sizes, int width, int spacing);
// The rows' heights and the gaps between them; 0 without rows.
int height(const QList<Row> &rows, int spacing);

} // namespace FlowRows
} // namespace vesk
