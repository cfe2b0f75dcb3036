/*
 * Paints one workspace change as a capsule and lets it act as a button unless the object was
 * removed. isInteractive() is the gate for that: it decides the cursor, the focus, the hover tint
 * and whether mouse or keys may emit clicked(). With the mouse, m_pressed carries the state from
 * the press to the release; a key emits at once. sizeHint() and paintEvent() step through the same
 * padding, symbol, name and detail, so a change to one needs the same change in the other.
 */
#include "Views/Console/WorkspaceChangeChip.h"

#include "Support/Symbols.h"
#include "Support/SystemColors.h"
#include "Support/SystemFonts.h"

#include <QFontMetricsF>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace vesk {

namespace {

constexpr qreal padding = 7;
constexpr qreal chipSpacing = 4;
constexpr qreal symbolSide = 9.5;

QFont nameFont()
{
    return SystemFonts::monospaced(11, QFont::Medium);
}

QFont detailFont()
{
    return SystemFonts::system(11);
}

} // namespace

WorkspaceChangeChip::WorkspaceChangeChip(const WorkspaceChange &change, QWidget *parent)
    : QWidget(parent), m_change(change)
{
    setToolTip(helpText(change));
    setAccessibleName(accessibilityText(change));
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    if (isInteractive()) {
        setCursor(Qt::PointingHandCursor);
        // Reached with Tab, but a mouse click does not take the focus. A removed object's chip
        // keeps QWidget's default of no focus, so Tab passes over it.
        setFocusPolicy(Qt::TabFocus);
    }
}

QString WorkspaceChangeChip::helpText(const WorkspaceChange &change)
{
    // Tested before isData, because a removed data object can no longer be viewed.
    if (change.kind == WorkspaceChange::Kind::Removed)
        return change.name + QStringLiteral(" was removed");
    if (change.isData)
        return QStringLiteral("View ") + change.name;
    return QStringLiteral("Show ") + change.name + QStringLiteral(" in the workspace");
}

QString WorkspaceChangeChip::accessibilityText(const WorkspaceChange &change)
{
    switch (change.kind) {
    case WorkspaceChange::Kind::Removed: return QStringLiteral("Removed ") + change.name;
    case WorkspaceChange::Kind::Added:
    case WorkspaceChange::Kind::Changed: break;
    }
    // Only added and changed objects get here, so the two-way choice is complete. A removal has
    // returned above, without its detail.
    QString text = (change.kind == WorkspaceChange::Kind::Added ? QStringLiteral("New ") : QStringLiteral("Changed ")) +
                   change.name;
    if (change.detail)
        text += QStringLiteral(", ") + *change.detail;
    return text;
}

QString WorkspaceChangeChip::symbolName() const
{
    // There is no default case, so a compiler can warn when a new kind is not handled. The return
    // after the switch is reached only by a value outside the enum.
    switch (m_change.kind) {
    case WorkspaceChange::Kind::Added: return QStringLiteral("plus");
    case WorkspaceChange::Kind::Removed: return QStringLiteral("minus");
    case WorkspaceChange::Kind::Changed: return QStringLiteral("arrow.triangle.2.circlepath");
    }
    return {};
}

QColor WorkspaceChangeChip::symbolColor() const
{
    switch (m_change.kind) {
    case WorkspaceChange::Kind::Added: return SystemColors::green(palette());
    case WorkspaceChange::Kind::Removed: return SystemColors::secondaryLabel(palette());
    case WorkspaceChange::Kind::Changed: return SystemColors::accent(palette());
    }
    return {};
}

// With a name 30 wide and a detail 50 wide: 7 + 9.5 + 4 + 30 = 50.5, then 4 + 50 and the closing 7
// make 111.5, rounded up to 112.
QSize WorkspaceChangeChip::sizeHint() const
{
    qreal width = padding + symbolSide + chipSpacing + QFontMetricsF(nameFont()).horizontalAdvance(m_change.name);
    if (m_change.detail)
        width += chipSpacing + QFontMetricsF(detailFont()).horizontalAdvance(*m_change.detail);
    width += padding;
    return QSize(int(std::ceil(width)), chipHeight);
}

void WorkspaceChangeChip::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QPalette &pal = palette();
    QColor fill = SystemColors::label(pal);
    // Pressed outranks hovered. m_hovered is set on removed chips too, so the hover tint has to
    // ask isInteractive() itself.
    fill.setAlphaF(m_pressed ? 0.12f : (m_hovered && isInteractive() ? 0.08f : 0.05f));
    QPainterPath capsule;
    const QRectF bounds = QRectF(rect());
    // A radius of half the height makes the ends half circles: 10 for a chip 20 high.
    capsule.addRoundedRect(bounds, bounds.height() / 2, bounds.height() / 2);
    painter.fillPath(capsule, fill);
    if (hasFocus()) {
        QColor ring = SystemColors::accent(pal);
        ring.setAlphaF(0.6f);
        painter.setPen(QPen(ring, 1.5));
        painter.drawPath(capsule);
    }

    qreal x = padding;
    const qreal centre = bounds.height() / 2;
    painter.drawPixmap(QPointF(x, centre - symbolSide / 2),
                       Symbols::pixmap(symbolName(), symbolSide, symbolColor(), devicePixelRatioF()));
    x += symbolSide + chipSpacing;

    const bool removed = m_change.kind == WorkspaceChange::Kind::Removed;
    QFont name = nameFont();
    // Marks the removal in the text itself, not by colour alone.
    name.setStrikeOut(removed);
    const QFontMetricsF nameMetrics(name);
    painter.setFont(name);
    painter.setPen(removed ? SystemColors::secondaryLabel(pal) : SystemColors::label(pal));
    // drawText wants the baseline, so the ascent is added to the top of the centred line. With a
    // centre of 10, a height of 14 and an ascent of 11, the baseline is 10 - 7 + 11 = 14.
    const qreal nameBaseline = centre - nameMetrics.height() / 2 + nameMetrics.ascent();
    painter.drawText(QPointF(x, nameBaseline), m_change.name);
    x += nameMetrics.horizontalAdvance(m_change.name);

    if (m_change.detail) {
        x += chipSpacing;
        const QFont detail = detailFont();
        const QFontMetricsF detailMetrics(detail);
        painter.setFont(detail);
        painter.setPen(SystemColors::secondaryLabel(pal));
        painter.drawText(QPointF(x, centre - detailMetrics.height() / 2 + detailMetrics.ascent()), *m_change.detail);
    }
}

void WorkspaceChangeChip::mousePressEvent(QMouseEvent *event)
{
    // An ignored event goes on to the parent widget, so a removed chip does not swallow clicks.
    if (!isInteractive() || event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    m_pressed = true;
    update();
}

void WorkspaceChangeChip::mouseReleaseEvent(QMouseEvent *event)
{
    if (!isInteractive() || event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    const bool inside = rect().contains(event->position().toPoint());
    // Read before it is cleared: a click needs a press that began on this chip and a release
    // inside it. The signal comes last, when the chip's state is already settled.
    const bool wasPressed = m_pressed;
    m_pressed = false;
    update();
    if (wasPressed && inside)
        emit clicked();
}

void WorkspaceChangeChip::keyPressEvent(QKeyEvent *event)
{
    if (isInteractive() && (event->key() == Qt::Key_Space || event->key() == Qt::Key_Return ||
                            event->key() == Qt::Key_Enter)) {
        emit clicked();
        return;
    }
    // Other keys, and every key on a chip that is not interactive, get the default handling.
    QWidget::keyPressEvent(event);
}

void WorkspaceChangeChip::enterEvent(QEnterEvent *event)
{
    m_hovered = true;
    update();
    QWidget::enterEvent(event);
}

void WorkspaceChangeChip::leaveEvent(QEvent *event)
{
    m_hovered = false;
    // Drops the press as well as the hover, so the pressed tint does not linger and a later
    // release does not count as a click.
    m_pressed = false;
    update();
    QWidget::leaveEvent(event);
}

} // namespace vesk
