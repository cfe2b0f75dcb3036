#pragma once

#include <QObject>
#include <QString>
#include <QUuid>

namespace vesk {

class DataGridModel;
class DataSource;

// One data-view tab: an R expression whose value the data grid shows, with
// the grid's model. The expression identifies the view. Main thread only.
class DataDocument : public QObject {
    Q_OBJECT
public:
    // `source` is not owned and outlives the document.
    DataDocument(QString expr, QString title, DataSource &source, QObject *parent = nullptr);

    const QUuid &id() const { return m_id; }
    const QString &expr() const { return m_expr; }
    const QString &title() const { return m_title; }
    void setTitle(const QString &title);
    // A child of the document.
    DataGridModel &model() const { return *m_model; }

signals:
    void titleChanged();

private:
    const QUuid m_id;
    const QString m_expr;
    QString m_title;
    DataGridModel *m_model = nullptr;
};

} // namespace vesk
