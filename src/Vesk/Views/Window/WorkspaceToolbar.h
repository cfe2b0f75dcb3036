#pragma once

#include <QToolBar>

class QToolButton;

namespace vesk {

class ActivityCapsule;
class RunControls;
class Workspace;

// The window's toolbar: the run controls and the activity capsule at its
// leading edge; the trailing edge takes the buttons that later views bring.
class WorkspaceToolbar : public QToolBar {
    Q_OBJECT
public:
    explicit WorkspaceToolbar(Workspace &workspace, QWidget *parent = nullptr);

    RunControls *runControls() const { return m_run; }
    ActivityCapsule *capsule() const { return m_capsule; }
    // Opens the command palette; never closes it.
    QToolButton *paletteButton() const { return m_palette; }
    // A button at the trailing edge.
    void addTrailing(QWidget *widget);
    // A button before the run controls, over the left column.
    void addLeading(QWidget *widget);

protected:
    void changeEvent(QEvent *event) override;

private:
    static void keepFocusOff(QWidget *widget);
    void paintIcons();

    RunControls *m_run = nullptr;
    QToolButton *m_palette = nullptr;
    ActivityCapsule *m_capsule = nullptr;
};

} // namespace vesk
