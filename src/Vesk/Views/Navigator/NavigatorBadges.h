#pragma once

#include "R/REnvObject.h"

#include <QPointF>
#include <QSize>
#include <QString>

class QPainter;
class QPalette;

namespace vesk {

// The navigators' two small labels: TypeBadge, a type's short form in
// white on its kind's colour, beside columns and debugger variables; and
// RelationBadge, an accent capsule that marks an input or a dependent of
// the object in focus.
namespace TypeBadge {
QSize size(const QString &text);
// `at` is the badge's top-left corner.
void paint(QPainter &painter, QPointF at, const QString &text, REnvObject::Kind kind, const QPalette &palette);
} // namespace TypeBadge

namespace RelationBadge {
QSize size(const QString &text);
void paint(QPainter &painter, QPointF at, const QString &text, const QString &symbol, const QPalette &palette);
} // namespace RelationBadge

} // namespace vesk
