#pragma once

#include <QStyledItemDelegate>

namespace vesk {

// Draws one row of the file list, all rows one height: the inset of its
// depth, a folder's chevron (pointing down while open) in a 14-point box
// that files leave empty, the item's symbol and its name, elided in the
// middle. The list hit-tests clicks on the chevron with disclosureRect().
class FileRowView : public QStyledItemDelegate {
    Q_OBJECT
public:
    static constexpr int indent = 14;
    static constexpr int disclosureWidth = 14;
    static constexpr int rowHeight = 22;

    explicit FileRowView(QObject *parent = nullptr);

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    // The chevron's box of a row drawn in `rect` at `depth`.
    static QRect disclosureRect(const QRect &rect, int depth);
    // Where the name is drawn, and the rename field stands while the row is
    // being renamed (the row then draws no name).
    static QRect nameRect(const QRect &rect, int depth);
};

} // namespace vesk
