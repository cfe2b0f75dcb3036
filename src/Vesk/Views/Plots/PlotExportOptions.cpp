/*
 * Keeps the export size as the text the user typed and reads it as numbers only in points() and
 * pixels(), so half-typed input stays as it is. pointsOf() maps any text to 72 to 3600 points, and
 * inches() makes the starting texts. Setters store before they emit, so listeners read the new
 * value.
 */
#include "Views/Plots/PlotExportOptions.h"

#include "Data/CNumber.h"
#include "Preferences/Preferences.h"

#include <algorithm>
#include <cmath>

namespace vesk {

namespace {

// Spaces and tabs only: a line break is not trimmed.
QString trimmed(const QString &text)
{
    qsizetype start = 0;
    qsizetype end = text.size();
    while (start < end && (text[start] == u' ' || text[start] == u'\t'))
        ++start;
    while (end > start && (text[end - 1] == u' ' || text[end - 1] == u'\t'))
        --end;
    return text.mid(start, end - start);
}

} // namespace

PlotExportOptions::PlotExportOptions(QSizeF points, const Preferences &preferences, QObject *parent)
    : QObject(parent), m_width(inches(points.width())), m_height(inches(points.height())),
      m_dpi(int(preferences.plotExportDPI()))
{
}

void PlotExportOptions::setWidth(const QString &text)
{
    if (text == m_width)
        return;
    m_width = text;
    emit widthChanged();
}

void PlotExportOptions::setHeight(const QString &text)
{
    if (text == m_height)
        return;
    m_height = text;
    emit heightChanged();
}

void PlotExportOptions::setDpi(int dpi)
{
    if (dpi == m_dpi)
        return;
    m_dpi = dpi;
    emit dpiChanged();
}

QSizeF PlotExportOptions::points() const
{
    return QSizeF(pointsOf(m_width), pointsOf(m_height));
}

QString PlotExportOptions::pixels() const
{
    const QSizeF size = points();
    // A point is 1/72 inch: 504 points at 300 dpi are 504 * 300 / 72 = 2100 pixels.
    const auto pixels = [this](double points) { return qint64(std::round(points * m_dpi / 72)); };
    return QString::number(pixels(size.width())) + QStringLiteral(" \u00D7 ") + QString::number(pixels(size.height()))
         + QStringLiteral(" px");
}

QString PlotExportOptions::inches(double points, const QLocale &locale)
{
    QLocale plain = locale;
    plain.setNumberOptions(QLocale::OmitGroupSeparator);
    QString text = plain.toString(points / 72, 'f', 2);
    const QString point = plain.decimalPoint();
    if (text.contains(point)) {
        const QString zero = plain.zeroDigit();
        // Chopping stops at the decimal point, so 720 points go from "10.00" to "10." and then
        // "10", not "1"; 540 points give "7.5".
        while (text.endsWith(zero))
            text.chop(zero.size());
        if (text.endsWith(point))
            text.chop(point.size());
    }
    return text;
}

double PlotExportOptions::pointsOf(const QString &text, const QLocale &locale)
{
    bool ok = false;
    double inches = locale.toDouble(trimmed(text), &ok);
    // The second try reads commas as dots, so "7,5" is tried as 7.5 where the locale rejects it.
    if (!ok || std::isnan(inches)) {
        QString dotted = text;
        dotted.replace(u',', u'.');
        const std::optional<double> plain = CNumber::parse(trimmed(dotted));
        ok = plain && !std::isnan(*plain);
        inches = plain.value_or(0);
    }
    if (!ok)
        return 504;
    // Zero and negative numbers end here too.
    if (inches <= 1)
        return 72;
    return std::min(inches, 50.0) * 72;
}

} // namespace vesk
