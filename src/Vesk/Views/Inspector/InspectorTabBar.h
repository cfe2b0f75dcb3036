#pragma once

#include "Keys/InspectorTab.h"

#include <QVariantAnimation>
#include <QWidget>

#include <optional>

namespace vesk {

class Workspace;

// The inspector's switch: one capsule button per tab in a faint capsule, an
// accent highlight that slides to the selected tab, and each tab's badge
// (the number of plots on the Plots tab). It writes
// Workspace::inspectorTab and follows it.
class InspectorTabBar : public QWidget {
    Q_OBJECT
public:
    static constexpr int slideMs = 220;

    explicit InspectorTabBar(Workspace &workspace, QWidget *parent = nullptr);

    // The text of the tab's badge; empty shows none.
    QString badgeText(InspectorTab tab) const;
    // Where each tab's button lies, in the tabs' order.
    QRectF buttonRect(InspectorTab tab) const;
    // Where the highlight is drawn now.
    QRectF highlightRect() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void leaveEvent(QEvent *event) override;
    bool event(QEvent *event) override;

private:
    QRectF capsuleRect() const;
    std::optional<InspectorTab> tabAt(const QPointF &point) const;
    void tabChanged();

    Workspace &m_workspace;
    InspectorTab m_drawnTab;
    QVariantAnimation m_slide;
    std::optional<InspectorTab> m_hovered;
};

} // namespace vesk
