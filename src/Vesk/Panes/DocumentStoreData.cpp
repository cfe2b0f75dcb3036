// Data tabs: one per R expression, bound to the window's R session through
// the workspace's data source.
#include "Panes/DocumentStore.h"

#include "App/Workspace.h"
#include "Data/DataGridModel.h"

#include <QPointer>
#include <QTimer>

namespace vesk {

void DocumentStore::openData(const QString &expr, const QString &title)
{
    for (const OpenItem &item : std::as_const(m_items)) {
        const std::shared_ptr<DataDocument> &data = item.data();
        if (!data || data->expr() != expr)
            continue;
        setSelectedID(data->id());
        const std::weak_ptr<DataDocument> open = data;
        QTimer::singleShot(0, this, [open] {
            if (const std::shared_ptr<DataDocument> document = open.lock())
                document->model().reload();
        });
        return;
    }
    if (!m_workspace)
        return;
    auto document = std::make_shared<DataDocument>(expr, title, m_workspace->dataSource());
    appendItem(OpenItem(document));
    setSelectedID(document->id());
}

void DocumentStore::refreshDataViews()
{
    // Reloads start now, before answers to later requests can arrive.
    for (const OpenItem &item : std::as_const(m_items)) {
        if (const std::shared_ptr<DataDocument> &data = item.data())
            data->model().reload();
    }
    checkDisk();
}

void DocumentStore::releaseDataView(const DataDocument &document)
{
    // Every view, not only a View() snapshot: R keeps each expression's
    // value with its orders and filters until it is dropped. Dropping
    // never evaluates the text.
    if (!m_workspace)
        return;
    using Kind = RSession::Status::Kind;
    const Kind status = m_workspace->session().status().kind();
    if (status != Kind::Idle && status != Kind::Busy && status != Kind::WaitingForInput && status != Kind::Debugging)
        return;
    m_workspace->dataSource().dropView(document.expr());
}

} // namespace vesk
