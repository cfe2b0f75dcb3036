/*
 * Builds the row of Add button, filter field and optional tail, and keeps the Add menu in step
 * with the file tree. The constructor makes the fixed menu entries once; the entries that depend
 * on a target folder are thrown away and made again by rebuildFileItems() each time the menu is
 * about to open. The menu's actions reach the workspace through a guarded pointer and go on to its
 * documents, its file operations or its project chooser. Icons are drawn in a palette colour, so
 * they are painted again when the palette changes.
 */
#include "Views/Navigator/NavigatorFilterBar.h"

#include "App/Workspace.h"
#include "Panes/FileOperations.h"
#include "Documents/DocumentTemplates.h"
#include "Panes/DocumentStore.h"
#include "Panes/FileTreeModel.h"
#include "Support/Symbols.h"
#include "Support/SystemColors.h"
#include "Views/Navigator/FilesActionsMenu.h"
#include "Views/Navigator/NavigatorFilterField.h"
#include "Views/Navigator/WorkspaceMapToggle.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QMenu>
#include <QPointer>
#include <QToolButton>

namespace vesk {

NavigatorFilterBar::NavigatorFilterBar(Workspace &workspace, NavigatorTab tab, QWidget *parent)
    : QWidget(parent), m_workspace(workspace), m_tab(tab)
{
    setObjectName(QStringLiteral("navigatorFilterBar"));
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(12, 10, 12, 10);
    layout->setSpacing(8);

    m_add = new QToolButton(this);
    m_add->setObjectName(QStringLiteral("navigatorAdd"));
    m_add->setToolTip(QStringLiteral("New script, file or folder"));
    m_add->setAccessibleName(QStringLiteral("Add"));
    m_add->setFocusPolicy(Qt::NoFocus);
    m_add->setAutoRaise(true);
    m_add->setIconSize(QSize(15, 15));
    m_add->setPopupMode(QToolButton::InstantPopup);
    // Hides the small arrow Qt draws on a button with a menu, so that the plus stands alone.
    m_add->setStyleSheet(QStringLiteral("QToolButton { border: none; padding: 2px; }"
                                        "QToolButton::menu-indicator { image: none; width: 0; }"));
    m_addMenu = new QMenu(m_add);
    m_addMenu->setObjectName(QStringLiteral("navigatorAddMenu"));
    // A QPointer turns null when the workspace is destroyed, so an action triggered after that
    // does nothing. The lambdas below hold copies of it, not the constructor's reference.
    QPointer<Workspace> guarded = &workspace;
    const auto newScript = [guarded](const QString &text, CodeLanguage language, const std::optional<QString> &name) {
        if (guarded)
            guarded->documents().newScript(text, language, name);
    };
    m_addMenu->addAction(QStringLiteral("New R Script"), this,
                         [newScript] { newScript(QString(), CodeLanguage::r, std::nullopt); });
    m_addMenu->addAction(QStringLiteral("New R Markdown"), this, [newScript] {
        newScript(DocumentTemplates::rMarkdown(), CodeLanguage::rMarkdown, QString(DocumentTemplates::rMarkdownName));
    });
    m_addMenu->addAction(QStringLiteral("New Quarto Document"), this, [newScript] {
        newScript(DocumentTemplates::quarto(), CodeLanguage::rMarkdown, QString(DocumentTemplates::quartoName));
    });
    // Kept as the anchor before which rebuildFileItems() inserts its entries.
    m_openSeparator = m_addMenu->addSeparator();
    m_addMenu->addAction(QStringLiteral("Open\u2026"), this, [guarded] {
        if (guarded)
            guarded->documents().openPanel();
    });
    m_addMenu->addAction(QStringLiteral("Open Folder\u2026"), this, [guarded] {
        if (guarded)
            guarded->chooseProject();
    });
    m_add->setMenu(m_addMenu);
    // The target folder can change while the menu is closed, so it is looked up at each opening.
    // The call below fills the menu once already, for code that reads it before it is first shown.
    connect(m_addMenu, &QMenu::aboutToShow, this, &NavigatorFilterBar::rebuildFileItems);
    rebuildFileItems();
    layout->addWidget(m_add, 0, Qt::AlignVCenter);

    m_field = new NavigatorFilterField(workspace, this);
    // The stretch gives the field all the width that the button and the tail leave over.
    layout->addWidget(m_field, 1);

    if (tab == NavigatorTab::Files)
        m_tail = new FilesActionsMenu(workspace, this);
    if (tab == NavigatorTab::Workspace)
        m_tail = new WorkspaceMapToggle(workspace, this);
    // On tabs other than Files and Workspace m_tail stays null and the field reaches to the right
    // margin.
    if (m_tail)
        layout->addWidget(m_tail, 0, Qt::AlignVCenter);
    paintIcons();
}

void NavigatorFilterBar::rebuildFileItems()
{
    // Deleting an action takes it out of the menu as well. The list must be cleared with it, even
    // when the method returns early below, or the next rebuild would delete the same actions
    // twice.
    qDeleteAll(m_fileItems);
    m_fileItems.clear();
    if (m_tab != NavigatorTab::Files)
        return;
    const std::optional<QString> target = m_workspace.files().targetFolder();
    if (!target)
        return;
    QPointer<Workspace> guarded = &m_workspace;
    auto *separator = new QAction(m_addMenu);
    separator->setSeparator(true);
    auto *newFile = new QAction(QStringLiteral("New File"), m_addMenu);
    newFile->setObjectName(QStringLiteral("newFile"));
    // The folder is copied into the action: the item goes where the target was when the menu was
    // built, even if the selection in the tree has moved since.
    connect(newFile, &QAction::triggered, this, [guarded, folder = *target] {
        if (guarded)
            guarded->fileOperations().createItem(folder, false);
    });
    auto *newFolder = new QAction(QStringLiteral("New Folder"), m_addMenu);
    newFolder->setObjectName(QStringLiteral("newFolder"));
    connect(newFolder, &QAction::triggered, this, [guarded, folder = *target] {
        if (guarded)
            guarded->fileOperations().createItem(folder, true);
    });
    m_fileItems = {separator, newFile, newFolder};
    // Puts them after the templates, so the menu reads: new documents, separator, New File, New
    // Folder, separator, the Open entries.
    m_addMenu->insertActions(m_openSeparator, m_fileItems);
}

void NavigatorFilterBar::paintIcons()
{
    m_add->setIcon(Symbols::icon(QStringLiteral("plus"), SystemColors::label(palette()), 15));
}

void NavigatorFilterBar::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    // The test of m_add covers a palette change that arrives before the button exists.
    if (event->type() == QEvent::PaletteChange && m_add)
        paintIcons();
}

} // namespace vesk
