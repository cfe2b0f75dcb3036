#include "Views/DataScreen/DataScreen.h"

#include "App/Workspace.h"
#include "App/WorkspaceHooks.h"
#include "Data/DataGridContainerView.h"
#include "Data/DataGridController.h"
#include "Data/DataTableView.h"
#include "Panes/DataDocument.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

namespace vesk {

DataScreen::DataScreen(Workspace &workspace, std::shared_ptr<DataDocument> document, QWidget *parent)
    : QWidget(parent), m_workspace(workspace), m_document(std::move(document))
{
    m_column = new QVBoxLayout(this);
    m_column->setContentsMargins(0, 0, 0, 0);
    m_column->setSpacing(0);
    m_body = new QHBoxLayout();
    m_body->setContentsMargins(0, 0, 0, 0);
    m_body->setSpacing(0);
    m_column->addLayout(m_body, 1);
    m_grid = new DataGridController(&m_document->model(), this);
    m_body->addWidget(m_grid->containerView(), 1);
    setFocusProxy(m_grid->tableView());
}

DataGridController &DataScreen::grid() const
{
    return *m_grid;
}

void DataScreen::install(WorkspaceHooks &hooks)
{
    hooks.makeDataScreen = [](Workspace &workspace, const std::shared_ptr<DataDocument> &document,
                              QWidget *parent) -> QWidget * {
        if (!document)
            return nullptr;
        return new DataScreen(workspace, document, parent);
    };
}

} // namespace vesk
