#include "Views/Navigator/WorkspaceMapToggle.h"

#include "App/Workspace.h"
#include "Support/Symbols.h"
#include "Support/SystemColors.h"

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
    connect(this, &QAbstractButton::clicked, this,
            [this] { m_workspace.setWorkspaceShowsMap(!m_workspace.workspaceShowsMap()); });
    connect(&workspace, &Workspace::workspaceShowsMapChanged, this, &WorkspaceMapToggle::follow);
    follow();
}

void WorkspaceMapToggle::follow()
{
    const bool map = m_workspace.workspaceShowsMap();
    setToolTip(map ? QStringLiteral("Show the list") : QStringLiteral("Show how objects are connected"));
    setAccessibleName(map ? QStringLiteral("Show the list") : QStringLiteral("Show connections"));
    update();
}

void WorkspaceMapToggle::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const bool map = m_workspace.workspaceShowsMap();
    const QPalette &palette = this->palette();
    QColor fill = map ? SystemColors::accent(palette) : SystemColors::label(palette);
    if (!map)
        fill.setAlphaF(0.05);
    painter.setPen(Qt::NoPen);
    painter.setBrush(fill);
    painter.drawEllipse(QRectF(rect()));
    const QColor ink = map ? QColor(Qt::white) : SystemColors::secondaryLabel(palette);
    painter.drawPixmap(QPointF((width() - symbolPoints) / 2, (height() - symbolPoints) / 2),
                       Symbols::pixmap(QStringLiteral("point.3.connected.trianglepath.dotted"), symbolPoints, ink,
                                       devicePixelRatioF()));
}

} // namespace vesk
