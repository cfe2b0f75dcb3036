#pragma once

#include <QObject>

namespace vesk {

// The change counter of the recent files and recent projects, one for the
// application: every add to and clear of either list raises it by one, and
// the Open Recent menu rebuilds when it changes. Main thread only.
class RecentItems : public QObject {
    Q_OBJECT
public:
    static RecentItems &shared();

    explicit RecentItems(QObject *parent = nullptr);

    qint64 revision() const { return m_revision; }
    void raise();

signals:
    void revisionChanged(qint64 revision);

private:
    qint64 m_revision = 0;
};

} // namespace vesk
