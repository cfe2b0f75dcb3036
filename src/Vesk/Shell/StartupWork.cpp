/*
 * Waits until the first window's R is idle, has stopped or cannot start, then lets go of the CLI's
 * probes one turn of the event loop later. Both signals lead to check(), which acts only once.
 */
#include "Shell/StartupWork.h"

#include "Agents/ClaudeCLI.h"
#include "App/Workspace.h"

#include <QTimer>

namespace vesk {

StartupWork::StartupWork(Workspace &workspace, ClaudeCLI &cli, QObject *parent)
    : QObject(parent), m_workspace(&workspace), m_cli(&cli)
{
    connect(&workspace.session(), &RSession::statusChanged, this, &StartupWork::check);
    connect(&workspace, &Workspace::startupProblemChanged, this, &StartupWork::check);
    // The state may have been reached before the signals were connected, and no signal would then
    // report it.
    check();
}

void StartupWork::check()
{
    if (m_ready || !m_workspace)
        return;
    const RSession::Status::Kind kind = m_workspace->session().status().kind();
    const bool idle = kind == RSession::Status::Kind::Idle;
    if (!idle && kind != RSession::Status::Kind::Stopped && !m_workspace->startupProblem())
        return;
    m_ready = true;
    if (idle)
        emit reachedReady();
    // After what the ready state queued (the options R gets before the
    // user's first command), not before.
    QTimer::singleShot(0, this, [this] {
        m_released = true;
        if (m_cli)
            m_cli->releaseProbes();
        emit released();
    });
}

} // namespace vesk
