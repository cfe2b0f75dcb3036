/*
 * Stacks two views with a painted divider between them and a separate handle widget that takes the
 * mouse. While dragging, the handle's positions become a temporary share that overrides the stored
 * one in each layout. When the drag ends, that share moves into the preferences, whose change
 * signal makes each split lay itself out again. Layout, painting and the handle all derive from
 * consoleHeight, so they agree on where the divider is.
 */
#include "Views/Window/EditorConsoleSplit.h"

#include "Preferences/Preferences.h"
#include "Support/SystemColors.h"
#include "Views/Window/SplitGeometry.h"
#include "Views/Window/SplitHandle.h"

#include <QPainter>

#include <cmath>

namespace vesk {

namespace {

const QString shareKey = QStringLiteral("consoleHeightFraction");
constexpr int dividerHeight = 1;

} // namespace

EditorConsoleSplit::EditorConsoleSplit(Preferences &preferences, QWidget *top, QWidget *bottom, int minTop,
                                       int minBottom, QWidget *parent)
    : QWidget(parent), m_preferences(preferences), m_top(top), m_bottom(bottom), m_minTop(minTop),
      m_minBottom(minBottom)
{
    m_top->setParent(this);
    m_bottom->setParent(this);
    m_handle = new SplitHandle(this);
    m_handle->raise();
    // Only the end of a drag and a double-click write the preference; the drag itself changes just
    // this split.
    connect(m_handle, &SplitHandle::dragged, this, &EditorConsoleSplit::dragged);
    connect(m_handle, &SplitHandle::dragEnded, this, &EditorConsoleSplit::dragEnded);
    connect(m_handle, &SplitHandle::doubleClicked, this,
            [this] { m_preferences.set(shareKey, SplitGeometry::defaultShare); });
    // Every window follows a share stored in any of them.
    connect(&m_preferences, &Preferences::changed, this, [this](const QString &key) {
        if (key == shareKey)
            layoutViews();
    });
}

double EditorConsoleSplit::share() const
{
    return SplitGeometry::usableShare(m_preferences.consoleHeightFraction());
}

void EditorConsoleSplit::setShowsTop(bool shows)
{
    if (m_showsTop == shows)
        return;
    m_showsTop = shows;
    layoutViews();
}

int EditorConsoleSplit::consoleHeight() const
{
    const double total = height();
    // With the top hidden, the minimum heights and the share do not apply.
    if (!m_showsTop)
        return int(total);
    // A drag in progress wins over the stored share.
    const double height =
        SplitGeometry::consoleHeight(total, m_dragShare.value_or(share()), m_minTop, m_minBottom);
    // Capped at the total, so the console never grows taller than the split.
    return int(std::lround(std::min(height, total)));
}

void EditorConsoleSplit::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    layoutViews();
}

void EditorConsoleSplit::paintEvent(QPaintEvent *)
{
    if (!m_showsTop)
        return;
    QPainter painter(this);
    // The divider is the row just above the console: at height 500 with a console of 180 it is row
    // 319, and the console starts at 320.
    const int y = height() - consoleHeight() - dividerHeight;
    painter.fillRect(QRect(0, y, width(), dividerHeight), SystemColors::separator(palette()));
}

void EditorConsoleSplit::layoutViews()
{
    const int console = consoleHeight();
    const int w = width();
    if (m_top)
        m_top->setVisible(m_showsTop);
    m_handle->setVisible(m_showsTop);
    if (m_showsTop) {
        // A console that fills the whole height would leave -1 for the top, hence the floor of 0.
        const int topHeight = std::max(0, height() - console - dividerHeight);
        // The views are held by QPointer, which turns null if a view is destroyed elsewhere.
        if (m_top)
            m_top->setGeometry(0, 0, w, topHeight);
        m_handle->setGeometry(0, topHeight + dividerHeight / 2 - SplitHandle::gripHeight / 2, w,
                              SplitHandle::gripHeight);
        // The handle is centred on the divider and may reach over both views, so it has to lie
        // above them to get the mouse.
        m_handle->raise();
    }
    if (m_bottom)
        m_bottom->setGeometry(0, height() - console, w, console);
    // The divider is painted by this widget, so moving the views alone would not redraw it.
    update();
}

void EditorConsoleSplit::dragged(int y)
{
    // A position that yields no share leaves the last one in place.
    if (const std::optional<double> dragged = SplitGeometry::dragShare(y, height(), m_minTop, m_minBottom)) {
        m_dragShare = dragged;
        layoutViews();
    }
}

void EditorConsoleSplit::dragEnded()
{
    // Takes the share and clears it in one step, so later layouts use the stored value. A press
    // without a drag has no share and writes nothing.
    if (const std::optional<double> dragged = std::exchange(m_dragShare, std::nullopt))
        m_preferences.set(shareKey, *dragged);
    layoutViews();
}

} // namespace vesk
