#pragma once

#include <QObject>
#include <QString>
#include <QUuid>

namespace vesk {

// One data-view tab: an R expression whose value the data grid shows. The
// expression identifies the view. The grid's model joins it with the data
// tabs. Main thread only.
class DataDocument : public QObject {
    Q_OBJECT
public:
    DataDocument(QString expr, QString title, QObject *parent = nullptr);

    const QUuid &id() const { return m_id; }
    const QString &expr() const { return m_expr; }
    const QString &title() const { return m_title; }
    void setTitle(const QString &title);

signals:
    void titleChanged();

private:
    const QUuid m_id;
    const QString m_expr;
    QString m_title;
};

} // namespace vesk
