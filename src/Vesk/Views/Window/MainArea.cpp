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
    m_documents = new DocumentArea(workspace);
    auto *console = new ConsolePane(workspace);
    m_split = new EditorConsoleSplit(workspace.preferences(), m_documents, console, minTop, minBottom, this);
    addWidget(m_notice);
    addWidget(m_split);
    connect(&workspace, &Workspace::startupProblemChanged, this, &MainArea::refresh);
    connect(&workspace.documents(), &DocumentStore::itemsChanged, this, &MainArea::refresh);
    refresh();
}

ConsolePane *MainArea::consolePane() const
{
    return static_cast<ConsolePane *>(m_split->bottom());
}

void MainArea::refresh()
{
    setCurrentWidget(m_workspace.startupProblem() ? static_cast<QWidget *>(m_notice) : m_split);
    m_split->setShowsTop(!m_workspace.documents().items().isEmpty());
}

void MainArea::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), SystemColors::textBackground(palette()));
}

} // namespace vesk
