/*
 * Breaks a list of sizes into rows greedily and adds up their height, with no knowledge of widgets
 * or layouts.
 */
#include "Views/FlowRows.h"

#include <algorithm>

namespace vesk::FlowRows {

QList<Row> arrange(const QList<QSize> &sizes, int width, int spacing)
{
    QList<Row> rows;
    Row current;
    for (int i = 0; i < sizes.size(); ++i) {
        const QSize size = sizes[i];
        if (!size.isValid())
            continue;
        // With width 100 and spacing 10, widths 40, 50 and 30 give 40, then 40 + 10 + 50 = 100,
        // which still fits, then 140, so the third starts a new row.
        const int candidate = current.indices.isEmpty() ? size.width() : current.width + spacing + size.width();
        if (width < 0 || candidate <= width) {
            current.width = candidate;
        } else if (!current.indices.isEmpty()) {
            rows.append(current);
            current = Row{{}, size.width(), 0};
        } else {
            current.width = size.width();
        }
        current.height = std::max(current.height, size.height());
        current.indices.append(i);
    }
    if (!current.indices.isEmpty())
        rows.append(current);
    return rows;
}

int height(const QList<Row> &rows, int spacing)
{
    int out = 0;
    for (const Row &row : rows)
        out += row.height;
    // Gaps lie only between rows: three rows have two.
    return rows.isEmpty() ? 0 : out + spacing * int(rows.size() - 1);
}

} // namespace vesk::FlowRows
