#include "Support/SystemFonts.h"

#include <QFontDatabase>
#include <QGuiApplication>
#include <QScreen>

namespace vesk::SystemFonts {

qreal qtPointSize(qreal points)
{
    const QScreen *screen = QGuiApplication::primaryScreen();
    const qreal dpi = screen && screen->logicalDotsPerInchY() > 0 ? screen->logicalDotsPerInchY() : 96;
    return points * 72 / dpi;
}

QFont monospaced(qreal points, QFont::Weight weight)
{
    QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    font.setStyleHint(QFont::Monospace);
    font.setPointSizeF(qtPointSize(points));
    font.setWeight(weight);
    return font;
}

QFont system(qreal points, QFont::Weight weight)
{
    QFont font = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    font.setPointSizeF(qtPointSize(points));
    font.setWeight(weight);
    return font;
}

} // namespace vesk::SystemFonts
