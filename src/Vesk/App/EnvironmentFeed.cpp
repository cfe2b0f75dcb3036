#include "App/EnvironmentFeed.h"

#include "Console/ConsoleModel.h"
#include "Console/WorkspaceChange.h"
#include "Panes/DocumentStore.h"
#include "Panes/PackageStore.h"
#include "Preferences/Preferences.h"
#include "R/EnvironmentListing.h"

namespace vesk {

EnvironmentFeed::EnvironmentFeed(EnvironmentListing &environment, ConsoleModel &console, PackageStore &packages,
                                 DocumentStore &documents, Preferences &preferences, QObject *parent)
    : QObject(parent)
{
    // While the listing still holds the previous state: the chips compare
    // the two.
    connect(&environment, &EnvironmentListing::stateArriving, this,
            [&environment, &console, &packages, &preferences](const SessionEvent::State &payload, bool followsChanges) {
                if (environment.isCurrent() && preferences.showWorkspaceChanges())
                    console.attach(followsChanges ? WorkspaceChange::diff(*payload.changes)
                                                  : WorkspaceChange::diff(environment.objects(), payload.state.env));
                if (payload.state.attached != environment.attachedPackages())
                    packages.markAttached(payload.state.attached);
            });
    connect(&environment, &EnvironmentListing::stateReported, this, [&documents] { documents.refreshDataViews(); });
}

} // namespace vesk
