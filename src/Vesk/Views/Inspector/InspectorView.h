#pragma once

#include "App/InspectorTab.h"

#include <QPointer>
#include <QWidget>

#include <functional>

namespace vesk {

class InspectorTabBar;
class Workspace;

// The window's right-hand column: the tab bar over the pane of the
// workspace's inspector tab. Only the selected pane exists: it is made
// when its tab is selected and destroyed when another one is.
class InspectorView : public QWidget {
    Q_OBJECT
public:
    // Makes the pane of one tab; none leaves the pane area empty.
    using PaneFactory = std::function<QWidget *(Workspace &, QWidget *parent)>;
    // One entry per tab, in the tabs' order.
    static PaneFactory paneFactory(InspectorTab tab);

    explicit InspectorView(Workspace &workspace, QWidget *parent = nullptr);

    InspectorTabBar *tabBar() const { return m_tabBar; }
    // The pane shown now; none for a tab without one.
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
