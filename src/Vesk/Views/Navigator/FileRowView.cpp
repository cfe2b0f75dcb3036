/*
 * Paints file rows and works out where their parts lie. The static rectangles depend only on the
 * row's rectangle and its depth, so click handling and the rename field can use them without a
 * painter. paint() fetches the row from the list model, then goes from back to front and left to
 * right: selection, chevron, symbol, name. The delegate keeps no state of its own; selection,
 * expansion and renaming are read anew on each paint.
 */
#include "Views/Navigator/FileRowView.h"

#include "Panes/FileListModel.h"
#include "Panes/FileTreeModel.h"
#include "PathText.h"
#include "Support/Symbols.h"
#include "Support/SystemColors.h"
#include "Support/SystemFonts.h"

#include <QApplication>
#include <QPainter>

namespace vesk {

namespace {

constexpr int leadingMargin = 8;
constexpr int trailingMargin = 8;
constexpr int spacing = 3;
constexpr qreal symbolPoints = 14;
constexpr qreal chevronPoints = 10;

// Gives null for an index of another model, an invalid index or a row out of range, and paint()
// then draws nothing. The pointer is borrowed from the model, so it must not be kept past a change
// of rows.
const FileRow *rowAt(const QModelIndex &index)
{
    const auto *list = qobject_cast<const FileListModel *>(index.model());
    if (!list || index.row() < 0 || index.row() >= list->rowCount())
        return nullptr;
    return &list->row(index.row());
}

} // namespace

FileRowView::FileRowView(QObject *parent) : QStyledItemDelegate(parent) {}

QRect FileRowView::disclosureRect(const QRect &rect, int depth)
{
    return QRect(rect.left() + leadingMargin + depth * indent, rect.top(), disclosureWidth, rect.height());
}

QRect FileRowView::nameRect(const QRect &rect, int depth)
{
    // At depth 0 in a rectangle starting at 0, the box covers 8 to 21, so the name starts at 21 +
    // 1 + 3 + 14 + 5 = 44; each level adds 14. paint() reaches the same x by its own sums, so a
    // changed gap must change in both.
    const int x = disclosureRect(rect, depth).right() + 1 + spacing + int(symbolPoints) + 5;
    // A row too narrow for its inset gets width 0, never a negative one.
    return QRect(x, rect.top(), std::max(0, rect.right() - trailingMargin - x), rect.height());
}

QSize FileRowView::sizeHint(const QStyleOptionViewItem &, const QModelIndex &) const
{
    return {100, rowHeight};
}

void FileRowView::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    const FileRow *row = rowAt(index);
    if (!row)
        return;
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    const QPalette &palette = option.palette;
    const bool selected = option.state & QStyle::State_Selected;
    // State_Active tells whether the window is active, not whether the list has the keyboard
    // focus.
    const bool focused = option.state & QStyle::State_Active;
    if (selected) {
        QColor fill = focused ? SystemColors::accent(palette) : SystemColors::separator(palette);
        painter->setPen(Qt::NoPen);
        painter->setBrush(fill);
        painter->drawRoundedRect(QRectF(option.rect).adjusted(4, 1, -4, -1), 5, 5);
    }
    const QColor ink = selected && focused ? QColor(Qt::white) : SystemColors::label(palette);
    const QColor faint = selected && focused ? QColor(Qt::white) : SystemColors::secondaryLabel(palette);
    const qreal ratio = painter->device()->devicePixelRatioF();

    const QRect disclosure = disclosureRect(option.rect, row->depth);
    if (row->item.isDirectory) {
        const QPixmap chevron = Symbols::pixmap(QStringLiteral("chevron.right"), chevronPoints, faint, ratio);
        painter->save();
        // The origin moves to the middle of the box so that the rotation turns the chevron in
        // place. Converting to QRectF first keeps the exact centre, where QRect::center() would
        // round it.
        painter->translate(QRectF(disclosure).center());
        if (row->isExpanded)
            painter->rotate(90);
        painter->drawPixmap(QPointF(-chevronPoints / 2, -chevronPoints / 2), chevron);
        painter->restore();
    }

    int x = disclosure.right() + 1 + spacing;
    const QColor symbolInk = row->item.isDirectory && !(selected && focused) ? SystemColors::accent(palette) : faint;
    const QPixmap symbol = Symbols::pixmap(row->item.symbol(), symbolPoints, symbolInk, ratio);
    painter->drawPixmap(QPointF(x, option.rect.top() + (option.rect.height() - symbolPoints) / 2), symbol);
    x += int(symbolPoints) + 5;

    const auto *list = qobject_cast<const FileListModel *>(index.model());
    if (list && list->tree().renaming() == row->item.path) {
        // This early way out needs its own restore() to balance the save() above.
        painter->restore();
        return;
    }
    const QFont font = SystemFonts::system(12.5);
    painter->setFont(font);
    painter->setPen(ink);
    const QRect textRect(x, option.rect.top(), std::max(0, option.rect.right() - trailingMargin - x),
                         option.rect.height());
    const QString name = QFontMetrics(font).elidedText(PathText::displayName(row->item.name()), Qt::ElideMiddle, textRect.width());
    painter->drawText(textRect, Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine, name);
    painter->restore();
}

} // namespace vesk
