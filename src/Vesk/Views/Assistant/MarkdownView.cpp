/*
 * Shows Markdown as a column of block widgets and keeps them across updates. setText() parses the
 * whole text, and build() compares the blocks by index with m_shown, updating or replacing the
 * views that differ. After the first build a pass may stop when its time is spent, and the timer
 * m_buildRest runs the next from the event loop. Until the last pass m_building is true and the
 * views may lag behind the text. m_views and m_shown run in parallel.
 */
#include "Views/Assistant/MarkdownView.h"

#include "GuardedContinuation.h"
#include "Views/Assistant/CodeBlock.h"
#include "Views/Assistant/MarkdownList.h"
#include "Views/Assistant/MarkdownQuote.h"
#include "Views/Assistant/MarkdownTable.h"
#include "Views/Assistant/ReplyTextView.h"
#include "App/Workspace.h"
#include "Panes/DocumentStore.h"
#include "Support/SystemFonts.h"

#include <QElapsedTimer>
#include <QPointer>
#include <QVBoxLayout>

namespace vesk {

namespace {

// Levels 1 and 2 share the larger size, and all deeper ones the smaller.
QFont headingFont(int level)
{
    return level <= 2 ? SystemFonts::system(13, QFont::DemiBold) : SystemFonts::system(11, QFont::DemiBold);
}

} // namespace

MarkdownView::MarkdownView(Workspace &workspace, const QString &text, QWidget *parent)
    : QWidget(parent), m_workspace(workspace), m_column(new QVBoxLayout(this))
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    m_column->setContentsMargins(0, 0, 0, 0);
    m_column->setSpacing(8);
    // Room beyond the blocks' own goes below them, not between them.
    m_column->addStretch(1);
    m_buildRest.setSingleShot(true);
    // An interval of 0 fires on the next turn of the event loop, so input and painting get their
    // chance between passes.
    m_buildRest.setInterval(0);
    connect(&m_buildRest, &QTimer::timeout, this, [this] { build(m_budgetMs); });
    m_text = text;
    m_blocks = MarkdownBlocks::parse(text);
    // With no budget, all blocks have their views when the constructor returns.
    build(std::nullopt);
}

// An empty language counts, as do "r" and "R" and whatever starts with "{r", such as "{r plot}".
bool MarkdownView::showsRun(const QString &language)
{
    return language.isEmpty() || language.compare(u"r", Qt::CaseInsensitive) == 0 || language.startsWith(u"{r");
}

// May be called while a build is unfinished: the new pass starts at block 0 against the new
// blocks, and views that already match are skipped.
void MarkdownView::setText(const QString &text)
{
    if (text == m_text)
        return;
    m_text = text;
    m_blocks = MarkdownBlocks::parse(text);
    build(m_budgetMs);
}

void MarkdownView::build(std::optional<int> budgetMs)
{
    QElapsedTimer spent;
    spent.start();
    bool worked = false;
    bool changed = false;
    for (qsizetype i = 0; i < m_blocks.size(); ++i) {
        const MarkdownBlocks::Block &block = m_blocks[i];
        // Equal means the view was last given this very block. When a reply grows at its end, the
        // blocks before the growing one stop here.
        if (i < m_views.size() && m_shown[i] == block)
            continue;
        // At least one block a pass, so a pass always gets somewhere.
        if (worked && budgetMs && spent.elapsed() >= *budgetMs) {
            if (changed)
                updateGeometry();
            // No position is saved. The next pass starts at block 0 and skips what is done by the
            // comparison above.
            m_building = true;
            m_buildRest.start();
            return;
        }
        worked = true;
        changed = true;
        if (i < m_views.size()) {
            // True either way: the view takes the block now, or one made from it replaces the
            // view.
            m_shown[i] = block;
            if (updateView(m_views[i], block))
                continue;
            QWidget *replaced = m_views[i];
            m_views[i] = makeView(block);
            // Goes in ahead of the old view, which leaves the column when it is deleted, so the
            // order holds.
            m_column->insertWidget(int(i), m_views[i]);
            delete replaced;
        } else {
            m_views.append(makeView(block));
            m_shown.append(block);
            // Inserted at i, since appending would put the view below the stretch that ends the
            // column.
            m_column->insertWidget(int(i), m_views.last());
        }
    }
    // Reached by a pass that got through all blocks, so surplus views of a shortened text stay
    // until then.
    while (m_views.size() > m_blocks.size()) {
        delete m_views.takeLast();
        m_shown.removeLast();
        changed = true;
    }
    // A setText() can finish the work while a pass is still queued; this drops that pass.
    m_buildRest.stop();
    if (changed)
        updateGeometry();
    m_building = false;
}

QWidget *MarkdownView::makeView(const MarkdownBlocks::Block &block)
{
    const ReplyTextView::LinkHandler onLink = guarded(this, [this](const QUrl &url) { openLink(url); });
    QWidget *view = nullptr;
    if (const auto *code = std::get_if<MarkdownBlocks::Code>(&block)) {
        view = new CodeBlock(m_workspace, code->text, showsRun(code->language), this);
    } else if (const auto *list = std::get_if<MarkdownBlocks::List>(&block)) {
        view = new MarkdownList(m_workspace, *list, onLink, this);
    } else if (const auto *table = std::get_if<MarkdownBlocks::Table>(&block)) {
        view = new MarkdownTable(table->header, table->rows, onLink, this);
    } else if (const auto *quote = std::get_if<MarkdownBlocks::Quote>(&block)) {
        view = new MarkdownQuote(m_workspace, quote->text, this);
    } else {
        // Paragraphs and headings share this class. updateView() fills the new view, and its
        // result can be ignored because the cast fits.
        auto *text = new ReplyTextView(this);
        text->setLinkHandler(onLink);
        view = text;
        updateView(view, block);
    }
    return view;
}

// False tells build() to make a new view. Paragraph and heading each set font, insets and
// selection in full, because a paragraph that turns into a heading keeps its view and would
// otherwise keep the old settings.
bool MarkdownView::updateView(QWidget *view, const MarkdownBlocks::Block &block)
{
    if (const auto *paragraph = std::get_if<MarkdownBlocks::Paragraph>(&block)) {
        auto *text = qobject_cast<ReplyTextView *>(view);
        if (!text)
            return false;
        // Paragraphs take the font of the view around them.
        text->setFont(QFont());
        text->setInsets(QMargins());
        text->setSelectable(true);
        text->setMarkdown(paragraph->text);
        return true;
    }
    if (const auto *heading = std::get_if<MarkdownBlocks::Heading>(&block)) {
        auto *text = qobject_cast<ReplyTextView *>(view);
        if (!text)
            return false;
        text->setFont(headingFont(heading->level));
        text->setInsets(QMargins(0, 2, 0, 0));
        text->setSelectable(false);
        text->setMarkdown(heading->text);
        return true;
    }
    if (const auto *code = std::get_if<MarkdownBlocks::Code>(&block)) {
        auto *codeView = qobject_cast<CodeBlock *>(view);
        if (!codeView)
            return false;
        codeView->setCode(code->text);
        codeView->setShowRun(showsRun(code->language));
        return true;
    }
    if (const auto *list = std::get_if<MarkdownBlocks::List>(&block)) {
        auto *listView = qobject_cast<MarkdownList *>(view);
        if (!listView)
            return false;
        listView->setList(*list);
        return true;
    }
    if (const auto *quote = std::get_if<MarkdownBlocks::Quote>(&block)) {
        auto *quoteView = qobject_cast<MarkdownQuote *>(view);
        if (!quoteView)
            return false;
        quoteView->setText(quote->text);
        return true;
    }
    // A table is built anew: its columns' alignment depends on all rows.
    return false;
}

void MarkdownView::openLink(const QUrl &url)
{
    // Without an openURL function on the platform, a click does nothing.
    if (const auto &open = m_workspace.documents().platform().openURL)
        open(url);
}

// Wrapped blocks make the height depend on the width, so the column is asked.
int MarkdownView::heightForWidth(int width) const
{
    return m_column->totalHeightForWidth(width);
}

} // namespace vesk
