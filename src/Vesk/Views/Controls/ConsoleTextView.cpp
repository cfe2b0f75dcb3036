#include "Views/Controls/ConsoleTextView.h"

#include "Console/OutputChunks.h"

#include <QAbstractTextDocumentLayout>
#include <QFontMetricsF>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

namespace vesk {

namespace {

// Box drawing and block elements: the characters of trees and frames,
// which a terminal draws to fill their whole cell.
bool drawsBoxes(const QString &text)
{
    return std::any_of(text.begin(), text.end(), [](QChar c) { return c.unicode() >= 0x2500 && c.unicode() <= 0x259f; });
}

qsizetype longestLine(QStringView text)
{
    qsizetype longest = 0;
    qsizetype start = 0;
    while (start <= text.size()) {
        qsizetype end = text.indexOf(u'\n', start);
        if (end < 0)
            end = text.size();
        longest = std::max(longest, end - start);
        start = end + 1;
    }
    return longest;
}

} // namespace

ConsoleTextView::ConsoleTextView(QWidget *parent) : QTextEdit(parent)
{
    setReadOnly(true);
    setUndoRedoEnabled(false);
    setFrameShape(QFrame::NoFrame);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setLineWrapMode(QTextEdit::WidgetWidth);
    setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    setContextMenuPolicy(Qt::NoContextMenu);
    viewport()->setContextMenuPolicy(Qt::NoContextMenu);
    setAutoFillBackground(false);
    viewport()->setAutoFillBackground(false);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    document()->setDocumentMargin(0);
    document()->setUndoRedoEnabled(false);
    setSelectable(true);
}

void ConsoleTextView::setSelectable(bool selectable)
{
    setTextInteractionFlags(selectable ? Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard
                                       : Qt::NoTextInteraction);
    setFocusPolicy(selectable ? Qt::ClickFocus : Qt::NoFocus);
    viewport()->setCursor(selectable ? Qt::IBeamCursor : Qt::ArrowCursor);
}

void ConsoleTextView::setStyledText(const StyledText &text, const QFont &font)
{
    QTextDocument *doc = document();
    doc->setDefaultFont(font);
    // A tab moves to the next multiple of eight columns, as in a terminal.
    QTextOption option = doc->defaultTextOption();
    const qreal stop = tabStopDistance(font);
    if (option.tabStopDistance() != stop) {
        option.setTabStopDistance(stop);
        doc->setDefaultTextOption(option);
    }
    doc->clear();
    // Looking for a word boundary in a line without one takes time that
    // grows with the square of its length, and a terminal breaks such a
    // line anywhere as well.
    const QTextOption::WrapMode wrap = longestLine(text.text) > OutputChunks::maxLineBytes
                                           ? QTextOption::WrapAnywhere
                                           : QTextOption::WrapAtWordBoundaryOrAnywhere;
    if (wordWrapMode() != wrap)
        setWordWrapMode(wrap);
    QTextCursor cursor(doc);
    cursor.beginEditBlock();
    QTextCharFormat plain;
    plain.setFont(font);
    cursor.setCharFormat(plain);
    if (text.formats.isEmpty()) {
        cursor.insertText(text.text, plain);
    } else {
        qsizetype covered = 0;
        for (const QTextLayout::FormatRange &range : text.formats) {
            if (range.start > covered)
                cursor.insertText(text.text.mid(covered, range.start - covered), plain);
            cursor.insertText(text.text.mid(range.start, range.length), range.format);
            covered = range.start + range.length;
        }
        if (covered < text.text.size())
            cursor.insertText(text.text.mid(covered), plain);
    }
    // Rows of box drawing meet as in a terminal: a line is as tall as the
    // font's glyphs reach, where the layout's whole pixels would leave a
    // hair of background between a tree's rows.
    const QFontMetricsF metrics(font);
    const qreal rounded = std::ceil(metrics.lineSpacing());
    const qreal cell = std::floor(metrics.height());
    if (cell > 0 && cell < rounded) {
        for (QTextBlock block = doc->begin(); block.isValid(); block = block.next()) {
            if (!drawsBoxes(block.text()))
                continue;
            QTextCursor row(block);
            QTextBlockFormat format = row.blockFormat();
            format.setLineHeight(100 * cell / rounded, QTextBlockFormat::ProportionalHeight);
            row.setBlockFormat(format);
        }
    }
    cursor.endEditBlock();
    updateGeometry();
}

qreal ConsoleTextView::tabStopDistance(const QFont &font)
{
    return 8 * QFontMetricsF(font).horizontalAdvance(QLatin1Char(' '));
}

QString ConsoleTextView::plainText() const
{
    return document()->toRawText().replace(QChar::ParagraphSeparator, QLatin1Char('\n'));
}

int ConsoleTextView::heightForWidth(int width) const
{
    QTextDocument *doc = document();
    if (std::abs(doc->textWidth() - width) > 0.5)
        doc->setTextWidth(width);
    return int(std::ceil(doc->size().height()));
}

void ConsoleTextView::paintEvent(QPaintEvent *event)
{
    // Asked for its height at another width than it has (a scroll area
    // trying a width without its scroll bar), the text was left laid out
    // there: its last line would be cut until the next resize.
    QTextDocument *doc = document();
    const int shown = viewport()->width();
    if (shown > 0 && std::abs(doc->textWidth() - shown) > 0.5)
        doc->setTextWidth(shown);
    QTextEdit::paintEvent(event);
}

QSize ConsoleTextView::sizeHint() const
{
    const int w = width() > 0 ? width() : 400;
    return {w, heightForWidth(w)};
}

QSize ConsoleTextView::minimumSizeHint() const
{
    return {20, sizeHint().height()};
}

void ConsoleTextView::resizeEvent(QResizeEvent *event)
{
    QTextEdit::resizeEvent(event);
    // The document follows the width; the text never scrolls inside.
    verticalScrollBar()->setValue(0);
}

void ConsoleTextView::wheelEvent(QWheelEvent *event)
{
    event->ignore();
}

} // namespace vesk
