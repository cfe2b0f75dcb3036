#pragma once

#include <QAbstractButton>

namespace vesk {

class Workspace;

// The round button at the end of the filter bar on the Workspace tab: it
// switches between the object list and the map, and is filled with the
// accent colour while the map is shown.
class WorkspaceMapToggle : public QAbstractButton {
    Q_OBJECT
public:
    explicit WorkspaceMapToggle(Workspace &workspace, QWidget *parent = nullptr);

    QSize sizeHint() const override { return {26, 26}; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void follow();

    Workspace &m_workspace;
};

} // namespace vesk
