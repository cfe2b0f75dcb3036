/*
 * Shows a reply's inline Markdown in a text browser that takes its height from its text instead of
 * scrolling. A new text, alignment or palette goes through restyle(), which rebuilds the document
 * from the stored Markdown. Heights come from measure(), which lays out a copy of the document,
 * and heightForWidth() caches the last one. Whatever changes the height for a given width must
 * therefore reset m_cachedWidth to -1 and call updateGeometry(), so that the layout asks again.
 */
#include "Views/Assistant/ReplyTextView.h"

#include "Views/Assistant/ReplyInline.h"

#include <QAbstractTextDocumentLayout>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextLayout>
#include <QWheelEvent>

#include <cmath>
#include <memory>

namespace vesk {

ReplyTextView::ReplyTextView(QWidget *parent) : QTextBrowser(parent)
{
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The browser must not follow links itself: a click arrives as anchorClicked and is checked
    // there before the handler gets it.
    setOpenLinks(false);
    setOpenExternalLinks(false);
    setUndoRedoEnabled(false);
    setContextMenuPolicy(Qt::DefaultContextMenu);
    // With no sideways scrolling, a word longer than the line has to break anywhere or its end
    // would be out of reach.
    setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    document()->setDocumentMargin(0);
    viewport()->setAutoFillBackground(false);
    viewport()->setCursor(Qt::IBeamCursor);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    setSelectable(true);
    connect(this, &QTextBrowser::anchorClicked, this, [this](const QUrl &url) {
        if (m_onLink && ReplyInline::opensLink(url))
            m_onLink(url);
    });
}

void ReplyTextView::setMarkdown(const QString &markdown)
{
    if (markdown == m_markdown && !document()->isEmpty())
        return;
    m_markdown = markdown;
    restyle();
}

void ReplyTextView::setMaximumLines(int lines)
{
    m_maxLines = lines;
    m_cachedWidth = -1;
    updateGeometry();
}

void ReplyTextView::setInsets(const QMargins &insets)
{
    m_insets = insets;
    setViewportMargins(insets);
    m_cachedWidth = -1;
    updateGeometry();
}

void ReplyTextView::setTextAlignment(Qt::Alignment alignment)
{
    if (alignment == m_alignment)
        return;
    m_alignment = alignment;
    restyle();
}

void ReplyTextView::setMaximumTextWidth(int width)
{
    // The cached height stays valid: this limit changes the width sizeHint() asks for, not the
    // height at a given width.
    m_maxTextWidth = width;
    updateGeometry();
}

void ReplyTextView::setSelectable(bool selectable)
{
    setTextInteractionFlags(selectable ? Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard
                                             | Qt::LinksAccessibleByMouse
                                       : Qt::LinksAccessibleByMouse);
}

void ReplyTextView::restyle()
{
    if (m_restyling)
        return;
    m_restyling = true;
    const StyledText styled = ReplyInline::styled(m_markdown, palette());
    QTextDocument *doc = document();
    doc->clear();
    QTextCursor cursor(doc);
    QTextBlockFormat block;
    block.setAlignment(m_alignment);
    cursor.setBlockFormat(block);
    qsizetype at = 0;
    auto insert = [&](const QString &piece, const QTextCharFormat &format) {
        // Line breaks stay line breaks: each starts a block of the same look.
        const QStringList lines = piece.split(u'\n');
        // "a\n\nb" splits into "a", "" and "b": two new blocks, the middle one left empty.
        for (qsizetype i = 0; i < lines.size(); ++i) {
            if (i > 0)
                cursor.insertBlock(block, QTextCharFormat());
            if (!lines[i].isEmpty())
                cursor.insertText(lines[i], format);
        }
    };
    for (const QTextLayout::FormatRange &range : styled.formats) {
        if (range.start > at)
            insert(styled.text.mid(at, range.start - at), QTextCharFormat());
        insert(styled.text.mid(range.start, range.length), range.format);
        at = range.start + range.length;
    }
    if (at < styled.text.size())
        insert(styled.text.mid(at), QTextCharFormat());
    // The scroll bars are hidden, so an offset left by the rebuild would cut off the first lines.
    verticalScrollBar()->setValue(0);
    m_cachedWidth = -1;
    m_restyling = false;
    updateGeometry();
}

qreal ReplyTextView::measure(int textWidth, int *lines) const
{
    // A copy is laid out, so trying a width does not disturb the document on screen.
    std::unique_ptr<QTextDocument> doc(document()->clone());
    doc->setDefaultFont(font());
    doc->setDocumentMargin(0);
    doc->setTextWidth(std::max(textWidth, 1));
    QAbstractTextDocumentLayout *layout = doc->documentLayout();
    const qreal full = layout->documentSize().height();
    int count = 0;
    qreal bottom = 0;
    for (QTextBlock b = doc->begin(); b.isValid(); b = b.next()) {
        const QRectF box = layout->blockBoundingRect(b);
        const QTextLayout *text = b.layout();
        for (int i = 0; i < text->lineCount(); ++i) {
            // With a limit of 2 and five lines, the third line finds count at 2 and the second
            // line's bottom is returned.
            if (m_maxLines > 0 && count == m_maxLines) {
                if (lines)
                    *lines = count;
                return bottom;
            }
            const QTextLine line = text->lineAt(i);
            // A line's y counts from its block, so the block's top is added to get a height within
            // the document.
            bottom = box.top() + line.y() + line.height();
            ++count;
        }
    }
    if (lines)
        *lines = count;
    return m_maxLines > 0 ? bottom : std::max(full, bottom);
}

int ReplyTextView::shownLines() const
{
    int lines = 0;
    // The viewport's width already excludes the insets, unlike the width heightForWidth() is
    // given.
    measure(viewport()->width(), &lines);
    return lines;
}

int ReplyTextView::heightForWidth(int width) const
{
    if (width != m_cachedWidth) {
        m_cachedWidth = width;
        const int textWidth = width - m_insets.left() - m_insets.right();
        // Rounded up so the last line is not clipped: a text of 33.2 with insets of 6 above and
        // below gives 34 + 12 = 46.
        m_cachedHeight = int(std::ceil(measure(textWidth))) + m_insets.top() + m_insets.bottom();
    }
    return m_cachedHeight;
}

QSize ReplyTextView::sizeHint() const
{
    std::unique_ptr<QTextDocument> doc(document()->clone());
    doc->setDefaultFont(font());
    doc->setDocumentMargin(0);
    // The clone keeps the view's wrapping width; unwrapped, it tells the
    // width the text asks for.
    doc->setTextWidth(-1);
    // The extra pixel keeps the text from wrapping at its own ideal width.
    int ideal = int(std::ceil(doc->idealWidth())) + 1;
    if (m_maxTextWidth > 0)
        ideal = std::min(ideal, m_maxTextWidth);
    const int width = ideal + m_insets.left() + m_insets.right();
    return {width, heightForWidth(width)};
}

QSize ReplyTextView::minimumSizeHint() const
{
    // The height follows the width the layout gives (heightForWidth); at
    // least one line.
    return {m_insets.left() + m_insets.right() + 8, m_insets.top() + m_insets.bottom() + fontMetrics().height()};
}

void ReplyTextView::changeEvent(QEvent *event)
{
    QTextBrowser::changeEvent(event);
    // Link and code colours are fixed in the formats, so a new palette needs a rebuild; a new font
    // needs just a new measurement.
    if (event->type() == QEvent::PaletteChange)
        restyle();
    else if (event->type() == QEvent::FontChange) {
        m_cachedWidth = -1;
        updateGeometry();
    }
}

void ReplyTextView::resizeEvent(QResizeEvent *event)
{
    QTextBrowser::resizeEvent(event);
    verticalScrollBar()->setValue(0);
    // The layout may have given a height meant for another width; asking again stops once the two
    // agree.
    if (height() != heightForWidth(width()))
        updateGeometry();
}

void ReplyTextView::wheelEvent(QWheelEvent *event)
{
    // The text never scrolls: the transcript around it does.
    event->ignore();
}

} // namespace vesk
