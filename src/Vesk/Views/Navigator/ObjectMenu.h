#pragma once

#include "R/REnvObject.h"

#include <QMenu>

namespace vesk {

class Workspace;

// The context menu of one object of R's global environment, for its row in
// the workspace navigator and its node in the object map. Built from the
// object as listed when the menu opens; every R line runs as console code.
class ObjectMenu : public QMenu {
    Q_OBJECT
public:
    ObjectMenu(Workspace &workspace, const REnvObject &object, QWidget *parent = nullptr);

    // What a double click, Return or a map click does: data and lists open
    // in a data tab titled with the plain name, anything else is printed.
    static void open(Workspace &workspace, const REnvObject &object);

    // "Remove": drawn in the destructive colour, since it runs at once.
    QAction *removeAction() const { return m_remove; }

protected:
    void initStyleOption(QStyleOptionMenuItem *option, const QAction *action) const override;

private:
    QAction *m_remove = nullptr;
};

} // namespace vesk
