/*
 * Fills the submenu from the stored recent files and projects, and passes a chosen URL to the
 * matching callback. rebuild() does the whole job from scratch: the constructor calls it once and
 * connects it to revisionChanged. clear() empties the stored lists and leaves refilling the menu
 * to that signal or to the next rebuild().
 */
#include "Shell/OpenRecentMenu.h"

#include "Preferences/RecentItems.h"
#include "App/RecentProjects.h"
#include "Documents/RecentList.h"
#include "Panes/DocumentPlatform.h"
#include "Panes/RecentFiles.h"
#include "PathText.h"
#include "Support/Symbols.h"

#include <QMenu>

namespace vesk {

namespace {

QStringList paths(const QList<QUrl> &urls)
{
    QStringList result;
    for (const QUrl &url : urls)
        result << url.toLocalFile();
    return result;
}

} // namespace

OpenRecentMenu::OpenRecentMenu(Preferences &preferences, const DocumentPlatform &platform, Open openFile,
                               Open openProject, QObject *parent)
    : QObject(parent), m_preferences(preferences), m_platform(std::make_unique<DocumentPlatform>(platform)),
      m_openFile(std::move(openFile)), m_openProject(std::move(openProject)),
      m_menu(new QMenu(QStringLiteral("Open Recent")))
{
    m_menu->menuAction()->setObjectName(QStringLiteral("openRecent"));
    connect(&RecentItems::shared(), &RecentItems::revisionChanged, this, &OpenRecentMenu::rebuild);
    rebuild();
}

OpenRecentMenu::~OpenRecentMenu()
{
    // The pointer is null if something else already deleted the submenu, and deleting null does
    // nothing.
    delete m_menu;
}

void OpenRecentMenu::rebuild()
{
    if (!m_menu)
        return;
    // Also deletes the old actions, since the menu owns those added by addAction() below.
    m_menu->clear();
    const QList<QUrl> files = RecentFiles::all(m_preferences);
    const QList<QUrl> projects = RecentProjects::all(m_preferences);
    const QStringList fileTitles = RecentList::titles(paths(files));
    const QStringList projectTitles = RecentList::titles(paths(projects));

    // Drawn in the menu's ink as it is built, so they follow the appearance.
    const QColor ink = m_menu->palette().color(QPalette::Text);
    const QIcon fileIcon = Symbols::icon(QStringLiteral("doc.text"), ink);
    const QIcon folderIcon = Symbols::icon(QStringLiteral("folder"), ink);
    for (qsizetype i = 0; i < files.size(); ++i) {
        // Copied into the lambda, because the list is gone by the time the action is triggered.
        const QUrl url = files[i];
        m_menu->addAction(fileIcon, PathText::displayName(fileTitles.value(i)), this, [this, url] {
            if (m_openFile)
                m_openFile(url);
        });
    }
    // One file and no project gives the file, the separator further down, then Clear Menu.
    if (!files.isEmpty() && !projects.isEmpty())
        m_menu->addSeparator();
    for (qsizetype i = 0; i < projects.size(); ++i) {
        const QUrl url = projects[i];
        m_menu->addAction(folderIcon, PathText::displayName(projectTitles.value(i)), this, [this, url] {
            if (m_openProject)
                m_openProject(url);
        });
    }
    m_menu->addSeparator();
    m_menu->addAction(QStringLiteral("Clear Menu"), this, &OpenRecentMenu::clear);
    // Looks at the lists, not at the menu, which holds Clear Menu even when both are empty.
    m_menu->menuAction()->setEnabled(!files.isEmpty() || !projects.isEmpty());
}

void OpenRecentMenu::clear()
{
    RecentFiles::clear(m_preferences, *m_platform);
    RecentProjects::clear(m_preferences);
}

} // namespace vesk
