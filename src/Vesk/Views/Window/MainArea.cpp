/*
 * Switches between two pages, the notice about a missing R and the split of documents over
 * console, and decides whether the split shows its top. Both decisions are made together in
 * refresh, which reads the workspace and its document store anew on each signal instead of
 * tracking what changed.
 */
#include "Views/Window/MainArea.h"

#include "App/Workspace.h"
#include "Panes/DocumentStore.h"
#include "Support/SystemColors.h"
#include "Views/Console/ConsolePane.h"
#include "Views/Documents/DocumentArea.h"
#include "Views/Window/EditorConsoleSplit.h"
#include "Views/Window/RMissingNotice.h"

#include <QPainter>

namespace vesk {

MainArea::MainArea(Workspace &workspace, QWidget *parent) : QStackedWidget(parent), m_workspace(workspace)
{
    m_notice = new RMissingNotice(workspace, this);
    // Created without a parent, like the console below: the split adopts both.
    m_documents = new DocumentArea(workspace);
    auto *console = new ConsolePane(workspace);
    m_split = new EditorConsoleSplit(workspace.preferences(), m_documents, console, minTop, minBottom, this);
    addWidget(m_notice);
    addWidget(m_split);
    connect(&workspace, &Workspace::startupProblemChanged, this, &MainArea::refresh);
    DocumentStore &documents = workspace.documents();
    // The signals can share one loop because their member pointers have the same type.
    for (auto signal : {&DocumentStore::itemsChanged, &DocumentStore::keptElsewhereChanged,
                        &DocumentStore::setAsideChanged, &DocumentStore::heldElsewhereChanged})
        connect(&documents, signal, this, &MainArea::refresh);
    refresh();
}

ConsolePane *MainArea::consolePane() const
{
    // The cast holds because the constructor passes a ConsolePane as the split's bottom view.
    return static_cast<ConsolePane *>(m_split->bottom());
}

void MainArea::refresh()
{
    // The two pages have different classes, so one is cast to QWidget to give the conditional a
    // common type.
    setCurrentWidget(m_workspace.startupProblem() ? static_cast<QWidget *>(m_notice) : m_split);
    // The notices about the window's work show above the tabs even before
    // a tab opens: the scripts put away by a switch of project are named
    // in a window that has none.
    const DocumentStore &documents = m_workspace.documents();
    // Any single reason is enough to show the top. Repeated calls are cheap, as setShowsTop
    // returns early when nothing changes.
    m_split->setShowsTop(!documents.items().isEmpty() || !documents.keptElsewhere().isEmpty() || documents.setAside()
                         || documents.heldElsewhere() || documents.lockRefused() || documents.mayTakeOver());
}

void MainArea::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), SystemColors::textBackground(palette()));
}

} // namespace vesk
