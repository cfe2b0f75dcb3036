#pragma once

#include "Views/Navigator/WorkspaceMapGraph.h"

#include <QScrollArea>

namespace vesk {

class Workspace;
class WorkspaceMapCanvas;

// The Workspace tab's map: the objects shown by the navigator's filter in
// bands by derivation step, with curves from each input to what was made
// from it. Built anew whenever the listing or the filter changes.
class WorkspaceMap : public QScrollArea {
    Q_OBJECT
public:
    using Graph = WorkspaceMapGraph;

    explicit WorkspaceMap(Workspace &workspace, QWidget *parent = nullptr);

    WorkspaceMapCanvas *canvas() const { return m_canvas; }

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void rebuild();

    WorkspaceMapCanvas *m_canvas = nullptr;
};

} // namespace vesk
