/*
 * Draws the tab switch by hand and handles its mouse input, with no child widgets. Painting, hit
 * testing and the slide all take their geometry from buttonRect(), so they agree at any width. A
 * click only writes the tab to the view state; the change signal then reaches tabChanged(), which
 * starts the slide from the old button to the new one. The same path therefore serves a tab
 * selected from elsewhere.
 */
#include "Views/Inspector/InspectorTabBar.h"

#include "App/Workspace.h"
#include "Views/Inspector/InspectorPanes.h"
#include "Support/Symbols.h"
#include "Support/SystemColors.h"
#include "Support/SystemFonts.h"

#include <QFontMetricsF>
#include <QHelpEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QToolTip>

namespace vesk {

namespace {

constexpr qreal outerLeft = 12, outerTop = 4, outerBottom = 8, inset = 3, gap = 2, buttonHeight = 26;

QColor withAlpha(QColor color, qreal alpha)
{
    // Scales the alpha the colour already has, so a label colour that is itself translucent
    // becomes fainter still.
    color.setAlphaF(float(color.alphaF() * alpha));
    return color;
}

void fillCapsule(QPainter &painter, const QRectF &rect, const QColor &color)
{
    QPainterPath path;
    const qreal radius = rect.height() / 2;
    path.addRoundedRect(rect, radius, radius);
    painter.fillPath(path, color);
}

} // namespace

InspectorTabBar::InspectorTabBar(Workspace &workspace, QWidget *parent)
    : QWidget(parent), m_workspace(workspace), m_drawnTab(workspace.viewState().inspectorTab())
{
    setObjectName(QStringLiteral("inspectorTabBar"));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // 4 + 2 * 3 + 26 + 8 = 44 pixels high.
    setFixedHeight(int(outerTop + inset * 2 + buttonHeight + outerBottom));
    // Without tracking, move events come only while a button is held, and the hover tint would not
    // follow the pointer.
    setMouseTracking(true);
    m_slide.setDuration(slideMs);
    m_slide.setEasingCurve(QEasingCurve::OutCubic);
    connect(&m_slide, &QVariantAnimation::valueChanged, this, [this] { update(); });
    connect(&workspace.viewState(), &WorkspaceViewState::inspectorTabChanged, this, &InspectorTabBar::tabChanged);
    for (InspectorTab tab : InspectorTabs::all()) {
        // Tabs without a badge have a null function here and are skipped; for the others a changed
        // badge needs just a repaint, since its text is read while painting.
        if (const InspectorPanes::Pane::FollowBadge follow = InspectorPanes::pane(tab).followBadge)
            follow(workspace, this, [this] { update(); });
    }
}

QSize InspectorTabBar::sizeHint() const
{
    return {320, height()};
}

QSize InspectorTabBar::minimumSizeHint() const
{
    return {200, height()};
}

QString InspectorTabBar::badgeText(InspectorTab tab) const
{
    const InspectorPanes::Pane::Badge badge = InspectorPanes::pane(tab).badge;
    return badge ? badge(m_workspace) : QString();
}

QRectF InspectorTabBar::capsuleRect() const
{
    return QRectF(outerLeft, outerTop, width() - 2 * outerLeft, inset * 2 + buttonHeight);
}

QRectF InspectorTabBar::buttonRect(InspectorTab tab) const
{
    const QList<InspectorTab> tabs = InspectorTabs::all();
    const QRectF capsule = capsuleRect().adjusted(inset, inset, -inset, -inset);
    // At a width of 320 the capsule is 296 wide and 290 inside its inset; three tabs with two gaps
    // of 2 get (290 - 4) / 3, about 95.3 each, and the second starts at 15 + 97.3 = 112.3.
    const qreal each = (capsule.width() - gap * (tabs.size() - 1)) / tabs.size();
    const qsizetype index = tabs.indexOf(tab);
    return QRectF(capsule.left() + index * (each + gap), capsule.top(), each, buttonHeight);
}

QRectF InspectorTabBar::highlightRect() const
{
    // The slide's rectangles were measured at the width of its start.
    if (m_slide.state() == QAbstractAnimation::Running)
        return m_slide.currentValue().toRectF();
    return buttonRect(m_workspace.viewState().inspectorTab());
}

std::optional<InspectorTab> InspectorTabBar::tabAt(const QPointF &point) const
{
    // A point in the gap between two buttons or in the capsule's inset belongs to no tab.
    for (InspectorTab tab : InspectorTabs::all()) {
        if (buttonRect(tab).contains(point))
            return tab;
    }
    return std::nullopt;
}

void InspectorTabBar::tabChanged()
{
    // Read before stop(), because the state tells whether a slide is under way. A change in the
    // middle of a slide goes on from where the highlight is now instead of jumping back to a
    // button.
    const QRectF from =
        m_slide.state() == QAbstractAnimation::Running ? m_slide.currentValue().toRectF() : buttonRect(m_drawnTab);
    m_slide.stop();
    m_drawnTab = m_workspace.viewState().inspectorTab();
    // A hidden bar skips the slide, and highlightRect() then gives the selected button directly.
    // m_drawnTab is updated either way, so the next slide starts from the right place.
    if (isVisible()) {
        m_slide.setStartValue(from);
        m_slide.setEndValue(buttonRect(m_drawnTab));
        m_slide.start();
    }
    update();
}

void InspectorTabBar::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return;
    const std::optional<InspectorTab> tab = tabAt(event->position());
    // The selected tab's click changes nothing.
    if (!tab || *tab == m_workspace.viewState().inspectorTab())
        return;
    // Nothing is moved here; the highlight follows when the view state reports the change.
    m_workspace.viewState().setInspectorTab(*tab);
}

void InspectorTabBar::mouseMoveEvent(QMouseEvent *event)
{
    const std::optional<InspectorTab> tab = tabAt(event->position());
    // Repaints only when the pointer crosses into another button or out of one, not on each move.
    if (tab != m_hovered) {
        m_hovered = tab;
        update();
    }
}

void InspectorTabBar::leaveEvent(QEvent *event)
{
    m_hovered.reset();
    update();
    QWidget::leaveEvent(event);
}

bool InspectorTabBar::event(QEvent *event)
{
    if (event->type() == QEvent::ToolTip) {
        auto *help = static_cast<QHelpEvent *>(event);
        if (const std::optional<InspectorTab> tab = tabAt(help->pos()))
            QToolTip::showText(help->globalPos(), InspectorTabs::title(*tab), this);
        else
            QToolTip::hideText();
        // Tooltip events end here for the whole bar, including points outside the buttons, where
        // an open tooltip is hidden.
        return true;
    }
    return QWidget::event(event);
}

void InspectorTabBar::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QPalette &pal = palette();
    const QColor primary = SystemColors::label(pal);
    const QColor accent = SystemColors::accent(pal);
    fillCapsule(painter, capsuleRect(), withAlpha(primary, 0.05));
    // Drawn before the labels, so that they stay on top of the highlight while it slides.
    fillCapsule(painter, highlightRect(), accent);

    const qreal ratio = devicePixelRatioF();
    const QFont badgeFont = SystemFonts::system(10, QFont::DemiBold);
    for (InspectorTab tab : InspectorTabs::all()) {
        const QRectF button = buttonRect(tab);
        const bool selected = tab == m_workspace.viewState().inspectorTab();
        if (!selected && m_hovered == tab)
            fillCapsule(painter, button, withAlpha(primary, 0.05));
        const QColor ink = selected ? QColor(Qt::white) : SystemColors::secondaryLabel(pal);
        const QFont titleFont = SystemFonts::system(12, selected ? QFont::DemiBold : QFont::Normal);
        const QString title = InspectorTabs::title(tab);
        const qreal symbolSide = 11.5;
        const qreal titleWidth = QFontMetricsF(titleFont).horizontalAdvance(title);
        const QString badge = badgeText(tab);
        const bool hasBadge = !badge.isEmpty();
        const qreal badgeWidth = hasBadge ? QFontMetricsF(badgeFont).horizontalAdvance(badge) + 10 : 0;
        const qreal badgeHeight = QFontMetricsF(badgeFont).height() + 2;
        qreal total = symbolSide + 5 + titleWidth + (hasBadge ? 5 + badgeWidth : 0);
        // A narrow button keeps its label inside, cutting the title.
        const qreal room = button.width() - 20;
        qreal shownTitleWidth = titleWidth;
        if (total > room) {
            // With a button 55 wide the room is 35; an icon of 11.5, a gap of 5 and a title of 40
            // make 56.5, so the title gives up 21.5 and keeps 18.5. The icon and the badge keep
            // their full size.
            shownTitleWidth = std::max<qreal>(0, titleWidth - (total - room));
            total = room;
        }
        // The icon, title and badge are centred as one group, and x then moves right past each
        // part drawn.
        qreal x = button.center().x() - total / 2;
        const qreal middle = button.center().y();
        painter.drawPixmap(QPointF(x, middle - symbolSide / 2),
                           Symbols::pixmap(InspectorTabs::symbol(tab), symbolSide, ink, ratio));
        x += symbolSide + 5;
        painter.setFont(titleFont);
        painter.setPen(ink);
        const QString shown =
            QFontMetricsF(titleFont).elidedText(title, Qt::ElideRight, shownTitleWidth + 0.5);
        painter.drawText(QRectF(x, button.top(), shownTitleWidth + 1, button.height()), Qt::AlignVCenter | Qt::AlignLeft,
                         shown);
        x += shownTitleWidth + 5;
        if (hasBadge) {
            const QRectF pill(x, middle - badgeHeight / 2, badgeWidth, badgeHeight);
            fillCapsule(painter, pill, selected ? QColor(Qt::white) : withAlpha(primary, 0.08));
            painter.setFont(badgeFont);
            painter.setPen(selected ? accent : SystemColors::secondaryLabel(pal));
            painter.drawText(pill, Qt::AlignCenter, badge);
        }
    }
}

} // namespace vesk
