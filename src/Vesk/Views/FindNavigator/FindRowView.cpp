/*
 * Paints each result row by hand, reading the typed row from FindListModel instead of going
 * through item data roles. paint() first settles the colours from the selected and active states,
 * then takes one of two paths, for a file row or for a match row. Both place the parts at the
 * sides first and give the text the width that is left, so long text is cut and nothing overlaps.
 * Icons come from a cache that the const paint path fills, hence the mutable member.
 * FindResultsList uses disclosureRect() too, so the chevron's hit box is the box it is drawn in.
 */
#include "Views/FindNavigator/FindRowView.h"

#include "Panes/FindListModel.h"
#include "Panes/FindModel.h"
#include "Support/Symbols.h"
#include "Support/SystemColors.h"
#include "Support/SystemFonts.h"

#include <QFileInfo>
#include <QLocale>
#include <QPainter>
#include <QTextLayout>

namespace vesk {

namespace {

constexpr int trailingMargin = 8;

// Gives null for an index of any other model type, a proxy included, and for a row out of range;
// paint() then draws nothing.
const FindListModel *listOf(const QModelIndex &index)
{
    const auto *list = qobject_cast<const FindListModel *>(index.model());
    if (!list || index.row() < 0 || index.row() >= list->rowCount())
        return nullptr;
    return list;
}

} // namespace

FindRowView::FindRowView(QObject *parent) : QStyledItemDelegate(parent) {}

QSize FindRowView::sizeHint(const QStyleOptionViewItem &, const QModelIndex &) const
{
    return {100, rowHeight};
}

// The key holds everything that changes the pixels: a 9 point chevron in opaque black at ratio 2
// is "chevron.right|9|4278190080|2". Leaving a part out would hand back an icon of the wrong
// colour or sharpness.
QPixmap FindRowView::symbolPixmap(const QString &name, qreal points, const QColor &color, qreal ratio) const
{
    const QString key = name + u'|' + QString::number(points) + u'|' + QString::number(color.rgba()) + u'|'
                        + QString::number(ratio);
    auto found = m_symbols.constFind(key);
    if (found != m_symbols.constEnd())
        return *found;
    // Palette and scale changes add a few entries at most; never many.
    if (m_symbols.size() > 64)
        m_symbols.clear();
    const QPixmap drawn = Symbols::pixmap(name, points, color, ratio);
    m_symbols.insert(key, drawn);
    return drawn;
}

// For a row starting at 0 the box covers x from 6 to 19, at the full row height.
QRect FindRowView::disclosureRect(const QRect &rect)
{
    return QRect(rect.left() + leadingMargin, rect.top(), disclosureWidth, rect.height());
}

// A result without a URL counts as an R script. The extension is lowercased first, so "R" and "r"
// match alike, and an unlisted or missing one falls to the plain text icon.
QString FindRowView::symbol(const FindFileResult &file)
{
    const QString extension =
        file.url ? QFileInfo(file.url->toLocalFile()).suffix().toLower() : QStringLiteral("r");
    if (extension == u"r")
        return QStringLiteral("doc.text");
    if (extension == u"rmd" || extension == u"qmd" || extension == u"md")
        return QStringLiteral("doc.richtext");
    if (extension == u"csv" || extension == u"tsv")
        return QStringLiteral("tablecells");
    return QStringLiteral("doc.plaintext");
}

// The end is clamped against the start, so the length is never negative. With a preview of 10
// characters, location 8 and length 5 give 8 and 2; location 12 gives 10 and 0; location -2 and
// length 5 give 0 and 3.
TextRange FindRowView::highlight(const QString &preview, TextRange range)
{
    const qint64 start = std::clamp<qint64>(range.location, 0, preview.size());
    const qint64 end = std::clamp<qint64>(range.location + range.length, start, preview.size());
    return TextRange{start, end - start};
}

void FindRowView::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    const FindListModel *list = listOf(index);
    if (!list)
        return;
    const FindRow &row = list->row(index.row());
    const FindModel &find = list->find();
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    const QPalette &palette = option.palette;
    const bool selected = option.state & QStyle::State_Selected;
    const bool active = option.state & QStyle::State_Active;
    // White ink is for the accent fill only. A selected row in an inactive window gets the
    // separator colour as its fill and keeps the normal ink.
    const bool onAccent = selected && active;
    if (selected) {
        painter->setPen(Qt::NoPen);
        painter->setBrush(active ? SystemColors::accent(palette) : SystemColors::separator(palette));
        painter->drawRoundedRect(QRectF(option.rect).adjusted(4, 1, -4, -1), 5, 5);
    }
    const QColor ink = onAccent ? QColor(Qt::white) : SystemColors::label(palette);
    const QColor secondary = onAccent ? QColor(Qt::white) : SystemColors::secondaryLabel(palette);
    const QColor tertiary = onAccent ? QColor(255, 255, 255, 200) : SystemColors::tertiaryLabel(palette);
    const qreal ratio = painter->device()->devicePixelRatioF();
    const QRect rect = option.rect;
    const int right = rect.right() - trailingMargin;

    if (row.isFile()) {
        const FindFileResult &file = find.file(row);
        const QRect disclosure = disclosureRect(rect);
        const QPixmap chevron = symbolPixmap(QStringLiteral("chevron.right"), 9, secondary, ratio);
        painter->save();
        // The origin moves to the middle of the box so that the rotation turns the chevron in
        // place, from right to down. The 9 point icon is then drawn from -4.5, half its size.
        painter->translate(QRectF(disclosure).center());
        if (!find.collapsed().contains(file.id))
            painter->rotate(90);
        painter->drawPixmap(QPointF(-4.5, -4.5), chevron);
        painter->restore();
        // QRect::right() is the last pixel inside the box, so 1 is added to get past it, then a
        // gap of 2. For a row starting at 0, x becomes 19 + 1 + 2 = 22.
        int x = disclosure.right() + 1 + 2;
        const QPixmap icon = symbolPixmap(symbol(file), 12, secondary, ratio);
        painter->drawPixmap(QPointF(x + 2, rect.top() + (rect.height() - 12) / 2.0), icon);
        // The 12 point icon stands in a 16 wide column, 2 in from each side, followed by a gap of
        // 6: x goes from 22 to 44.
        x += 16 + 6;

        // The badge first, so title and folder take what is left.
        const QFont badgeFont = SystemFonts::system(10.5, QFont::Medium);
        const QString count = QLocale().toString(qint64(file.matches.size()));
        // Never narrower than the badge's height of 16, so the corner radius of 8 always fits. A
        // count 20 wide gives 20 + 12 = 32.
        const int badgeWidth = std::max(16, QFontMetrics(badgeFont).horizontalAdvance(count) + 12);
        const QRectF badge(right - badgeWidth, rect.top() + (rect.height() - 16) / 2.0, badgeWidth, 16);
        QColor capsule = onAccent ? QColor(255, 255, 255, 60) : SystemColors::label(palette);
        if (!onAccent)
            capsule.setAlphaF(0.07);
        painter->setPen(Qt::NoPen);
        painter->setBrush(capsule);
        painter->drawRoundedRect(badge, 8, 8);
        painter->setFont(badgeFont);
        painter->setPen(secondary);
        painter->drawText(badge, Qt::AlignCenter | Qt::TextSingleLine, count);

        const int textRight = int(badge.left()) - 4;
        const QFont titleFont = SystemFonts::system(12, QFont::DemiBold);
        const QFontMetrics titleMetrics(titleFont);
        const QString title = titleMetrics.elidedText(file.title, Qt::ElideRight, std::max(0, textRight - x));
        painter->setFont(titleFont);
        painter->setPen(ink);
        const QRect titleRect(x, rect.top(), std::max(0, textRight - x), rect.height());
        painter->drawText(titleRect, Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine, title);
        // Measures the elided title, not the full one. A title that needs all the room leaves x at
        // or near textRight, and the folder is then skipped or cut short.
        x += titleMetrics.horizontalAdvance(title) + 2 + 4;
        if (!file.folder.isEmpty() && x < textRight) {
            const QFont folderFont = SystemFonts::system(11);
            const QString folder = QFontMetrics(folderFont).elidedText(file.folder, Qt::ElideMiddle, textRight - x);
            painter->setFont(folderFont);
            painter->setPen(secondary);
            painter->drawText(QRect(x, rect.top(), textRight - x, rect.height()),
                              Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine, folder);
        }
        painter->restore();
        return;
    }

    const SearchMatch &match = find.match(row).match;
    // Match rows have no chevron; the extra 12 sets them in under their file.
    int x = rect.left() + leadingMargin + 12;
    const QFont numberFont = SystemFonts::system(10.5);
    const QString number = QString::number(match.line);
    // Numbers are right-aligned in a column at least 24 wide, so previews start at the same x
    // until a number is wider than that and pushes its own preview along.
    const int numberWidth = std::max(24, QFontMetrics(numberFont).horizontalAdvance(number));
    painter->setFont(numberFont);
    painter->setPen(tertiary);
    painter->drawText(QRect(x, rect.top(), numberWidth, rect.height()),
                      Qt::AlignVCenter | Qt::AlignRight | Qt::TextSingleLine, number);
    x += numberWidth + 6;

    const QFont previewFont = SystemFonts::system(11.5);
    const QFontMetrics metrics(previewFont);
    const int width = std::max(0, right - x);
    // Tabs and other controls would draw as boxes or jump; spaces keep the
    // offsets of the highlight.
    QString preview = match.preview;
    for (QChar &c : preview) {
        if (c.category() == QChar::Other_Control)
            c = u' ';
    }
    const TextRange marked = highlight(preview, match.previewRange);
    // One unwrapped line is laid out and used both for measuring and drawing, so the highlight's
    // edges from cursorToX() fit the glyphs exactly. The offsets still hold because each control
    // character was replaced by one space.
    QTextLayout layout(preview, previewFont);
    QTextOption textOption;
    textOption.setWrapMode(QTextOption::NoWrap);
    layout.setTextOption(textOption);
    layout.beginLayout();
    QTextLine line = layout.createLine();
    layout.endLayout();
    const qreal baselineTop = rect.top() + (rect.height() - metrics.height()) / 2.0;
    painter->save();
    painter->setClipRect(QRect(x, rect.top(), width, rect.height()));
    // A long preview is clipped, not elided, so its offsets stay true. With a width of 200 and an
    // ellipsis of 10, the text shows in the first 190 and the ellipsis fills the last 10.
    const bool cut = line.isValid() && line.naturalTextWidth() > width;
    const int ellipsis = cut ? metrics.horizontalAdvance(QStringLiteral("\u2026")) : 0;
    if (line.isValid()) {
        if (marked.length > 0) {
            const qreal from = line.cursorToX(int(marked.location));
            const qreal to = line.cursorToX(int(marked.location + marked.length));
            QColor fill = SystemColors::accent(palette);
            fill.setAlphaF(onAccent ? 0.45 : 0.28);
            painter->setPen(Qt::NoPen);
            painter->setBrush(fill);
            painter->drawRoundedRect(QRectF(x + from, baselineTop, to - from, metrics.height()), 2, 2);
        }
        painter->setPen(ink);
        if (cut)
            painter->setClipRect(QRect(x, rect.top(), std::max(0, width - ellipsis), rect.height()));
        line.draw(painter, QPointF(x, baselineTop));
    }
    // Lifts the clip, which would otherwise hide the ellipsis drawn next.
    painter->restore();
    if (cut) {
        painter->setFont(previewFont);
        painter->setPen(ink);
        painter->drawText(QRect(right - ellipsis, rect.top(), ellipsis, rect.height()),
                          Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine, QStringLiteral("\u2026"));
    }
    painter->restore();
}

} // namespace vesk
