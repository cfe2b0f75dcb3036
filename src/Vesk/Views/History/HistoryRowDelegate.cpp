/*
 * Measures and paints a history row: up to three lines of code with a smaller detail line below.
 * sizeHint() and paint() both cut the code with shownLines() and use the same fonts and paddings,
 * and must go on doing so, or text would overlap or leave gaps. Painting colours the cut code as
 * one text and then draws it line by line, moving the colour ranges to each line's own offsets.
 */
#include "Views/History/HistoryRowDelegate.h"

#include "Support/RHighlight.h"
#include "Support/SystemColors.h"
#include "Support/SystemFonts.h"
#include "Views/History/HistoryListModel.h"

#include <QApplication>
#include <QLocale>
#include <QPainter>
#include <QTextLayout>

namespace vesk {

namespace {

constexpr int horizontalPadding = 12;
constexpr int verticalPadding = 4;
constexpr int lineGap = 2;

QStringList shownLines(const QString &code)
{
    // Empty code still splits into one empty line, so a row is at least one line high. Five lines
    // become the first three, the third ending in a space and an ellipsis.
    QStringList lines = code.split(QLatin1Char('\n'));
    if (lines.size() > HistoryRowDelegate::maximumLines) {
        lines = lines.mid(0, HistoryRowDelegate::maximumLines);
        lines.last() += QStringLiteral(" \u2026");
    }
    return lines;
}

} // namespace

QString HistoryRowDelegate::detailText(const QModelIndex &index)
{
    const HistoryEntry entry = index.data(HistoryListModel::EntryRole).value<HistoryEntry>();
    QString text = QLocale().toString(entry.date.toLocalTime().time(), QLocale::ShortFormat);
    if (entry.origin)
        text += QStringLiteral("   ") + *entry.origin;
    return text;
}

QSize HistoryRowDelegate::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    const int lines = int(shownLines(index.data(Qt::DisplayRole).toString()).size());
    const QFontMetrics code(SystemFonts::monospaced(codeSize));
    const QFontMetrics detail(SystemFonts::system(10));
    // Two lines of code take 8 for the padding, two line spacings, 2 for the gap and the detail
    // line's height.
    return {option.rect.width(), verticalPadding * 2 + lines * code.lineSpacing() + lineGap + detail.height()};
}

void HistoryRowDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    painter->save();
    const QPalette &palette = option.palette;
    const bool selected = option.state & QStyle::State_Selected;
    if (selected) {
        QColor fill = SystemColors::accent(palette);
        fill.setAlphaF(option.state & QStyle::State_HasFocus ? 0.28 : 0.18);
        painter->setPen(Qt::NoPen);
        painter->setBrush(fill);
        painter->drawRoundedRect(QRectF(option.rect).adjusted(6, 1, -6, -1), 5, 5);
    } else if (option.state & QStyle::State_MouseOver) {
        QColor fill = SystemColors::label(palette);
        fill.setAlphaF(0.05);
        painter->setPen(Qt::NoPen);
        painter->setBrush(fill);
        painter->drawRoundedRect(QRectF(option.rect).adjusted(6, 1, -6, -1), 5, 5);
    }
    const QRect area = option.rect.adjusted(horizontalPadding, verticalPadding, -horizontalPadding, -verticalPadding);
    painter->setClipRect(area);
    const QString code = shownLines(index.data(Qt::DisplayRole).toString()).join(QLatin1Char('\n'));
    // A title is words, not R.
    const bool titled = index.data(HistoryListModel::EntryRole).value<HistoryEntry>().title.has_value();
    const StyledText styled = titled ? StyledText{code, {}} : RHighlight::attributed(code, codeSize, palette);
    const QFont codeFont = SystemFonts::monospaced(codeSize);
    const QFontMetricsF metrics(codeFont);
    qreal y = area.top();
    // The offset in the whole text at which the current line begins; the colour ranges count from
    // the start of that text.
    qsizetype start = 0;
    for (const QString &line : code.split(QLatin1Char('\n'))) {
        // A line wider than the row ends in an ellipsis rather than at the
        // row's edge, so the cut shows.
        const QString shown = metrics.elidedText(line, Qt::ElideRight, area.width());
        // An elided line ends in an ellipsis that isn't part of the code, so its last character
        // gets no colour range.
        const qsizetype kept = shown == line ? line.size() : shown.size() - 1;
        QTextLayout layout(shown, codeFont);
        QList<QTextLayout::FormatRange> formats;
        for (const QTextLayout::FormatRange &range : styled.formats) {
            // The range is cut to this line and made relative to it. For a line starting at 8, a
            // range at 10 of length 4 becomes one at 2 of length 4; a range that misses the line
            // comes out empty and is dropped.
            const qsizetype from = qMax<qsizetype>(range.start, start);
            const qsizetype to = qMin<qsizetype>(range.start + range.length, start + kept);
            if (to > from)
                formats.append({int(from - start), int(to - from), range.format});
        }
        layout.setFormats(formats);
        layout.beginLayout();
        QTextLine textLine = layout.createLine();
        // The text is already cut to the row, so a huge width keeps the layout from wrapping it:
        // only this one line is created and drawn.
        if (textLine.isValid())
            textLine.setLineWidth(1e6);
        layout.endLayout();
        painter->setPen(SystemColors::label(palette));
        layout.draw(painter, QPointF(area.left(), y));
        y += metrics.lineSpacing();
        // The extra 1 steps over the line feed. It uses the full line, not the elided one, or the
        // colours of later lines would shift.
        start += line.size() + 1;
    }
    painter->setFont(SystemFonts::system(10));
    painter->setPen(SystemColors::tertiaryLabel(palette));
    painter->drawText(QRectF(area.left(), y + lineGap, area.width(), area.bottom() - y), Qt::AlignLeft | Qt::AlignTop,
                      detailText(index));
    painter->restore();
}

} // namespace vesk
