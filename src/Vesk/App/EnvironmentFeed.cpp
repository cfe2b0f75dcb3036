#include "App/EnvironmentFeed.h"

#include "Console/ConsoleModel.h"
#include "Console/WorkspaceChange.h"
#include "Panes/DocumentStore.h"
#include "Panes/PackageStore.h"
#include "Preferences/Preferences.h"
#include "R/EnvironmentListing.h"

#include <functional>

namespace vesk {

EnvironmentFeed::EnvironmentFeed(EnvironmentListing &environment, ConsoleModel &console, PackageStore &packages,
                                 DocumentStore &documents, Preferences &preferences, QObject *parent)
    : QObject(parent)
{
    // The chips compare the listing held until now with the new one, or
    // are the session's changes. With thousands of objects that takes as
    // long as the rest of the state's delivery, so it runs on the next turn
    // of the event loop, and the window paints and answers between the
    // two. The cell is the one newest now; the listings are shared, not
    // copied, and the one held is taken only when it is about to be
    // replaced (held while changes are applied to it, it would be copied).
    connect(&environment, &EnvironmentListing::stateArriving, this,
            [this, &environment, &console, &packages, &preferences](const SessionEvent::State &payload,
                                                                     bool followsChanges) {
                const std::optional<QString> command = console.newestCommand();
                if (environment.isCurrent() && preferences.showWorkspaceChanges() && command) {
                    std::function<QList<WorkspaceChange>()> changes;
                    if (followsChanges)
                        changes = [changed = *payload.changes] { return WorkspaceChange::diff(changed); };
                    else
                        changes = [before = environment.objects(), after = payload.state.env] {
                            return WorkspaceChange::diff(before, after);
                        };
                    QMetaObject::invokeMethod(
                        this, [&console, command = *command, changes] { console.attach(changes(), command); },
                        Qt::QueuedConnection);
                }
                if (payload.state.attached != environment.attachedPackages())
                    packages.markAttached(payload.state.attached);
            });
    connect(&environment, &EnvironmentListing::stateReported, this, [&documents] { documents.refreshDataViews(); });
}

} // namespace vesk
