#include "Views/Console/TracebackFrameButton.h"

#include "Support/SystemColors.h"
#include "Support/SystemFonts.h"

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

std::optional<QString> TracebackFrameButton::location(const RFrame &frame)
{
    if (!frame.file || !frame.line)
        return std::nullopt;
    return QFileInfo(*frame.file).fileName() + QLatin1Char(':') + QString::number(*frame.line);
}

QSize TracebackFrameButton::sizeHint() const
{
    const QFontMetricsF metrics(m_font);
    qreal width = numberColumn + spacing + metrics.horizontalAdvance(m_frame.call);
    if (const std::optional<QString> where = location(m_frame))
        width += spacing + metrics.horizontalAdvance(*where);
    return QSize(int(std::ceil(width)), int(std::ceil(metrics.height())) + 2);
}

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

    painter.setPen(SystemColors::tertiaryLabel(pal));
    const QString number = QString::number(m_number);
    painter.drawText(QPointF(numberColumn - metrics.horizontalAdvance(number), baseline), number);

    const std::optional<QString> where = location(m_frame);
    const qreal whereWidth = where ? metrics.horizontalAdvance(*where) + spacing : 0;
    const qreal callX = numberColumn + spacing;
    const qreal callRoom = std::max<qreal>(0, width() - callX - whereWidth);
    const QString call = metrics.elidedText(m_frame.call, Qt::ElideRight, callRoom);
    QColor ink = SystemColors::label(pal);
    if (isDown())
        ink = SystemColors::secondaryLabel(pal);
    painter.setPen(ink);
    painter.drawText(QPointF(callX, baseline), call);
    if (where) {
        painter.setPen(SystemColors::accent(pal));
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
