#pragma once

#include <QObject>

namespace vesk {

// The change counter of the recent files and projects: the preferences do
// not say when a list changed, so what shows the lists follows this. One
// for the application; main thread only.
class RecentItems : public QObject {
    Q_OBJECT
public:
    static RecentItems &shared();

    // Starts at 0 at every launch; means only "changed".
    qint64 revision() const { return m_revision; }
    void bump();

signals:
    void revisionChanged();

private:
    RecentItems() = default;

    qint64 m_revision = 0;
};

} // namespace vesk
