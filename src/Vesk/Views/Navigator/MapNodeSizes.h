#pragma once

#include "R/REnvObject.h"

#include <QFont>
#include <QFontMetrics>
#include <QHash>
#include <QSize>
#include <QString>

namespace vesk {

// The object map's node cards: their fonts, texts and ideal sizes. A text's
// width depends only on its font and the text, so widths are kept from one
// rebuild to the next: after a command that changed one object, only that
// object's texts are shaped again, not those of the other ten thousand.
class MapNodeSizes {
public:
    MapNodeSizes();

    static QFont nameFont(bool compact);
    static QFont detailFont();
    static qreal symbolPoints(bool compact);
    static int horizontalPadding(bool compact) { return compact ? 8 : 10; }
    static int verticalPadding(bool compact) { return compact ? 4 : 6; }
    // A full node's second line: first class or type, and the dimensions.
    static QString detail(const REnvObject &object);

    QSize size(const REnvObject &object, bool compact);

    // Forgets every width and takes the fonts again, as after a change of
    // the application's fonts.
    void clear();
    // Forgets the widths once they hold far more texts than `shown`, so
    // that names long gone do not pile up.
    void trim(qsizetype shown);
    qsizetype cachedTexts() const;

private:
    static int width(QHash<QString, int> &cache, const QFontMetrics &metrics, const QString &text);

    QFontMetrics m_name;
    QFontMetrics m_compactName;
    QFontMetrics m_detail;
    QHash<QString, int> m_nameWidths;
    QHash<QString, int> m_compactNameWidths;
    QHash<QString, int> m_detailWidths;
};

} // namespace vesk
