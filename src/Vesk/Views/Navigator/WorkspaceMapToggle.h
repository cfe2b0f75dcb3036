#pragma once

#include <QAbstractButton>
#include <QVariantAnimation>

namespace vesk {

class Workspace;

// The round button at the end of the filter bar on the Workspace tab: it
// switches between the object list and the map, and is filled with the
// accent colour while the map is shown.
class WorkspaceMapToggle : public QAbstractButton {
    Q_OBJECT
public:
    explicit WorkspaceMapToggle(Workspace &workspace, QWidget *parent = nullptr);

    static constexpr int durationMs = 220;

    QSize sizeHint() const override { return {26, 26}; }
    // How far the button shows the map's look, 0 (list) to 1 (map); eased
    // after each switch.
    qreal mapAmount() const;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void follow();

    Workspace &m_workspace;
    QVariantAnimation m_ease;
};

} // namespace vesk
