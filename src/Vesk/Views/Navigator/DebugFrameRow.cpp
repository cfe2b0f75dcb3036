/*
 * Paints one call stack frame as a single button, with no child widgets. The row copies the frame
 * and its highlight at construction and has no setter for them, so a change of either takes a new
 * row. Painting goes from the tint up to the badge, then places the line number at the right edge
 * before the call, which is elided to the space left between the two.
 */
#include "Views/Navigator/DebugFrameRow.h"

#include "Support/SystemColors.h"
#include "Support/SystemFonts.h"

#include <QPainter>

namespace vesk {

namespace {
constexpr int margin = 12;
constexpr int box = 16;
constexpr int rowGap = 7;
} // namespace

DebugFrameRow::DebugFrameRow(const RFrame &frame, int index, bool highlighted, QWidget *parent)
    : QAbstractButton(parent), m_frame(frame), m_index(index), m_highlighted(highlighted)
{
    setObjectName(QStringLiteral("debugFrame"));
    setAccessibleName(frame.call);
    setFocusPolicy(Qt::NoFocus);
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

QSize DebugFrameRow::sizeHint() const { return {200, 24}; }

void DebugFrameRow::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QPalette &palette = this->palette();
    painter.setPen(Qt::NoPen);
    if (m_highlighted) {
        QColor tint = SystemColors::accent(palette);
        tint.setAlphaF(0.12);
        painter.setBrush(tint);
        // The tint keeps 6 pixels from each side, half the margin, so the badge at 12 lies inside
        // it.
        painter.drawRoundedRect(QRectF(rect()).adjusted(margin / 2.0, 1, -margin / 2.0, -1), 5, 5);
    }
    const QRectF badge(margin, (height() - box) / 2.0, box, box);
    QColor fill = m_highlighted ? SystemColors::accent(palette) : SystemColors::label(palette);
    if (!m_highlighted)
        fill.setAlphaF(0.08);
    painter.setBrush(fill);
    painter.drawRoundedRect(badge, 4, 4);
    painter.setFont(SystemFonts::system(9.5, QFont::DemiBold));
    painter.setPen(m_highlighted ? QColor(Qt::white) : SystemColors::secondaryLabel(palette));
    painter.drawText(badge, Qt::AlignCenter, QString::number(m_index));

    // This is the right edge still free. In a row 200 wide it starts at 188; a line number 20 wide
    // moves it to 161, and the call, from x 35, gets 126 pixels.
    int right = width() - margin;
    if (m_frame.line) {
        const QFont font = SystemFonts::system(10);
        const QString text = u':' + QString::number(*m_frame.line);
        const int width = QFontMetrics(font).horizontalAdvance(text);
        painter.setFont(font);
        painter.setPen(SystemColors::secondaryLabel(palette));
        painter.drawText(QRect(right - width, 0, width, height()), Qt::AlignRight | Qt::AlignVCenter, text);
        right -= width + rowGap;
    }
    const QFont callFont = SystemFonts::monospaced(11.5);
    const int x = margin + box + rowGap;
    painter.setFont(callFont);
    painter.setPen(SystemColors::label(palette));
    // The clamp keeps the width from going negative in a row too narrow for the call.
    painter.drawText(QRect(x, 0, std::max(0, right - x), height()), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                     QFontMetrics(callFont).elidedText(m_frame.call, Qt::ElideRight, std::max(0, right - x)));
}

} // namespace vesk
