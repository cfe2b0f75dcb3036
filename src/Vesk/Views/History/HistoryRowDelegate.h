#pragma once

#include <QStyledItemDelegate>

namespace vesk {

// A history row: its code coloured as R at 11.5 pt, three lines at most,
// over the time it ran and where it came from. Only rows on screen are
// coloured, as they are painted.
class HistoryRowDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    static constexpr int maximumLines = 3;
    static constexpr qreal codeSize = 11.5;

    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;

    // The time of day and the origin, as the row's second line shows them.
    static QString detailText(const QModelIndex &index);
};

} // namespace vesk
