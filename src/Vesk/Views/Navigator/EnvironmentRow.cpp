/*
 * Chooses the line of detail for an R object and paints the two-line label around it. paint()
 * keeps nothing between calls and asks detail() for the text each time, so a change to the wording
 * needs no change to the drawing. Everything is placed relative to the given rectangle, with the
 * symbol in a fixed column so that names line up from row to row.
 */
#include "Views/Navigator/EnvironmentRow.h"

#include "Support/Symbols.h"
#include "Support/SystemColors.h"
#include "Support/SystemFonts.h"

#include <QFontMetrics>
#include <QPainter>
#include <QPaintDevice>

namespace vesk::EnvironmentRow {

namespace {
constexpr qreal symbolPoints = 13;
constexpr int spacing = 8;
} // namespace

QString detail(const REnvObject &object)
{
    using Kind = REnvObject::Kind;
    const QString firstClass = object.classes.isEmpty() ? QString() : object.classes.first();
    switch (object.kind) {
    case Kind::Function:
        return object.summary.value_or(QStringLiteral("function"));
    case Kind::Data: {
        // The type stands in only when the object has no class; dimensions, when known, follow
        // after a middle dot.
        const QString first = !object.classes.isEmpty() ? firstClass : object.type.value_or(QString());
        const std::optional<QString> dimensions = object.dimensionText();
        return dimensions ? first + QStringLiteral(" \u00B7 ") + *dimensions : first;
    }
    case Kind::List:
        // A classed list (a ggplot, an lm fit) reads as its class, as the
        // console's chips show it, not as "List of 9".
        if (!firstClass.isEmpty() && firstClass != QLatin1String("list"))
            return firstClass;
        break;
    case Kind::Environment:
    case Kind::Value:
    case Kind::Other:
        break;
    }
    // Lists without a class of their own, environments, values and other kinds share this
    // fallback: summary, then first class, then type, then empty text.
    if (object.summary)
        return *object.summary;
    if (!object.classes.isEmpty())
        return firstClass;
    return object.type.value_or(QString());
}

void paint(QPainter &painter, const QRect &rect, const REnvObject &object, const QPalette &palette, bool selected)
{
    // The symbol is made for the device's pixel density so that it stays sharp; a painter without
    // a device counts as 1.
    const qreal ratio = painter.device() ? painter.device()->devicePixelRatioF() : 1;
    const QColor white(Qt::white);
    const QColor symbolInk = selected ? white
                                      : (object.kind == REnvObject::Kind::Data ? SystemColors::accent(palette)
                                                                               : SystemColors::secondaryLabel(palette));
    const QPixmap symbol = Symbols::pixmap(object.symbol(), symbolPoints, symbolInk, ratio);
    // The 13 point symbol has 2.5 to spare on each side of its 18 wide column, and 10.5 above it
    // in a row 34 high.
    painter.drawPixmap(QPointF(rect.left() + (symbolWidth - symbolPoints) / 2,
                               rect.top() + (rect.height() - symbolPoints) / 2),
                       symbol);
    const int x = rect.left() + symbolWidth + spacing;
    // QRect::right() is left + width - 1, so in a rectangle 200 wide from 0 the text gets 199 - 26
    // = 173 pixels.
    const int width = std::max(0, rect.right() - x);
    const QFont nameFont = SystemFonts::system(12.5, QFont::Medium);
    const QFont detailFont = SystemFonts::system(10.5);
    const QFontMetrics nameMetrics(nameFont);
    const QFontMetrics detailMetrics(detailFont);
    // Both lines and the 1 pixel between them are centred as one block: heights of 15 and 13 make
    // 29, which starts 2 pixels down in a row of 34.
    const int block = nameMetrics.height() + 1 + detailMetrics.height();
    const int top = rect.top() + (rect.height() - block) / 2;
    painter.setFont(nameFont);
    painter.setPen(selected ? white : SystemColors::label(palette));
    painter.drawText(QRect(x, top, width, nameMetrics.height()), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                     nameMetrics.elidedText(object.name, Qt::ElideRight, width));
    painter.setFont(detailFont);
    painter.setPen(selected ? white : SystemColors::secondaryLabel(palette));
    painter.drawText(QRect(x, top + nameMetrics.height() + 1, width, detailMetrics.height()),
                     Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                     detailMetrics.elidedText(detail(object), Qt::ElideRight, width));
}

} // namespace vesk::EnvironmentRow
