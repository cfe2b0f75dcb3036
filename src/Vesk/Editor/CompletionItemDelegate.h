#pragma once

#include "Editor/CompletionItem.h"

#include <QColor>
#include <QFont>
#include <QStyledItemDelegate>

class QPainter;

namespace vesk {

// Draws one row of the completion panel: the kind's icon, the item's text
// in the editor's fixed-pitch font with the typed prefix in bold, and its
// detail at the right; a selected row sits on a rounded highlight.
class CompletionItemDelegate : public QStyledItemDelegate {
    Q_OBJECT

public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void setFontSize(qreal points);
    qreal fontSize() const { return m_fontSize; }
    // The typed text whose match starts an item: drawn in bold.
    void setToken(const QString &token) { m_token = token; }
    const QFont &textFont() const { return m_textFont; }
    const QFont &detailFont() const { return m_detailFont; }
    int rowHeight() const { return m_rowHeight; }

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;

    // The colour that marks a kind.
    static QColor kindColor(CompletionItem::Kind kind, const QPalette &palette);
    // The kind's 16 × 16 icon in `color`, its letter or lines in `ink`.
    static void paintIcon(QPainter &painter, const QRectF &box, CompletionItem::Kind kind, const QColor &color,
                          const QColor &ink);

private:
    qreal m_fontSize = 0;
    QString m_token;
    QFont m_textFont;
    QFont m_boldFont;
    QFont m_detailFont;
    int m_rowHeight = 0;
};

} // namespace vesk
