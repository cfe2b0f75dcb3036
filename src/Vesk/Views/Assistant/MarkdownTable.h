#pragma once

#include "Views/Assistant/ReplyTextView.h"

#include <QList>
#include <QScrollArea>
#include <QStringList>

namespace vesk {

// A pipe table of an agent's reply as a compact grid: a tinted header,
// striped rows, numeric columns at the trailing edge, at most two lines a
// cell, everything selectable, in a rounded frame that scrolls sideways,
// with its scroll bar below it, when it is wider than the reply.
class MarkdownTable : public QScrollArea {
    Q_OBJECT
public:
    static constexpr int maximumCellLines = 2;

    MarkdownTable(const QStringList &header, const QList<QStringList> &rows,
                  ReplyTextView::LinkHandler onLink, QWidget *parent = nullptr);

    // A value is a number when, without its ",", "%" and "$", all of it
    // reads as a C-locale strtod number.
    static bool isNumber(const QString &value);
    // A column is numeric when it has a non-empty value and every non-empty
    // value is a number; rows too short for the column are skipped.
    static bool numeric(const QList<QStringList> &rows, qsizetype column);

    const QStringList &header() const { return m_header; }
    const QList<QStringList> &rows() const { return m_rows; }
    // Row -1 is the header; nothing for a cell the table does not have.
    ReplyTextView *cell(int row, int column) const;
    QWidget *grid() const { return widget(); }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void fitGrid();

    QStringList m_header;
    QList<QStringList> m_rows;
    QList<QList<ReplyTextView *>> m_cells; // header first
};

} // namespace vesk
