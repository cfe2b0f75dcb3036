/*
 * Paints one traceback row by hand: the number in a fixed column, then the call, then the file and
 * line. location() supplies that last part to the accessible name, the size hint and the painting,
 * so the three agree. The size hint and the painting also measure with the same font, one size
 * below the card's. inks() is static because the error card colours its toggle with it too.
 */
#include "Views/Console/TracebackFrameButton.h"

#include "Support/ColorContrast.h"
#include "Support/SystemColors.h"
#include "Support/SystemFonts.h"
#include "PathText.h"

#include <QFileInfo>
#include <QFontMetricsF>
#include <QPainter>

#include <cmath>

namespace vesk {

namespace {
constexpr qreal numberColumn = 18;
constexpr qreal spacing = 6;
} // namespace

TracebackFrameButton::TracebackFrameButton(int number, const RFrame &frame, qreal fontSize, QWidget *parent)
    : QAbstractButton(parent), m_number(number), m_frame(frame), m_font(SystemFonts::monospaced(fontSize - 1))
{
    // The file alone decides whether the row can be pressed; a missing line only removes the
    // location text.
    setEnabled(frame.file.has_value());
    setCursor(frame.file ? Qt::PointingHandCursor : Qt::ArrowCursor);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    QString name = QString::number(number) + QStringLiteral(" ") + frame.call;
    if (const std::optional<QString> where = location(frame))
        name += QStringLiteral(", ") + *where;
    setAccessibleName(name);
    if (frame.file)
        setToolTip(*frame.file);
}

TracebackFrameButton::Inks TracebackFrameButton::inks(const QPalette &palette)
{
    // A frame without a file is disabled, which must not make it pale: the
    // active group's colours for every row.
    QPalette active = palette;
    active.setCurrentColorGroup(QPalette::Active);
    QColor tint = SystemColors::red(active);
    tint.setAlphaF(0.06f);
    Inks out;
    // The tint is translucent, so it is first blended over the base colour; the inks are then
    // adjusted against the resulting background.
    out.background = ColorContrast::over(tint, active.color(QPalette::Base));
    out.number = ColorContrast::readable(SystemColors::secondaryLabel(active), out.background);
    out.call = ColorContrast::readable(SystemColors::label(active), out.background);
    out.location = ColorContrast::readable(SystemColors::accent(active), out.background);
    return out;
}

std::optional<QString> TracebackFrameButton::location(const RFrame &frame)
{
    if (!frame.file || !frame.line)
        return std::nullopt;
    return PathText::displayName(QFileInfo(*frame.file).fileName()) + QLatin1Char(':') + QString::number(*frame.line);
}

QSize TracebackFrameButton::sizeHint() const
{
    const QFontMetricsF metrics(m_font);
    qreal width = numberColumn + spacing + metrics.horizontalAdvance(m_frame.call);
    if (const std::optional<QString> where = location(m_frame))
        width += spacing + metrics.horizontalAdvance(*where);
    // Rounded up so the text is not cut, with two pixels of height to spare.
    return QSize(int(std::ceil(width)), int(std::ceil(metrics.height())) + 2);
}

// 54 pixels, however long the call is: the row may shrink this far because painting elides the
// call.
QSize TracebackFrameButton::minimumSizeHint() const
{
    return QSize(int(numberColumn * 3), sizeHint().height());
}

void TracebackFrameButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setFont(m_font);
    const QFontMetricsF metrics(m_font);
    const qreal baseline = (height() - metrics.height()) / 2 + metrics.ascent();
    const QPalette &pal = palette();
    const Inks ink = inks(pal);

    painter.setPen(ink.number);
    const QString number = QString::number(m_number);
    // Right-aligned, so that numbers of one and two digits end at the same x.
    painter.drawText(QPointF(numberColumn - metrics.horizontalAdvance(number), baseline), number);

    const std::optional<QString> where = location(m_frame);
    const qreal whereWidth = where ? metrics.horizontalAdvance(*where) + spacing : 0;
    const qreal callX = numberColumn + spacing;
    // The location's width is taken off first, so the call is what gets shortened. In a row 300
    // wide with a location of 80, the call starts at 24 and has 300 - 24 - 86 = 190. A row too
    // narrow for both gives 0, not a negative width.
    const qreal callRoom = std::max<qreal>(0, width() - callX - whereWidth);
    const QString call = metrics.elidedText(m_frame.call, Qt::ElideRight, callRoom);
    painter.setPen(isDown() ? ink.number : ink.call);
    painter.drawText(QPointF(callX, baseline), call);
    if (where) {
        painter.setPen(ink.location);
        // Placed after the call as drawn, elided or not, rather than at the right edge.
        painter.drawText(QPointF(callX + metrics.horizontalAdvance(call) + spacing, baseline), *where);
    }
    if (hasFocus()) {
        QColor ring = SystemColors::accent(pal);
        ring.setAlphaF(0.5f);
        painter.setPen(QPen(ring, 1));
        painter.drawRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5));
    }
}

} // namespace vesk
