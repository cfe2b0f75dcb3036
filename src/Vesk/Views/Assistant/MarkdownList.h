#pragma once

#include "Agents/MarkdownBlocks.h"
#include "Views/Assistant/ReplyTextView.h"

#include <QList>
#include <QWidget>

class QGridLayout;
class QLabel;
class QVBoxLayout;

namespace vesk {

class Workspace;

// The items of a list in an agent's reply, each behind its marker: "•",
// or its number, counted on from the one the list's first item carries.
// What an item holds below its first paragraph (paragraphs, code) stands
// under that paragraph, in the item's column.
class MarkdownList : public QWidget {
    Q_OBJECT
public:
    MarkdownList(Workspace &workspace, const MarkdownBlocks::List &list, ReplyTextView::LinkHandler onLink,
                 QWidget *parent = nullptr);

    // Items already shown keep their views.
    void setList(const MarkdownBlocks::List &list);
    static QString marker(qsizetype index, const MarkdownBlocks::List &list);

    QStringList markers() const;
    // The first paragraph of an item, and the views of what it holds below.
    ReplyTextView *item(qsizetype index) const { return m_items.value(index).text; }
    QList<QWidget *> itemBlocks(qsizetype index) const { return m_items.value(index).blocks; }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    void changeEvent(QEvent *event) override;

private:
    struct ItemViews {
        QLabel *marker = nullptr;
        QWidget *column = nullptr;
        QVBoxLayout *stack = nullptr;
        ReplyTextView *text = nullptr;
        QList<QWidget *> blocks;
        QList<MarkdownBlocks::ItemBlock> shown;
    };

    void showBlocks(ItemViews &views, const QList<MarkdownBlocks::ItemBlock> &blocks);
    QWidget *makeBlock(const MarkdownBlocks::ItemBlock &block, QWidget *parent);
    // Shows `block` in the view of an earlier version of it; false when the
    // view is of another kind.
    static bool updateBlock(QWidget *view, const MarkdownBlocks::ItemBlock &block);
    void refreshColors();

    Workspace &m_workspace;
    ReplyTextView::LinkHandler m_onLink;
    QGridLayout *m_grid;
    QList<ItemViews> m_items;
};

} // namespace vesk
