#pragma once

#include "R/REnvChange.h"
#include "R/REnvObject.h"
#include "R/SessionEvent.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>

namespace vesk {

// What a window knows of its R session's state: the objects of the global
// environment, the working directory, the attached packages and a revision
// that counts R's reports, with what the objects were made from. It takes
// R's State events itself. Main thread only.
class EnvironmentListing : public QObject {
    Q_OBJECT
public:
    using EventHandler = std::function<void(const SessionEvent &)>;
    // Registers a handler for one kind of R's events while `owner` lives.
    using RouteEvents = std::function<void(SessionEvent::Kind kind, QObject *owner, EventHandler handler)>;

    // The working directory starts as `workingDirectory` until R reports.
    EnvironmentListing(const RouteEvents &route, const QString &workingDirectory, QObject *parent = nullptr);

    const QList<REnvObject> &objects() const { return m_objects; }
    const QString &workingDirectory() const { return m_workingDirectory; }
    // What a launch sets before R first starts, and what R reports.
    void setWorkingDirectory(const QString &path);
    const QStringList &attachedPackages() const { return m_attachedPackages; }
    qint64 stateRevision() const { return m_stateRevision; }
    // Whether the listing is that of the R now running: not from the start
    // of a new R until it is ready or first reports.
    bool isCurrent() const { return m_isCurrent; }

    // ---- lineage over the listing ----
    // What the first object named `name` was made from; empty when none.
    QStringList inputs(const QString &name) const;
    // The objects made from `name`, in listing order.
    QStringList dependents(const QString &name) const;

    // A new R is starting: its first report is not a change of the listing
    // held.
    void sessionStarting() { m_isCurrent = false; }
    // R ended: no objects, no attached packages, and a new revision.
    void reset();

signals:
    void environmentChanged();
    // Before environmentChanged: the listing was replaced as a whole, or
    // the session's changes were applied to it in place.
    void environmentReplaced();
    void environmentChangesApplied(const QList<REnvChange> &changes);
    void workingDirectoryChanged();
    void attachedPackagesChanged();
    void stateRevisionChanged();
    // R reported its state and the listing still holds the previous one;
    // `followsChanges` says whether the report's changes lead from it.
    void stateArriving(const SessionEvent::State &state, bool followsChanges);
    // The listing, the directory and the packages are R's report.
    void stateReported();

private:
    void take(const SessionEvent::State &state);
    void setObjects(const QList<REnvObject> &objects);
    void setAttachedPackages(const QStringList &packages);
    void bumpStateRevision();

    QList<REnvObject> m_objects;
    QString m_workingDirectory;
    QStringList m_attachedPackages;
    qint64 m_stateRevision = 0;
    bool m_isCurrent = false;
    // Whether m_objects is the listing of the session's last state.
    bool m_followsSession = false;
};

} // namespace vesk
