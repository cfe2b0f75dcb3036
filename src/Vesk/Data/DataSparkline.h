#pragma once

#include "Data/ColumnProfile.h"

#include <QList>
#include <QRectF>

#include <optional>

namespace vesk {

// The small bar chart of a column's distribution in the grid header: its
// histogram, or the shares of its most frequent values.
struct DataSparkline {
    static constexpr int maxTopBars = 8;
    static constexpr qreal maxStep = 9;

    QList<QRectF> bars;
    // Under a histogram only.
    std::optional<QRectF> baseline;

    // The bars in `rect`, right-aligned, their edges on device pixels at
    // `devicePixelRatio`; `hairline` is the baseline's thickness.
    static DataSparkline make(const ColumnProfile &profile, const QRectF &rect, qreal devicePixelRatio,
                              qreal hairline);
};

} // namespace vesk
