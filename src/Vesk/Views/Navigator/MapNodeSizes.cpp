/*
 * Works out how large an object's map card is from its name, its detail line and its symbol.
 * size() picks the metrics and the width cache of the wanted form, and width() shapes a text at
 * its first request and answers from the cache after that. A cached width holds for one font, so
 * clear() renews metrics and widths together, while trim() drops widths alone.
 */
#include "Views/Navigator/MapNodeSizes.h"

#include "Support/SystemFonts.h"

#include <algorithm>
#include <cmath>

namespace vesk {

MapNodeSizes::MapNodeSizes() : m_name(nameFont(false)), m_compactName(nameFont(true)), m_detail(detailFont()) {}

QFont MapNodeSizes::nameFont(bool compact) { return SystemFonts::monospaced(compact ? 11 : 12, QFont::DemiBold); }
QFont MapNodeSizes::detailFont() { return SystemFonts::system(9.5); }
qreal MapNodeSizes::symbolPoints(bool compact) { return compact ? 9.5 : 11; }

QString MapNodeSizes::detail(const REnvObject &object)
{
    QString first = !object.classes.isEmpty() ? object.classes.first() : object.type.value_or(QString());
    if (const std::optional<QString> dimensions = object.dimensionText())
        first += QStringLiteral(" \u00B7 ") + *dimensions;
    return first;
}

// The key is the text alone, so `cache` and `metrics` must belong to the same font; mixing them
// would hand out widths of another font.
int MapNodeSizes::width(QHash<QString, int> &cache, const QFontMetrics &metrics, const QString &text)
{
    const auto found = cache.constFind(text);
    if (found != cache.constEnd())
        return *found;
    const int measured = metrics.horizontalAdvance(text);
    cache.insert(text, measured);
    return measured;
}

QSize MapNodeSizes::size(const REnvObject &object, bool compact)
{
    const QFontMetrics &name = compact ? m_compactName : m_name;
    int textWidth = width(compact ? m_compactNameWidths : m_nameWidths, name, object.name);
    int textHeight = name.height();
    if (!compact) {
        const QString line = detail(object);
        if (!line.isEmpty()) {
            textWidth = std::max(textWidth, width(m_detailWidths, m_detail, line));
            textHeight += m_detail.height();
        }
    }
    const int symbol = int(std::ceil(symbolPoints(compact)));
    // A compact card with a name 40 wide: 16 padding, 10 symbol (9.5 rounded up), 6 gap and 40
    // text make 72.
    return {horizontalPadding(compact) * 2 + symbol + 6 + textWidth,
            verticalPadding(compact) * 2 + std::max(textHeight, symbol)};
}

void MapNodeSizes::clear()
{
    m_name = QFontMetrics(nameFont(false));
    m_compactName = QFontMetrics(nameFont(true));
    m_detail = QFontMetrics(detailFont());
    m_nameWidths.clear();
    m_compactNameWidths.clear();
    m_detailWidths.clear();
}

qsizetype MapNodeSizes::cachedTexts() const
{
    return m_nameWidths.size() + m_compactNameWidths.size() + m_detailWidths.size();
}

void MapNodeSizes::trim(qsizetype shown)
{
    // Each shown node holds at most two texts; past four per node most are
    // names no longer listed.
    if (cachedTexts() > 4 * shown + 1024) {
        // With 100 nodes shown this is reached at 1425 texts. The metrics stay, so texts still in
        // use are measured again with the same result.
        m_nameWidths.clear();
        m_compactNameWidths.clear();
        m_detailWidths.clear();
    }
}

} // namespace vesk
