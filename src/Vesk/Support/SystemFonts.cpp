#include "Support/SystemFonts.h"

#include <QFontDatabase>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QScreen>

#include <cmath>

namespace vesk::SystemFonts {

qreal qtPointSize(qreal points)
{
    const QScreen *screen = QGuiApplication::primaryScreen();
    const qreal dpi = screen && screen->logicalDotsPerInchY() > 0 ? screen->logicalDotsPerInchY() : 96;
    return points * 72 / dpi;
}

namespace {

// Whether every character draws with one advance: what the editor's
// columns rely on. fontconfig's spacing property, behind
// QFontInfo::fixedPitch(), is missing from some monospaced fonts (Noto Sans
// Mono among them), so the glyphs are measured instead.
bool drawsOneWidth(const QFont &font)
{
    const QFontMetricsF metrics(font);
    const qreal advance = metrics.horizontalAdvance(QLatin1Char('0'));
    if (advance <= 0)
        return false;
    for (QChar c : QStringLiteral("iMW._ |m")) {
        if (std::abs(metrics.horizontalAdvance(c) - advance) > 0.01)
            return false;
    }
    return true;
}

// The system's fixed font when it draws in one width, else the first
// installed font that does.
const QFont &fixedBase()
{
    static const QFont base = [] {
        QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
        font.setStyleHint(QFont::Monospace);
        if (drawsOneWidth(font))
            return font;
        for (const QString &family : {QStringLiteral("DejaVu Sans Mono"), QStringLiteral("Noto Sans Mono"),
                                      QStringLiteral("Liberation Mono"), QStringLiteral("monospace")}) {
            QFont candidate(family);
            candidate.setStyleHint(QFont::Monospace);
            if (drawsOneWidth(candidate))
                return candidate;
        }
        return font;
    }();
    return base;
}

} // namespace

QFont monospaced(qreal points, QFont::Weight weight)
{
    QFont font = fixedBase();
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
