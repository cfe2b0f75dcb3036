#pragma once

#include <QMenu>
#include <QObject>
#include <QPointer>
#include <QUrl>

#include <functional>
#include <memory>

namespace vesk {

class Preferences;
struct DocumentPlatform;

// The "Open Recent" submenu: the recent files that still exist, then the
// recent project folders that still exist, with a separator between them
// only when both are there; then "Clear Menu". The submenu is disabled when
// both lists are empty. It keeps no list of its own: it is rebuilt from the
// preferences whenever the recent items change, and by its owner each time
// the menu above it opens, so paths deleted since drop out.
class OpenRecentMenu : public QObject {
    Q_OBJECT
public:
    using Open = std::function<void(const QUrl &)>;

    // `platform` is copied; it carries the desktop's recent-documents list
    // that Clear Menu empties as well.
    OpenRecentMenu(Preferences &preferences, const DocumentPlatform &platform, Open openFile, Open openProject,
                   QObject *parent = nullptr);
    ~OpenRecentMenu() override;

    // Owned here until a menu takes it as its submenu.
    QMenu *menu() const { return m_menu; }
    void rebuild();
    // Forgets the recent files and projects.
    void clear();

private:
    Preferences &m_preferences;
    std::unique_ptr<DocumentPlatform> m_platform;
    Open m_openFile;
    Open m_openProject;
    QPointer<QMenu> m_menu;
};

} // namespace vesk
