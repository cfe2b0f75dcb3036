/*
 * Draws and runs the round button that switches between list and map. A click only flips the flag
 * in the view state; follow() answers the flag's change signal, whoever flipped it, with new words
 * and a new ease. mapAmount() reduces the ease to one number, from which paintEvent() mixes the
 * disc and the symbol's colour.
 */
#include "Views/Navigator/WorkspaceMapToggle.h"

#include "App/Workspace.h"
#include "Support/Symbols.h"
#include "Support/SystemColors.h"
#include "Views/Navigator/WorkspacePane.h"

#include <QPainter>

namespace vesk {

namespace {
constexpr qreal symbolPoints = 14;
}

WorkspaceMapToggle::WorkspaceMapToggle(Workspace &workspace, QWidget *parent)
    : QAbstractButton(parent), m_workspace(workspace)
{
    setObjectName(QStringLiteral("workspaceMapToggle"));
    setFocusPolicy(Qt::NoFocus);
    setFixedSize(sizeHint());
    m_ease.setDuration(durationMs);
    m_ease.setEasingCurve(QEasingCurve::OutCubic);
    const qreal start = workspace.viewState().workspaceShowsMap() ? 1.0 : 0.0;
    // Equal start and end values show the right look at once and leave the follow() below nothing
    // to ease.
    m_ease.setStartValue(start);
    m_ease.setEndValue(start);
    connect(&m_ease, &QVariantAnimation::valueChanged, this, qOverload<>(&QWidget::update));
    connect(this, &QAbstractButton::clicked, this, [this] {
        // Named so that it lasts until the handler ends; an unnamed temporary would be gone before
        // the flag changes.
        const WorkspacePane::Animated animated;
        m_workspace.viewState().setWorkspaceShowsMap(!m_workspace.viewState().workspaceShowsMap());
    });
    connect(&workspace.viewState(), &WorkspaceViewState::workspaceShowsMapChanged, this, &WorkspaceMapToggle::follow);
    follow();
}

void WorkspaceMapToggle::follow()
{
    const bool map = m_workspace.viewState().workspaceShowsMap();
    setToolTip(map ? QStringLiteral("Show the list") : QStringLiteral("Show how objects are connected"));
    setAccessibleName(map ? QStringLiteral("Show the list") : QStringLiteral("Show connections"));
    const qreal target = map ? 1.0 : 0.0;
    // Compares with where the ease is heading, not where it is, so a repeated signal does not
    // restart it.
    if (m_ease.endValue().toReal() != target) {
        // Read before stop(), after which mapAmount() gives the end value. Switching back at 0.6
        // thus runs from 0.6 to 0 without a jump.
        const qreal from = mapAmount();
        m_ease.stop();
        m_ease.setStartValue(from);
        m_ease.setEndValue(target);
        m_ease.start();
    }
    update();
}

qreal WorkspaceMapToggle::mapAmount() const
{
    return m_ease.state() == QAbstractAnimation::Running ? m_ease.currentValue().toReal() : m_ease.endValue().toReal();
}

void WorkspaceMapToggle::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const qreal amount = mapAmount();
    const QPalette &palette = this->palette();
    // The list's faint disc, with the accent disc growing over it.
    QColor faint = SystemColors::label(palette);
    faint.setAlphaF(0.05);
    painter.setPen(Qt::NoPen);
    painter.setBrush(faint);
    painter.drawEllipse(QRectF(rect()));
    if (amount > 0) {
        QColor accent = SystemColors::accent(palette);
        accent.setAlphaF(amount);
        painter.setBrush(accent);
        painter.drawEllipse(QRectF(rect()));
    }
    const QColor secondary = SystemColors::secondaryLabel(palette);
    // Runs from the secondary label colour to opaque white: halfway, a channel of 0.4 becomes 0.7.
    const auto mixed = [amount](qreal a, qreal b) { return a + (b - a) * amount; };
    const QColor ink = QColor::fromRgbF(float(mixed(secondary.redF(), 1)), float(mixed(secondary.greenF(), 1)),
                                        float(mixed(secondary.blueF(), 1)), float(mixed(secondary.alphaF(), 1)));
    painter.drawPixmap(QPointF((width() - symbolPoints) / 2, (height() - symbolPoints) / 2),
                       Symbols::pixmap(QStringLiteral("point.3.connected.trianglepath.dotted"), symbolPoints, ink,
                                       devicePixelRatioF()));
}

} // namespace vesk
