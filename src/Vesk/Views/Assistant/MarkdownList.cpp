/*
 * Shows a list as a grid of two columns, the marker on the left and the item's own column on the
 * right. setList() serves the first fill and later versions alike: it drops surplus rows, adds
 * missing ones and writes the new content into all. Below an item's first paragraph, showBlocks()
 * compares the new blocks with the copies in views.shown. views.blocks and views.shown run in
 * parallel and must grow and shrink together.
 */
#include "Views/Assistant/MarkdownList.h"

#include "Support/SystemColors.h"
#include "Support/WidgetInk.h"
#include "Views/Assistant/CodeBlock.h"
#include "Views/Assistant/MarkdownView.h"

#include <QEvent>
#include <QGridLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace vesk {

// The link handler is kept because later setList() calls make further text views that need it.
MarkdownList::MarkdownList(Workspace &workspace, const MarkdownBlocks::List &list, ReplyTextView::LinkHandler onLink,
                           QWidget *parent)
    : QWidget(parent), m_workspace(workspace), m_onLink(std::move(onLink)), m_grid(new QGridLayout(this))
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    m_grid->setContentsMargins(0, 0, 0, 0);
    m_grid->setHorizontalSpacing(6);
    m_grid->setVerticalSpacing(3);
    m_grid->setColumnStretch(1, 1);
    setList(list);
}

// With a start of 3, the item at index 2 gets "5.".
QString MarkdownList::marker(qsizetype index, const MarkdownBlocks::List &list)
{
    return list.ordered ? QString::number(list.start + index) + u'.' : QStringLiteral("\u2022");
}

void MarkdownList::setList(const MarkdownBlocks::List &list)
{
    // Rows are taken from the end, so an item's index stays its grid row. Deleting the column
    // takes the text and block views with it, as they are its children.
    while (m_items.size() > list.items.size()) {
        const ItemViews views = m_items.takeLast();
        delete views.column;
        delete views.marker;
    }
    for (qsizetype i = 0; i < list.items.size(); ++i) {
        // Each missing row is appended as it is met, so a new one lands exactly at index i.
        if (i == m_items.size()) {
            ItemViews views;
            views.marker = new QLabel(this);
            views.marker->setTextFormat(Qt::PlainText);
            views.column = new QWidget(this);
            views.stack = new QVBoxLayout(views.column);
            views.stack->setContentsMargins(0, 0, 0, 0);
            views.stack->setSpacing(8);
            views.text = new ReplyTextView(views.column);
            views.text->setLinkHandler(m_onLink);
            views.stack->addWidget(views.text);
            // Marker and text start on one line: same font, no insets.
            m_grid->addWidget(views.marker, int(i), 0, Qt::AlignTop | Qt::AlignLeft);
            m_grid->addWidget(views.column, int(i), 1);
            m_items.append(views);
        }
        // Taken after the append, which may move the list's storage and leave an earlier reference
        // dangling.
        ItemViews &views = m_items[i];
        // Written for kept rows too: a new start or a switch between ordered and unordered changes
        // their markers.
        views.marker->setText(marker(i, list));
        views.text->setMarkdown(list.items[i].text);
        showBlocks(views, list.items[i].blocks);
    }
    refreshColors();
}

// With paragraphs A and B shown and A, B2, C given, kept stops at 1, B's view takes over B2, and C
// gets a new view.
void MarkdownList::showBlocks(ItemViews &views, const QList<MarkdownBlocks::ItemBlock> &blocks)
{
    // A streaming reply grows at its end: the blocks before it stay, and
    // the one growing keeps its view.
    qsizetype kept = 0;
    while (kept < views.shown.size() && kept < blocks.size() && views.shown[kept] == blocks[kept])
        ++kept;
    // The first block that differs gets this one try. If its view is of another kind, kept stays
    // put and the loop below deletes that view with all after it.
    if (kept < views.shown.size() && kept < blocks.size() && updateBlock(views.blocks[kept], blocks[kept])) {
        views.shown[kept] = blocks[kept];
        ++kept;
    }
    while (views.blocks.size() > kept) {
        delete views.blocks.takeLast();
        views.shown.removeLast();
    }
    for (qsizetype k = kept; k < blocks.size(); ++k) {
        QWidget *view = makeBlock(blocks[k], views.column);
        views.stack->addWidget(view);
        views.blocks.append(view);
        views.shown.append(blocks[k]);
    }
}

// What is not code has to be a paragraph, or std::get throws. A further kind of block needs a
// branch here and in updateBlock().
QWidget *MarkdownList::makeBlock(const MarkdownBlocks::ItemBlock &block, QWidget *parent)
{
    if (const auto *code = std::get_if<MarkdownBlocks::Code>(&block))
        return new CodeBlock(m_workspace, code->text, MarkdownView::showsRun(code->language), parent);
    auto *text = new ReplyTextView(parent);
    text->setLinkHandler(m_onLink);
    text->setMarkdown(std::get<MarkdownBlocks::Paragraph>(block).text);
    return text;
}

// The cast is checked before anything is written, so a false answer leaves the view as it was.
bool MarkdownList::updateBlock(QWidget *view, const MarkdownBlocks::ItemBlock &block)
{
    if (const auto *code = std::get_if<MarkdownBlocks::Code>(&block)) {
        auto *codeView = qobject_cast<CodeBlock *>(view);
        if (!codeView)
            return false;
        codeView->setCode(code->text);
        codeView->setShowRun(MarkdownView::showsRun(code->language));
        return true;
    }
    auto *text = qobject_cast<ReplyTextView *>(view);
    if (!text)
        return false;
    text->setMarkdown(std::get<MarkdownBlocks::Paragraph>(block).text);
    return true;
}

QStringList MarkdownList::markers() const
{
    QStringList out;
    for (const ItemViews &views : m_items)
        out.append(views.marker->text());
    return out;
}

int MarkdownList::heightForWidth(int width) const
{
    return m_grid->totalHeightForWidth(width);
}

void MarkdownList::refreshColors()
{
    for (const ItemViews &views : m_items)
        WidgetInk::setTextColor(views.marker, SystemColors::secondaryLabel(palette()));
}

void MarkdownList::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    // The marker colours were worked out from the old palette and have to be set again.
    if (event->type() == QEvent::PaletteChange)
        refreshColors();
}

} // namespace vesk
