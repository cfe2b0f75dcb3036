#include "Panes/DataDocument.h"

namespace vesk {

DataDocument::DataDocument(QString expr, QString title, QObject *parent)
    : QObject(parent), m_id(QUuid::createUuid()), m_expr(std::move(expr)), m_title(std::move(title))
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
