#pragma once

#include "Views/Assistant/ReplyTextView.h"

#include <QList>
#include <QStringList>
#include <QWidget>

class QGridLayout;
class QLabel;

namespace vesk {

// The items of a list in an agent's reply, each behind its marker: "•",
// or its place in the list counted from 1 whatever the source numbered.
class MarkdownList : public QWidget {
    Q_OBJECT
public:
    MarkdownList(const QStringList &items, bool ordered, ReplyTextView::LinkHandler onLink, QWidget *parent = nullptr);

    // Items already shown keep their views.
    void setItems(const QStringList &items, bool ordered);
    static QString marker(qsizetype index, bool ordered);

    QStringList markers() const;
    ReplyTextView *item(qsizetype index) const { return m_items.value(index); }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    void changeEvent(QEvent *event) override;

private:
    void refreshColors();

    ReplyTextView::LinkHandler m_onLink;
    QGridLayout *m_grid;
    QList<QLabel *> m_markers;
    QList<ReplyTextView *> m_items;
};

} // namespace vesk
