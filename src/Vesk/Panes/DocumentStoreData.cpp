// Data tabs: one per R expression, bound to the window's R session through
// the workspace's data source.
#include "Panes/DocumentStore.h"

#include "Data/DataSource.h"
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
    DataSource *source = m_host.dataSource ? m_host.dataSource() : nullptr;
    if (!source)
        return;
    auto document = std::make_shared<DataDocument>(expr, title, *source);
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

void DocumentStore::dataSessionEnded()
{
    for (const OpenItem &item : std::as_const(m_items)) {
        if (const std::shared_ptr<DataDocument> &data = item.data())
            data->model().sessionEnded();
    }
}

void DocumentStore::dataSessionStarted()
{
    for (const OpenItem &item : std::as_const(m_items)) {
        if (const std::shared_ptr<DataDocument> &data = item.data())
            data->model().reload();
    }
}

void DocumentStore::releaseDataView(const DataDocument &document)
{
    // Every view, not only a View() snapshot: R keeps each expression's
    // value with its orders and filters until it is dropped. Dropping
    // never evaluates the text.
    if (m_host.dropView)
        m_host.dropView(document.expr());
}

} // namespace vesk
