/*
 * Paints completion rows entirely by itself, without the base class's drawing. setFontSize must
 * run first, since it prepares the fonts and the row height that paint and sizeHint use. paint
 * fetches the item through the model's itemRole, draws the highlight band and the icon, then
 * shares the remaining width between label and detail. The token set from outside affects only
 * which part of the label is bold.
 */
#include "Editor/CompletionItemDelegate.h"

#include "Editor/CompletionListModel.h"
#include "Editor/PopupGeometry.h"
#include "Support/DynamicColor.h"
#include "Support/SystemColors.h"
#include "Support/SystemFonts.h"

#include <QApplication>
#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>

namespace vesk {

namespace {

// With these values the text starts at 10 + 16 + 7 = 33 from the row's left edge.
constexpr qreal iconX = 10;
constexpr qreal iconSize = 16;
// Where the text starts: after the icon and a gap of 7.
constexpr qreal textX = iconX + iconSize + 7;
constexpr qreal trailing = 12;

// These become plain colours only in kindColor, where the row's palette is known.
const DynamicColor indigo = DynamicColor::fromRgb(0x5856D6, 0x5E5CE6);
const DynamicColor brown = DynamicColor::fromRgb(0xA2845E, 0xAC8E68);
const DynamicColor pink = DynamicColor::fromRgb(0xFF2D55, 0xFF375F);
const DynamicColor gray = DynamicColor::fromRgb(0x8E8E93, 0x8E8E93);

} // namespace

void CompletionItemDelegate::setFontSize(qreal points)
{
    // The stored size starts at 0, so the first real size always gets past this test and builds
    // the fonts.
    if (points == m_fontSize)
        return;
    m_fontSize = points;
    m_textFont = SystemFonts::monospaced(points);
    m_boldFont = SystemFonts::monospaced(points, QFont::Bold);
    m_detailFont = QApplication::font();
    // Two points smaller than the text but never below 10: 13 gives 11, while 11 gives 10 rather
    // than 9.
    m_detailFont.setPointSizeF(SystemFonts::qtPointSize(std::max<qreal>(points - 2, 10)));
    m_rowHeight = PopupGeometry::completionRowHeight(points);
}

QSize CompletionItemDelegate::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    // The same height for every index, which the panel's uniform item sizes rely on.
    return {option.rect.width(), m_rowHeight};
}

QColor CompletionItemDelegate::kindColor(CompletionItem::Kind kind, const QPalette &palette)
{
    using Kind = CompletionItem::Kind;
    switch (kind) {
    case Kind::function: return SystemColors::teal(palette);
    case Kind::variable: return SystemColors::green(palette);
    case Kind::data: return SystemColors::orange(palette);
    case Kind::argument: return SystemColors::purple(palette);
    case Kind::column: return indigo.resolved(palette);
    case Kind::file: return SystemColors::secondaryLabel(palette);
    case Kind::namespace_: return brown.resolved(palette);
    case Kind::keyword: return pink.resolved(palette);
    case Kind::snippet:
    case Kind::other: return gray.resolved(palette);
    }
    // Reached only by a value outside the enum.
    return gray.resolved(palette);
}

void CompletionItemDelegate::paintIcon(QPainter &painter, const QRectF &box, CompletionItem::Kind kind,
                                       const QColor &color, const QColor &ink)
{
    using Kind = CompletionItem::Kind;
    // Saved and restored so the pen, brush and font set here do not leak into the row's own
    // drawing.
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setPen(Qt::NoPen);
    // Inset by 1 on each side, so a 16 wide box leaves a square of 14 for the shapes below.
    const QRectF square = box.adjusted(1, 1, -1, -1);
    auto letter = [&](const QString &text) {
        QPainterPath shape;
        shape.addRoundedRect(square, 3.5, 3.5);
        painter.fillPath(shape, color);
        QFont font = QApplication::font();
        // Sized from the icon and not from the editor font: 14 * 0.72 is 10.08, cut to 10 pixels.
        font.setPixelSize(int(square.height() * 0.72));
        font.setBold(true);
        painter.setFont(font);
        // The pen was switched off above, and text is drawn with the pen.
        painter.setPen(ink);
        painter.drawText(square, Qt::AlignCenter, text);
    };
    switch (kind) {
    case Kind::function: letter(QStringLiteral("f")); break;
    case Kind::variable: letter(QStringLiteral("v")); break;
    case Kind::argument: letter(QStringLiteral("a")); break;
    case Kind::column: letter(QStringLiteral("c")); break;
    case Kind::keyword: letter(QStringLiteral("k")); break;
    case Kind::snippet: letter(QStringLiteral("{}")); break;
    case Kind::data: {
        // A table: a header band and cells.
        QPainterPath shape;
        shape.addRoundedRect(square, 2.5, 2.5);
        painter.fillPath(shape, color);
        painter.setPen(QPen(ink, 1));
        const qreal w = square.width() / 3;
        const qreal h = square.height() / 3;
        for (int i = 1; i < 3; ++i) {
            // Column lines start a third of the way down, which leaves the header undivided; row
            // lines run the full width.
            painter.drawLine(QPointF(square.left() + i * w, square.top() + h), QPointF(square.left() + i * w, square.bottom()));
            painter.drawLine(QPointF(square.left(), square.top() + i * h), QPointF(square.right(), square.top() + i * h));
        }
        break;
    }
    case Kind::file: {
        // A page with a folded corner.
        const QRectF page = square.adjusted(2, 0, -2, 0);
        // In a 14 wide square the page is 10 wide and the fold 4, so the top edge stops 4 short of
        // the right side and slants down to 4 below the corner.
        const qreal fold = page.width() * 0.4;
        QPainterPath shape;
        shape.moveTo(page.topLeft());
        shape.lineTo(page.right() - fold, page.top());
        shape.lineTo(page.right(), page.top() + fold);
        shape.lineTo(page.bottomRight());
        shape.lineTo(page.bottomLeft());
        shape.closeSubpath();
        painter.fillPath(shape, color);
        break;
    }
    case Kind::namespace_: {
        // A box with its lid.
        const QRectF body = square.adjusted(0, 3, 0, 0);
        QPainterPath shape;
        shape.addRoundedRect(body, 2, 2);
        painter.fillPath(shape, color);
        // Fills the 3 high strip left free above the body, 1 narrower on each side.
        painter.fillRect(QRectF(square.left() + 1, square.top(), square.width() - 2, 3), color);
        painter.fillRect(QRectF(body.center().x() - 2, body.top() + 2, 4, 2), ink);
        break;
    }
    case Kind::other: {
        const qreal d = square.width() * 0.6;
        painter.setBrush(color);
        // Still no pen here, so the disc has no outline; in a 14 wide square it is 8.4 across.
        painter.drawEllipse(QRectF(square.center().x() - d / 2, square.center().y() - d / 2, d, d));
        break;
    }
    }
    painter.restore();
}

void CompletionItemDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option,
                                   const QModelIndex &index) const
{
    const CompletionItem item = index.data(CompletionListModel::itemRole).value<CompletionItem>();
    const QPalette &palette = option.palette;
    const QRectF row = option.rect;
    const bool selected = option.state & QStyle::State_Selected;
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing, true);
    if (selected) {
        QPainterPath band;
        band.addRoundedRect(row.adjusted(5, 0.5, -5, -0.5), 5, 5);
        // Asks for the Active group by name, because the list never takes focus and the row should
        // still look selected.
        painter->fillPath(band, palette.color(QPalette::Active, QPalette::Highlight));
    }
    const QColor onSelection = palette.color(QPalette::Active, QPalette::HighlightedText);
    const QRectF icon(row.left() + iconX, row.top() + (row.height() - iconSize) / 2, iconSize, iconSize);
    // On a selected row the two colours swap roles: the icon takes the text colour and its letter
    // the highlight colour, so the letter looks cut out.
    paintIcon(*painter, icon, item.kind, selected ? onSelection : kindColor(item.kind, palette),
              selected ? palette.color(QPalette::Active, QPalette::Highlight) : QColor(Qt::white));

    // The detail gives way before the label does.
    const QFontMetricsF textMetrics(m_textFont);
    const QFontMetricsF boldMetrics(m_boldFont);
    const QFontMetricsF detailMetrics(m_detailFont);
    const qreal room = row.width() - textX - trailing;
    // Items found only as a subsequence do not start with the token and get no bold part.
    const qsizetype bold =
        !m_token.isEmpty() && item.text.startsWith(m_token, Qt::CaseInsensitive) ? std::min(m_token.size(), item.text.size()) : 0;
    const QString boldPart = item.text.left(bold);
    const QString plainPart = item.text.mid(bold);
    // Measured in two pieces, since bold and plain text can differ in width.
    const qreal labelWidth = boldMetrics.horizontalAdvance(boldPart) + textMetrics.horizontalAdvance(plainPart);
    const QString detail = item.detail.value_or(QString());
    qreal detailWidth = 0;
    // The detail gets what the label leaves, less a gap of 12, up to its full width. With 255 of
    // room, a label of 200 and a detail of 80, it gets 43 and is shortened; a label of 250 leaves
    // less than nothing, so the detail is dropped.
    if (!detail.isEmpty())
        detailWidth = std::clamp<qreal>(room - labelWidth - 12, 0, detailMetrics.horizontalAdvance(detail));

    const qreal labelRoom = room - (detailWidth > 0 ? detailWidth + 12 : 0);
    const QColor labelColor = selected ? onSelection : SystemColors::label(palette);
    painter->setPen(labelColor);
    qreal x = row.left() + textX;
    if (labelWidth <= labelRoom) {
        painter->setFont(m_boldFont);
        painter->drawText(QRectF(x, row.top(), labelRoom, row.height()), Qt::AlignLeft | Qt::AlignVCenter, boldPart);
        x += boldMetrics.horizontalAdvance(boldPart);
        painter->setFont(m_textFont);
        painter->drawText(QRectF(x, row.top(), labelRoom, row.height()), Qt::AlignLeft | Qt::AlignVCenter, plainPart);
    } else {
        // Too long even without a detail: the label is shortened as one string in the plain font,
        // giving up the bold prefix.
        painter->setFont(m_textFont);
        painter->drawText(QRectF(x, row.top(), labelRoom, row.height()), Qt::AlignLeft | Qt::AlignVCenter,
                          textMetrics.elidedText(item.text, Qt::ElideRight, labelRoom));
    }
    if (detailWidth > 0) {
        painter->setFont(m_detailFont);
        painter->setPen(selected ? onSelection : SystemColors::secondaryLabel(palette));
        painter->drawText(QRectF(row.right() - trailing - detailWidth, row.top(), detailWidth, row.height()),
                          Qt::AlignRight | Qt::AlignVCenter, detailMetrics.elidedText(detail, Qt::ElideRight, detailWidth));
    }
    painter->restore();
}

} // namespace vesk
