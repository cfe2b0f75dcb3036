#pragma once

#include "R/RPackage.h"

#include <QWidget>

#include <optional>

class QCheckBox;
class QLabel;
class QMenu;

namespace vesk {

class Workspace;

// One installed package in the Packages tab: a box that loads or detaches
// it, its name, version, newer version and title, and its menu. The box
// shows the store's listed state until R's next state changes it.
class PackageRow : public QWidget {
    Q_OBJECT
public:
    PackageRow(Workspace &workspace, const RPackage &package, const std::optional<QString> &update,
               QWidget *parent = nullptr);

    const RPackage &package() const { return m_package; }
    QCheckBox *checkBox() const { return m_check; }
    QLabel *updateLabel() const { return m_update; }
    // The context menu as it would open now; the caller owns it.
    QMenu *makeMenu(QWidget *parent);
    // The package's help index in the help pane, the inspector shown.
    void openIndex();
    // Asks, then removes the package from its library.
    void confirmRemove();
    // What the removal question says.
    static QString removeMessage(const RPackage &package);
    static QString removeInformativeText(const RPackage &package, const QString &home);

protected:
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;
    void changeEvent(QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void fitTitle();
    void paintColours();

    Workspace &m_workspace;
    RPackage m_package;
    std::optional<QString> m_updateVersion;
    QCheckBox *m_check = nullptr;
    QLabel *m_name = nullptr;
    QLabel *m_version = nullptr;
    QLabel *m_update = nullptr;
    QLabel *m_title = nullptr;
};

} // namespace vesk
