/*
 * Keeps a window's copy of R's state in step with the State events routed to it. Each report
 * raises the revision, is announced while the old listing still stands, then changes that listing
 * in place or replaces it, and last updates the directory and packages before stateReported. The
 * setters stay silent when the value is unchanged.
 */
#include "R/EnvironmentListing.h"

namespace vesk {

EnvironmentListing::EnvironmentListing(const RouteEvents &route, const QString &workingDirectory, QObject *parent)
    : QObject(parent), m_workingDirectory(workingDirectory)
{
    route(SessionEvent::Kind::Ready, this, [this](const SessionEvent &) { m_isCurrent = true; });
    route(SessionEvent::Kind::State, this, [this](const SessionEvent &event) {
        if (const auto *state = event.get<SessionEvent::State>())
            take(*state);
    });
}

void EnvironmentListing::take(const SessionEvent::State &payload)
{
    bumpStateRevision();
    // The session's changes lead from its previous listing, which is the
    // one held here unless a reset emptied it.
    const bool follows = payload.changes && m_followsSession;
    // Emitted before m_objects changes, so a handler can still compare the old listing with the
    // report; the revision has already risen.
    emit stateArriving(payload, follows);
    // Applied to the listing held here rather than taking the session's:
    // while both share one list, the session's next change would copy all
    // of it.
    if (!follows)
        setObjects(payload.state.env);
    else if (!payload.changes->isEmpty() && REnvChange::apply(m_objects, *payload.changes)) {
        // An empty list of changes touches nothing and signals nothing; changes that fail to apply
        // fall through to taking the whole listing below.
        emit environmentChangesApplied(*payload.changes);
        emit environmentChanged();
    } else if (!payload.changes->isEmpty())
        setObjects(payload.state.env);
    m_followsSession = true;
    m_isCurrent = true;
    setWorkingDirectory(payload.state.wd);
    setAttachedPackages(payload.state.attached);
    emit stateReported();
}

void EnvironmentListing::reset()
{
    setObjects({});
    // Changes in a later report cannot lead from this emptied listing, so the next report is taken
    // whole.
    m_followsSession = false;
    setAttachedPackages({});
    bumpStateRevision();
}

void EnvironmentListing::setObjects(const QList<REnvObject> &objects)
{
    if (m_objects == objects)
        return;
    m_objects = objects;
    emit environmentReplaced();
    emit environmentChanged();
}

void EnvironmentListing::setWorkingDirectory(const QString &path)
{
    if (m_workingDirectory == path)
        return;
    m_workingDirectory = path;
    emit workingDirectoryChanged();
}

void EnvironmentListing::setAttachedPackages(const QStringList &packages)
{
    if (m_attachedPackages == packages)
        return;
    m_attachedPackages = packages;
    emit attachedPackagesChanged();
}

void EnvironmentListing::bumpStateRevision()
{
    ++m_stateRevision;
    emit stateRevisionChanged();
}

QStringList EnvironmentListing::inputs(const QString &name) const
{
    for (const REnvObject &object : m_objects) {
        if (object.name == name)
            return object.from.value_or(QStringList());
    }
    return {};
}

QStringList EnvironmentListing::dependents(const QString &name) const
{
    // Direct use only: with y made from x and z made from y, the dependents of x are just y.
    QStringList out;
    for (const REnvObject &object : m_objects) {
        if (object.from && object.from->contains(name))
            out.append(object.name);
    }
    return out;
}

} // namespace vesk
