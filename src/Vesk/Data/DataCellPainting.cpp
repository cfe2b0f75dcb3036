/*
 * Works out geometry and text for data cells without painting anything: bars that stand in for
 * content, the rectangle of a line of text, tooltips and shortened text. Text widths come from a
 * function the caller passes in, so fitting follows whatever font that function measures. Results
 * depend on the arguments alone, which keeps a cell's look the same from one repaint to the next.
 */
#include "Data/DataCellPainting.h"

#include <QFontMetricsF>
#include <QRegularExpression>
#include <QTextBoundaryFinder>

#include <cmath>

namespace vesk::DataCellPainting {

double placeholderFraction(qint64 seed)
{
    // Wrapping unsigned arithmetic: a signed product would overflow.
    quint64 h = quint64(seed) * 0x9E3779B97F4A7C15ull;
    // Folds high bits into the low ones before the remainder is taken. That remainder runs from 0
    // to 999, so the fraction lies between 0.3 and just under 0.75; seed 0 gives exactly 0.3.
    h ^= h >> 29;
    return double(h % 1000) * 0.45 / 1000 + 0.3;
}

std::optional<QRectF> placeholderBar(const QRectF &bounds, qint64 seed, bool rowLabel, bool rightAligned)
{
    const qreal left = bounds.left() + horizontalInset;
    const qreal inset = bounds.width() - 2 * horizontalInset;
    if (inset <= 4)
        return std::nullopt;
    qreal width = inset * placeholderFraction(seed);
    // Caps the bar in wide cells: at an inset of 200 and a fraction of 0.7, 140 is cut to 96, or
    // to 28 for a row label.
    width = qMin(width, rowLabel ? qreal(28) : qreal(96));
    width = qMin(width, inset);
    width = qMax(width, qreal(12));
    const qreal x = rightAligned ? left + inset - width : left;
    // Rounds the centring offset to a whole unit: a height of 23 gives 8.5, which becomes 9.
    const qreal y = bounds.top() + std::round((bounds.height() - 6) / 2);
    return QRectF(x, y, width, 6);
}

QRectF textRect(const QRectF &bounds, const QFont &font)
{
    const QFontMetricsF metrics(font);
    const qreal lineHeight = std::ceil(metrics.ascent() + metrics.descent() + metrics.leading());
    const qreal width = qMax(qreal(0), bounds.width() - 2 * horizontalInset);
    // For a line taller than the cell the offset is negative, so the text overhangs both edges
    // instead of starting at the top.
    const qreal y = bounds.top() + std::floor((bounds.height() - lineHeight) / 2);
    return QRectF(bounds.left() + horizontalInset, y, width, lineHeight);
}

namespace {

// The first `limit` user-perceived characters and "…", or the text whole.
QString capped(const QString &text, qsizetype limit)
{
    // A text never has more characters than UTF-16 units, so a short one needs no boundary search.
    if (text.size() <= limit)
        return text;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype count = 0;
    while (finder.toNextBoundary() >= 0) {
        if (++count == limit) {
            const qsizetype end = finder.position();
            // A text of exactly `limit` characters ends at this boundary and gets no ellipsis.
            return end >= text.size() ? text : text.first(end) + QStringLiteral("\u2026");
        }
    }
    return text;
}

} // namespace

QString tooltip(const CellState &state, const QString &display, qreal available,
                const std::function<qreal(const QString &)> &valueWidth)
{
    if (state.kind() != CellState::Kind::Value || state.text().isEmpty())
        return QString();
    // A tooltip is left out when the cell already shows the full text. If the display differs from
    // the stored text, one is given even when everything fits.
    if (display == state.text() && valueWidth(state.text()) <= available)
        return QString();
    return capped(state.text(), tooltipLimit);
}

QString elided(const QString &text, qreal available, const std::function<qreal(const QString &)> &width)
{
    static const QString ellipsis = QStringLiteral("\u2026");
    if (width(text) <= available)
        return text;
    // A number such as -2.731103450059891e-07 or 1e+300.
    static const QRegularExpression scientific(QStringLiteral("^([-+]?[0-9]+(?:\\.[0-9]*)?)([eE][-+]?[0-9]+)$"));
    const QRegularExpressionMatch match = scientific.match(text);
    if (match.hasMatch()) {
        const QString mantissa = match.captured(1);
        const QString exponent = match.captured(2);
        // The longest start of the mantissa that fits with the exponent,
        // at least one digit.
        qsizetype low = 0;
        // Stops one short of the whole mantissa, so the ellipsis always replaces something.
        qsizetype high = mantissa.size() - 1;
        while (low < high) {
            // Rounds up so that low advances when two candidates remain; rounding down would loop
            // forever. The search assumes that a longer start is never narrower.
            const qsizetype middle = (low + high + 1) / 2;
            if (width(mantissa.first(middle) + ellipsis + exponent) <= available)
                low = middle;
            else
                high = middle - 1;
        }
        // A sign needs a digit after it, hence 2. With room for six mantissa characters,
        // -2.731103450059891e-07 becomes "-2.731…e-07". The one-digit mantissa of 1e+300 cannot be
        // shortened, so that number takes the plain cut below.
        const qsizetype digitsFrom = mantissa.startsWith(QLatin1Char('-')) || mantissa.startsWith(QLatin1Char('+')) ? 2 : 1;
        if (low >= digitsFrom)
            return mantissa.first(low) + ellipsis + exponent;
    }
    // Zero is never measured: when not even one character fits, the ellipsis is returned alone,
    // even if it is too wide itself.
    qsizetype low = 0;
    qsizetype high = text.size() - 1;
    while (low < high) {
        const qsizetype middle = (low + high + 1) / 2;
        if (width(text.first(middle) + ellipsis) <= available)
            low = middle;
        else
            high = middle - 1;
    }
    // Never between the halves of a surrogate pair.
    if (low > 0 && text.at(low - 1).isHighSurrogate())
        --low;
    return text.first(low) + ellipsis;
}

} // namespace vesk::DataCellPainting
