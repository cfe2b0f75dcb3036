#pragma once

#include "Keys/InspectorTab.h"

#include <QPointer>
#include <QWidget>

namespace vesk {

class InspectorTabBar;
class Workspace;

// The window's right-hand column: the tab bar over the pane of the
// workspace's inspector tab (InspectorPanes makes it). Only the selected
// pane is shown: it is made when its tab is selected, and hidden when
// another one is and deleted once control is back in the event loop, so a
// pane whose own button selects another tab outlives its click.
class InspectorView : public QWidget {
    Q_OBJECT
public:
    explicit InspectorView(Workspace &workspace, QWidget *parent = nullptr);

    InspectorTabBar *tabBar() const { return m_tabBar; }
    // The pane shown now.
    QWidget *pane() const { return m_pane; }
    InspectorTab paneTab() const { return m_paneTab; }

    // The column starts at its ideal width; the window caps it.
    QSize sizeHint() const override;

private:
    void showPane();

    Workspace &m_workspace;
    InspectorTabBar *m_tabBar = nullptr;
    QWidget *m_area = nullptr;
    QPointer<QWidget> m_pane;
    InspectorTab m_paneTab = InspectorTab::Plots;
    bool m_hasPane = false;
};

} // namespace vesk
