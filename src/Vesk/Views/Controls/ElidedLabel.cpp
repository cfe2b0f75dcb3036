/*
 * Draws plain text that is wrapped and cut to the room it has. linesForWidth() alone decides how
 * the text breaks and where it is cut: heightForWidth() counts its lines and paintEvent() draws
 * them, so the height asked for matches what is painted. Setters that can change the size call
 * updateGeometry() before update(), while the others only repaint.
 */
#include "Views/Controls/ElidedLabel.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QTextLayout>

#include <cmath>

namespace vesk {

ElidedLabel::ElidedLabel(QWidget *parent) : QWidget(parent), m_font(font())
{
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
}

void ElidedLabel::setText(const QString &text)
{
    if (text == m_text)
        return;
    m_text = text;
    updateGeometry();
    update();
}

void ElidedLabel::setTextFont(const QFont &font)
{
    m_font = font;
    updateGeometry();
    update();
}

void ElidedLabel::setColor(const QColor &color)
{
    if (color == m_color)
        return;
    m_color = color;
    update();
}

void ElidedLabel::setMaximumLines(int lines)
{
    m_maximumLines = std::max(0, lines);
    updateGeometry();
    update();
}

void ElidedLabel::setElideMode(Qt::TextElideMode mode)
{
    // No new layout is needed: the mode changes which characters survive a cut, not how many lines
    // there are.
    m_elideMode = mode;
    update();
}

void ElidedLabel::setStrikeOut(bool on)
{
    m_strikeOut = on;
    update();
}

QFont ElidedLabel::effectiveFont() const
{
    QFont font = m_font;
    font.setStrikeOut(m_strikeOut);
    return font;
}

QStringList ElidedLabel::linesForWidth(qreal width) const
{
    const QFontMetricsF metrics(effectiveFont());
    // Without a positive width the text comes back whole as one line, so heightForWidth(0) is one
    // line high whatever the limit.
    if (m_maximumLines == 1 || width <= 0) {
        QString line = m_text;
        line.replace(QLatin1Char('\n'), QLatin1Char(' '));
        return {width > 0 ? metrics.elidedText(line, m_elideMode, width) : line};
    }
    QStringList lines;
    QString laid = m_text;
    // One character replaces one character, so the layout's positions still index `laid`, and the
    // separator forces a break inside a single QTextLayout.
    laid.replace(QLatin1Char('\n'), QChar::LineSeparator);
    QTextLayout layout(laid, effectiveFont());
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    for (;;) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        line.setLineWidth(width);
        // With a limit of 3 this holds once two lines are stored. The third is always cut at its
        // right; m_elideMode serves single lines only.
        if (m_maximumLines > 0 && lines.size() == m_maximumLines - 1) {
            // The last line allowed takes the rest, cut at its end.
            QString rest = laid.mid(line.textStart());
            rest.replace(QChar::LineSeparator, QLatin1Char(' '));
            lines.append(metrics.elidedText(rest, Qt::ElideRight, width));
            break;
        }
        // Trimming drops the space or separator on which the line broke.
        lines.append(laid.mid(line.textStart(), line.textLength()).trimmed());
    }
    layout.endLayout();
    // At least one line is returned, so the height never falls to zero.
    if (lines.isEmpty())
        lines.append(QString());
    return lines;
}

int ElidedLabel::heightForWidth(int width) const
{
    const QFontMetricsF metrics(effectiveFont());
    return int(std::ceil(metrics.height() * linesForWidth(width).size()));
}

QSize ElidedLabel::sizeHint() const
{
    const QFontMetricsF metrics(effectiveFont());
    QString single = m_text;
    single.replace(QLatin1Char('\n'), QLatin1Char(' '));
    return QSize(int(std::ceil(metrics.horizontalAdvance(single))), int(std::ceil(metrics.height())));
}

QSize ElidedLabel::minimumSizeHint() const
{
    const QFontMetricsF metrics(effectiveFont());
    return QSize(int(std::ceil(metrics.horizontalAdvance(QStringLiteral("…")) * 2)), int(std::ceil(metrics.height())));
}

void ElidedLabel::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setFont(effectiveFont());
    painter.setPen(m_color.isValid() ? m_color : palette().color(QPalette::Text));
    const QFontMetricsF metrics(effectiveFont());
    const QStringList lines = linesForWidth(width());
    // Vertically centred when the widget is taller than its lines.
    qreal y = std::max<qreal>(0, (height() - metrics.height() * lines.size()) / 2);
    for (const QString &line : lines) {
        // drawText() takes the baseline, hence the ascent added to the line's top.
        painter.drawText(QPointF(0, y + metrics.ascent()), line);
        y += metrics.height();
    }
}

} // namespace vesk
