/*
 * Measures and draws the navigators' two label shapes. In both, paint() derives its box from
 * size(), so a caller that reserves size() at `at` gets a badge that fits the space. Fonts are
 * made on each call and colours come from the palette passed in, so nothing is kept between calls.
 * The painter is saved and restored around the drawing, which leaves the caller's pen, brush and
 * font as they were.
 */
#include "Views/Navigator/NavigatorBadges.h"

#include "Support/Symbols.h"
#include "Support/SystemColors.h"
#include "Support/SystemFonts.h"

#include <QFontMetrics>
#include <QPaintDevice>
#include <QPainter>

#include <algorithm>

namespace vesk {

namespace {

QFont typeFont() { return SystemFonts::system(9, QFont::DemiBold); }
QFont relationFont() { return SystemFonts::system(10, QFont::DemiBold); }
constexpr qreal relationSymbol = 9;

QColor kindColor(REnvObject::Kind kind, const QPalette &palette)
{
    using Kind = REnvObject::Kind;
    switch (kind) {
    case Kind::Data: return SystemColors::blue(palette);
    case Kind::Function: return SystemColors::purple(palette);
    case Kind::Environment:
    case Kind::List: return SystemColors::orange(palette);
    case Kind::Value: return SystemColors::teal(palette);
    case Kind::Other: break;
    }
    // Reached for Kind::Other. The switch has no default label, so a compiler can warn when a new
    // kind lacks a colour.
    return QColor(0x8e, 0x8e, 0x93);
}

} // namespace

QSize TypeBadge::size(const QString &text)
{
    // At least 26 wide, so short texts give badges of equal width: a text 12 wide gets 26, one 30
    // wide gets 36.
    return {std::max(26, QFontMetrics(typeFont()).horizontalAdvance(text) + 6), 14};
}

void TypeBadge::paint(QPainter &painter, QPointF at, const QString &text, REnvObject::Kind kind,
                      const QPalette &palette)
{
    const QRectF box(at, size(text));
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(kindColor(kind, palette));
    painter.drawRoundedRect(box, 3.5, 3.5);
    painter.setFont(typeFont());
    painter.setPen(Qt::white);
    painter.drawText(box, Qt::AlignCenter | Qt::TextSingleLine, text);
    painter.restore();
}

QSize RelationBadge::size(const QString &text)
{
    // Left padding, symbol, gap, text, right padding: a text 20 wide gives 6 + 9 + 3 + 20 + 6 =
    // 44. paint() places symbol and text by the same numbers, so change both together.
    return {6 + int(relationSymbol) + 3 + QFontMetrics(relationFont()).horizontalAdvance(text) + 6, 18};
}

void RelationBadge::paint(QPainter &painter, QPointF at, const QString &text, const QString &symbol,
                          const QPalette &palette)
{
    const QRectF box(at, size(text));
    const QColor accent = SystemColors::accent(palette);
    QColor fill = accent;
    fill.setAlphaF(0.13);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(fill);
    painter.drawRoundedRect(box, box.height() / 2, box.height() / 2);
    // The pixmap is asked for at the device's pixel ratio, to stay sharp on high-density screens;
    // without a device the ratio is 1.
    const qreal ratio = painter.device() ? painter.device()->devicePixelRatioF() : 1;
    painter.drawPixmap(QPointF(box.left() + 6, box.top() + (box.height() - relationSymbol) / 2),
                       Symbols::pixmap(symbol, relationSymbol, accent, ratio));
    painter.setFont(relationFont());
    painter.setPen(accent);
    // The text starts 18 from the left, yet the rectangle keeps the full box width. It ends beyond
    // the box, which does not show because the text is left-aligned and size() left room for it.
    painter.drawText(QRectF(box.left() + 6 + relationSymbol + 3, box.top(), box.width(), box.height()),
                     Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, text);
    painter.restore();
}

} // namespace vesk
