/*
 * Paints and measures the rows of a WorkspaceObjectModel, choosing the layout by the kind of row
 * that the model reports for an index. The names, columns and group titles are read from the model
 * at paint time; the only state kept here is the transition that holds the relations and the
 * badges shown for them. Painting takes a badge from the transition with its momentary scale and
 * opacity, while the tooltip looks it up in the relations. Both place it through one helper, so
 * the tooltip's area is the badge's full-size rectangle.
 */
#include "Views/Navigator/WorkspaceObjectDelegate.h"

#include "Support/SystemColors.h"
#include "Support/SystemFonts.h"
#include "Views/Navigator/ColumnType.h"
#include "Views/Navigator/EnvironmentRow.h"
#include "Views/Navigator/NavigatorBadges.h"
#include "Views/Navigator/WorkspaceObjectModel.h"

#include <QAbstractItemView>
#include <QHelpEvent>
#include <QPainter>
#include <QToolTip>

namespace vesk {

namespace {

// Pixels kept free at a row's right end, by badges, labels and column names alike.
constexpr int trailing = 8;

// Null for an index that is invalid or belongs to another model class, such as a proxy; callers
// must test for it.
const WorkspaceObjectModel *modelOf(const QModelIndex &index)
{
    return qobject_cast<const WorkspaceObjectModel *>(index.model());
}

// Where an object row's badge stands, at its right end.
QRect badgeRect(const QRect &row, const ObjectRelations::Badge &badge)
{
    // QRect::right() is left + width - 1. In a row at left 0 and 200 wide, a badge 30 wide starts
    // at 199 - 8 - 30 = 161, so its last pixel is 190.
    const QSize size = RelationBadge::size(badge.text);
    return QRect(QPoint(row.right() - trailing - size.width(), row.top() + (row.height() - size.height()) / 2), size);
}

} // namespace

WorkspaceObjectDelegate::WorkspaceObjectDelegate(QObject *parent)
    : QStyledItemDelegate(parent), m_transition(new RelationsTransition(this))
{
}

QSize WorkspaceObjectDelegate::sizeHint(const QStyleOptionViewItem &, const QModelIndex &index) const
{
    // Without the expected model the row still gets a height, that of a column row; the width of
    // 100 is the same for each kind.
    const WorkspaceObjectModel *model = modelOf(index);
    if (!model)
        return {100, columnHeight};
    switch (model->rowKind(index)) {
    case WorkspaceObjectModel::RowKind::Group: return {100, groupHeight};
    case WorkspaceObjectModel::RowKind::Object: return {100, EnvironmentRow::height};
    case WorkspaceObjectModel::RowKind::Column: break;
    }
    return {100, columnHeight};
}

void WorkspaceObjectDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option,
                                    const QModelIndex &index) const
{
    const WorkspaceObjectModel *model = modelOf(index);
    if (!model)
        return;
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    const QPalette &palette = option.palette;
    const QRect rect = option.rect;
    switch (model->rowKind(index)) {
    case WorkspaceObjectModel::RowKind::Group: {
        const QFont font = SystemFonts::system(11, QFont::DemiBold);
        painter->setFont(font);
        painter->setPen(SystemColors::secondaryLabel(palette));
        painter->drawText(QRect(rect.left() + 10, rect.top() + 4, std::max(0, rect.width() - 10), rect.height() - 4),
                          Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, model->groupTitle(index));
        break;
    }
    case WorkspaceObjectModel::RowKind::Object: {
        const REnvObject *object = model->object(index);
        // Leaves the switch rather than the function, so that the restore() matching the save()
        // above still runs.
        if (!object)
            break;
        const bool selected = option.state & QStyle::State_Selected;
        const bool active = option.state & QStyle::State_Active;
        if (selected) {
            painter->setPen(Qt::NoPen);
            // The accent fill is for an active selection; an inactive one gets the separator
            // colour. The label is told of the selection under the same condition, so its look
            // agrees with the fill.
            painter->setBrush(active ? SystemColors::accent(palette) : SystemColors::separator(palette));
            painter->drawRoundedRect(QRectF(rect).adjusted(0, 1, -4, -1), 5, 5);
        }
        QRect label = rect.adjusted(2, 0, -trailing, 0);
        if (const std::optional<RelationsTransition::ShownBadge> shown = m_transition->badge(object->name)) {
            const QRect at = badgeRect(rect, shown->badge);
            painter->save();
            const QPointF centre = QRectF(at).center();
            // Moving the centre to the origin, scaling and moving back keeps the centre fixed, so
            // the badge grows and shrinks in place rather than from the row's corner.
            painter->translate(centre);
            painter->scale(shown->scale, shown->scale);
            painter->translate(-centre);
            painter->setOpacity(shown->opacity);
            RelationBadge::paint(*painter, at.topLeft(), shown->badge.text, shown->badge.symbol, palette);
            painter->restore();
            // The label ends 6 pixels before the badge's full-size rectangle, whatever the scale,
            // so its width stays put while the badge is scaled.
            label.setRight(at.left() - 6);
        }
        EnvironmentRow::paint(*painter, label, *object, palette, selected && active);
        break;
    }
    case WorkspaceObjectModel::RowKind::Column: {
        const REnvObject::Column *column = model->column(index);
        if (!column)
            break;
        const QString text = ColumnType::shortForm(column->type);
        const QSize badge = TypeBadge::size(text);
        // Dividing by 2.0 keeps half pixels: a badge 15 high in a row of 20 starts 2.5 below the
        // row's top.
        const QPointF at(rect.left() + 2, rect.top() + (rect.height() - badge.height()) / 2.0);
        TypeBadge::paint(*painter, at, text, REnvObject::Kind::Value, palette);
        const QFont font = SystemFonts::system(11.5);
        painter->setFont(font);
        painter->setPen(SystemColors::label(palette));
        const int x = rect.left() + 2 + badge.width() + 6;
        // The name gets what is left after the badge and the trailing space, down to zero in a
        // narrow view, and is elided to that width.
        const QRect textRect(x, rect.top(), std::max(0, rect.right() - trailing - x), rect.height());
        painter->drawText(textRect, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                          QFontMetrics(font).elidedText(column->name, Qt::ElideRight, textRect.width()));
        break;
    }
    }
    painter->restore();
}

bool WorkspaceObjectDelegate::helpEvent(QHelpEvent *event, QAbstractItemView *view, const QStyleOptionViewItem &option,
                                        const QModelIndex &index)
{
    const WorkspaceObjectModel *model = modelOf(index);
    const REnvObject *object = model && model->rowKind(index) == WorkspaceObjectModel::RowKind::Object
                                   ? model->object(index)
                                   : nullptr;
    if (object && event->type() == QEvent::ToolTip) {
        // Asks the relations rather than the transition, so scale and opacity play no part in the
        // hit test.
        if (const std::optional<ObjectRelations::Badge> badge = relations().badge(object->name)) {
            if (badgeRect(option.rect, *badge).contains(event->pos())) {
                QToolTip::showText(event->globalPos(), badge->help, view);
                return true;
            }
        }
    }
    return QStyledItemDelegate::helpEvent(event, view, option, index);
}

} // namespace vesk
