/*
 * Sets up a data tab with a fresh id and its own grid model.
 */
#include "Panes/DataDocument.h"

#include "Data/DataGridModel.h"

namespace vesk {

// The model is built from m_title and m_expr, so both must stay declared before m_model.
DataDocument::DataDocument(QString expr, QString title, DataSource &source, QObject *parent)
    : QObject(parent), m_id(QUuid::createUuid()), m_expr(std::move(expr)), m_title(std::move(title)),
      m_model(new DataGridModel(m_title, m_expr, source, this))
{
}

void DataDocument::setTitle(const QString &title)
{
    if (m_title == title)
        return;
    m_title = title;
    emit titleChanged();
}

} // namespace vesk
