/*
 * Gives each scope of the search a stable raw name and a shown title, and turns a raw name back
 * into its scope or into none when it is unknown.
 */
#include "Panes/FindScope.h"

namespace vesk::FindScopes {

QList<FindScope> all()
{
    return {FindScope::project, FindScope::openDocuments, FindScope::currentFile};
}

QString rawValue(FindScope scope)
{
    switch (scope) {
    case FindScope::project: return QStringLiteral("project");
    case FindScope::openDocuments: return QStringLiteral("openDocuments");
    case FindScope::currentFile: return QStringLiteral("currentFile");
    }
    return {};
}

QString title(FindScope scope)
{
    switch (scope) {
    case FindScope::project: return QStringLiteral("Project");
    case FindScope::openDocuments: return QStringLiteral("Open Documents");
    case FindScope::currentFile: return QStringLiteral("Current File");
    }
    return {};
}

std::optional<FindScope> fromRawValue(const QString &raw)
{
    // Searches the list of all(), so a scope missing there could not be read back from its name.
    for (FindScope scope : all()) {
        if (rawValue(scope) == raw)
            return scope;
    }
    return std::nullopt;
}

} // namespace vesk::FindScopes
