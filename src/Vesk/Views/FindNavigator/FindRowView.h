#pragma once

#include "RSyntax/TextRange.h"

#include <QHash>
#include <QPixmap>
#include <QStyledItemDelegate>

namespace vesk {

struct FindFileResult;

// Draws both rows of the find results list, all one height so the list can
// take uniform sizes: a file row's chevron, icon, title, folder (elided in
// the middle) and match count on a capsule; a match row's line number and
// preview with the matched range on the accent colour. Texts are painted
// as plain text: a preview is file content, never markup.
class FindRowView : public QStyledItemDelegate {
    Q_OBJECT
public:
    static constexpr int rowHeight = 22;
    static constexpr int disclosureWidth = 14;
    static constexpr int leadingMargin = 6;

    explicit FindRowView(QObject *parent = nullptr);

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    // The chevron's box of a file row drawn in `rect`.
    static QRect disclosureRect(const QRect &rect);
    // The symbol of a file row's icon, by the file's extension.
    static QString symbol(const FindFileResult &file);
    // The preview's range cut to the preview; empty when none of it is in.
    static TextRange highlight(const QString &preview, TextRange range);

private:
    // Symbols drawn once per name, size, colour and pixel ratio: the list
    // repaints its visible rows as every batch of results arrives.
    QPixmap symbolPixmap(const QString &name, qreal points, const QColor &color, qreal ratio) const;

    mutable QHash<QString, QPixmap> m_symbols;
};

} // namespace vesk
