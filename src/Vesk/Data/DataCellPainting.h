#pragma once

#include "Data/CellState.h"

#include <QRectF>
#include <QString>

#include <functional>
#include <optional>

class QFont;

namespace vesk {

// The geometry and texts of one painted grid cell, apart from the painting.
namespace DataCellPainting {

constexpr qreal horizontalInset = 8;
constexpr qsizetype tooltipLimit = 4000;

// How long a loading placeholder is, between 0.3 and 0.75 of the cell,
// varied by `seed` so a column of them is not one straight edge.
double placeholderFraction(qint64 seed);
// The placeholder bar of a loading cell; none when the cell is too narrow.
std::optional<QRectF> placeholderBar(const QRectF &bounds, qint64 seed, bool rowLabel, bool rightAligned);
// Where a cell's one line of text goes.
QRectF textRect(const QRectF &bounds, const QFont &font);
// The tooltip of a cell: the whole value (up to 4000 characters and "…")
// when the cell does not show all of it; empty for none. `valueWidth`
// measures the value in the cell's font, and is asked only when needed.
QString tooltip(const CellState &state, const QString &display, qreal available,
                const std::function<qreal(const QString &)> &valueWidth);
// The text as it fits `available`: whole when it fits; a number in powers
// of ten keeps its exponent and loses the middle of its mantissa
// ("2.7311…e-07"); anything else is cut on the right with "…".
QString elided(const QString &text, qreal available, const std::function<qreal(const QString &)> &width);

} // namespace DataCellPainting

} // namespace vesk
