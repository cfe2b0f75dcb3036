/*
 * Draws one palette row by hand and turns a left click on it into a signal carrying the row's
 * position. The size hint and the painting share the same fonts, paddings and line gap, so a
 * change to one needs the same change in the other, or text is clipped. Painting works inwards:
 * the icon takes the left end, the shortcut the right, and the title and subtitle are elided into
 * what remains. Selection changes the colours, not the row's height.
 */
#include "Views/Palette/PaletteRow.h"

#include "Support/Symbols.h"
#include "Support/SystemColors.h"
#include "Support/SystemFonts.h"

#include <QFontMetrics>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

namespace vesk {

namespace {

constexpr int horizontalPadding = 10;
constexpr int verticalPadding = 6;
constexpr int spacing = 10;
constexpr int iconFrame = 20;
constexpr qreal iconPoints = 13;
constexpr int lineGap = 1;
constexpr qreal cornerRadius = 8;

} // namespace

PaletteRow::PaletteRow(const PaletteItem &item, int position, bool selected, QWidget *parent)
    : QWidget(parent), m_item(item), m_position(position), m_selected(selected),
      m_titleFont(SystemFonts::system(13)), m_smallFont(SystemFonts::system(11))
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setAttribute(Qt::WA_Hover, false);
    // Painting may elide either line, so the tooltip carries both in full.
    setToolTip(item.subtitle ? item.title + u'\n' + *item.subtitle : item.title);
}

void PaletteRow::setSelected(bool selected)
{
    if (m_selected == selected)
        return;
    m_selected = selected;
    update();
}

bool PaletteRow::hasSubtitle() const
{
    // A subtitle that is present but empty counts as none, so neither the height nor the painting
    // keeps a second line for it.
    return m_item.subtitle && !m_item.subtitle->isEmpty();
}

QSize PaletteRow::sizeHint() const
{
    int height = QFontMetrics(m_titleFont).height();
    if (hasSubtitle())
        height += lineGap + QFontMetrics(m_smallFont).height();
    // The icon frame sets the least height. With a title 16 high and a subtitle 13 high, the row
    // is 16 + 1 + 13 + 12 = 42; without the subtitle, 20 beats 16 and it is 20 + 12 = 32.
    return {300, std::max(height, iconFrame) + 2 * verticalPadding};
}

QSize PaletteRow::minimumSizeHint() const
{
    return {100, sizeHint().height()};
}

void PaletteRow::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QPalette &colors = palette();
    if (m_selected) {
        QPainterPath background;
        background.addRoundedRect(QRectF(rect()), cornerRadius, cornerRadius);
        painter.fillPath(background, SystemColors::accent(colors));
    }
    const QColor primary = m_selected ? QColor(Qt::white) : SystemColors::label(colors);
    QColor secondary = SystemColors::secondaryLabel(colors);
    if (m_selected) {
        secondary = Qt::white;
        secondary.setAlphaF(0.8f);
    }

    QRect area = rect().adjusted(horizontalPadding, verticalPadding, -horizontalPadding, -verticalPadding);

    // The symbol, centred in its frame.
    const QPixmap symbol = Symbols::pixmap(m_item.symbol, iconPoints, m_selected ? QColor(Qt::white) : secondary,
                                           devicePixelRatioF());
    // The pixmap is made for the screen's pixel ratio, so centring needs its size in logical
    // units; raw pixels would put it off centre at a ratio of 2.
    const QSizeF symbolSize = symbol.deviceIndependentSize();
    painter.drawPixmap(QPointF(area.left() + (iconFrame - symbolSize.width()) / 2,
                               area.top() + (area.height() - symbolSize.height()) / 2),
                       symbol);
    area.setLeft(area.left() + iconFrame + spacing);

    // The shortcut at the right end, vertically centred.
    if (m_item.shortcut && !m_item.shortcut->isEmpty()) {
        const QFontMetrics metrics(m_smallFont);
        const int width = metrics.horizontalAdvance(*m_item.shortcut);
        painter.setFont(m_smallFont);
        painter.setPen(secondary);
        painter.drawText(QRect(area.right() - width, area.top(), width, area.height()),
                         Qt::AlignRight | Qt::AlignVCenter, *m_item.shortcut);
        // Taking the shortcut out of the area makes a long title elide before it: a shortcut 30
        // wide moves the right edge in by 40.
        area.setRight(area.right() - width - spacing);
    }

    const QFontMetrics titleMetrics(m_titleFont);
    const QFontMetrics smallMetrics(m_smallFont);
    int textHeight = titleMetrics.height();
    if (hasSubtitle())
        textHeight += lineGap + smallMetrics.height();
    // Title and subtitle are centred as one block, so a title without a subtitle sits in the
    // middle of the row.
    int y = area.top() + (area.height() - textHeight) / 2;
    painter.setFont(m_titleFont);
    painter.setPen(primary);
    painter.drawText(QRect(area.left(), y, area.width(), titleMetrics.height()), Qt::AlignLeft | Qt::AlignVCenter,
                     titleMetrics.elidedText(m_item.title, Qt::ElideRight, area.width()));
    if (hasSubtitle()) {
        y += titleMetrics.height() + lineGap;
        painter.setFont(m_smallFont);
        painter.setPen(secondary);
        // Eliding in the middle keeps both the start and the end of the subtitle readable.
        painter.drawText(QRect(area.left(), y, area.width(), smallMetrics.height()), Qt::AlignLeft | Qt::AlignVCenter,
                         smallMetrics.elidedText(*m_item.subtitle, Qt::ElideMiddle, area.width()));
    }
}

void PaletteRow::mousePressEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton) {
        m_pressed = true;
        // Accepting the press makes this row the receiver of the matching release, even if the
        // pointer has left it by then.
        event->accept();
        return;
    }
    QWidget::mousePressEvent(event);
}

void PaletteRow::mouseReleaseEvent(QMouseEvent *event)
{
    // The flag is cleared on any release, so a press counts once. Dragging off the row before
    // letting go cancels the click.
    const bool wasPressed = m_pressed;
    m_pressed = false;
    if (event->button() == Qt::LeftButton && wasPressed && rect().contains(event->position().toPoint())) {
        event->accept();
        emit clicked(m_position);
        return;
    }
    QWidget::mouseReleaseEvent(event);
}

} // namespace vesk
