/*
 * Draws a short text centred on a tinted rounded rectangle. The widget's font drives both its size
 * and its painting, so sizeHint() measures with it and changeEvent() asks for a new layout when it
 * changes.
 */
#include "Views/Shortcuts/KeyCap.h"

#include "Support/SystemColors.h"
#include "Support/SystemFonts.h"

#include <QApplication>
#include <QEvent>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>

namespace vesk {

namespace {

constexpr int capPadding = 6;
constexpr int capMinimumWidth = 24;
constexpr int capHeight = 20;
constexpr qreal cornerRadius = 5;

QFont capFont()
{
    QFont font = QApplication::font();
    font.setPointSizeF(SystemFonts::qtPointSize(12));
    font.setWeight(QFont::Medium);
    return font;
}

} // namespace

KeyCap::KeyCap(const QString &text, QWidget *parent) : QWidget(parent), m_text(text)
{
    setFont(capFont());
    setAccessibleName(text);
    // The fixed policy makes layouts use exactly the size hint, so a cap is neither stretched nor
    // squeezed.
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QSize KeyCap::sizeHint() const
{
    const int textWidth = fontMetrics().horizontalAdvance(m_text);
    // Short texts share the least width: 9 pixels of text plus 12 of padding is 21, so the cap is
    // 24 wide, while 40 pixels of text give 52. A tall font raises the height above 20.
    return {std::max(capMinimumWidth, textWidth + 2 * capPadding), std::max(capHeight, fontMetrics().height())};
}

void KeyCap::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing, true);
    QColor fill = SystemColors::label(palette());
    // The quaternary fill at 60 %: a faint tint of the text colour.
    fill.setAlphaF(0.12f);
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()), cornerRadius, cornerRadius);
    painter.fillPath(path, fill);
    painter.setPen(SystemColors::secondaryLabel(palette()));
    painter.drawText(rect(), Qt::AlignCenter, m_text);
}

void KeyCap::changeEvent(QEvent *event)
{
    // Layouts keep the old size hint until they are told that it has changed.
    if (event->type() == QEvent::FontChange || event->type() == QEvent::ApplicationFontChange)
        updateGeometry();
    QWidget::changeEvent(event);
}

} // namespace vesk
