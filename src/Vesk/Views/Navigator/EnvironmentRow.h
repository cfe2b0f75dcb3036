#pragma once

#include "R/REnvObject.h"

#include <QRect>
#include <QString>

class QPainter;
class QPalette;

namespace vesk {

// The label of one object of R's global environment: its kind's symbol
// (accent for data), its name and a line of detail.
namespace EnvironmentRow {

constexpr int height = 34;
constexpr int symbolWidth = 18;

// By kind: a function's summary or "function"; data's first class (or
// type) and its dimensions; any other object's summary, first class or
// type.
QString detail(const REnvObject &object);
// Draws the label in `rect`; `selected` draws it in white.
void paint(QPainter &painter, const QRect &rect, const REnvObject &object, const QPalette &palette, bool selected);

} // namespace EnvironmentRow
} // namespace vesk
