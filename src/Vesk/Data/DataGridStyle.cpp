/*
 * Builds the grid's fonts and character widths as function-local statics, so each is made on its
 * first call and the same object is returned afterwards. The NA font and the two widths derive
 * from the fonts here and build those first. The hairline is worked out on each call instead,
 * since it depends on the widget's window.
 */
#include "Data/DataGridStyle.h"

#include "Support/SystemFonts.h"

#include <QFontInfo>
#include <QFontMetricsF>
#include <QWidget>

namespace vesk::DataGridStyle {

const QFont &valueFont()
{
    static const QFont font = SystemFonts::monospaced(12);
    return font;
}

const QFont &naFont()
{
    static const QFont font = [] {
        QFont italic = valueFont();
        italic.setItalic(true);
        // QFontInfo reports the font actually matched, while italic.italic() would only echo the
        // request made above.
        return QFontInfo(italic).italic() ? italic : valueFont();
    }();
    return font;
}

const QFont &rowLabelFont()
{
    static const QFont font = SystemFonts::monospaced(11);
    return font;
}

const QFont &headerNameFont()
{
    static const QFont font = SystemFonts::system(12, QFont::DemiBold);
    return font;
}

const QFont &headerTypeFont()
{
    static const QFont font = SystemFonts::system(10, QFont::Medium);
    return font;
}

qreal valueCharacterWidth()
{
    static const qreal width = QFontMetricsF(valueFont()).horizontalAdvance(QStringLiteral("0"));
    return width;
}

qreal rowLabelDigitWidth()
{
    static const qreal width = QFontMetricsF(rowLabelFont()).horizontalAdvance(QStringLiteral("0"));
    return width;
}

qreal hairlineFor(qreal devicePixelRatio, bool hasWindow)
{
    // A ratio of 2 gives 0.5 and a ratio of 1.25 gives 0.8.
    const qreal scale = hasWindow ? qMax(devicePixelRatio, qreal(1)) : 2;
    return 1 / scale;
}

qreal hairline(const QWidget *widget)
{
    const QWidget *window = widget ? widget->window() : nullptr;
    const bool hasWindow = window && window->windowHandle();
    return hairlineFor(hasWindow ? window->devicePixelRatioF() : 1, hasWindow);
}

} // namespace vesk::DataGridStyle
