/*
 * Takes a snapshot of the focused object's neighbours and answers questions about single names
 * from it. of() reads the focus and the environment once; the other methods use just the stored
 * sets, so a later change needs a new snapshot.
 */
#include "Views/Navigator/ObjectRelations.h"

#include "App/Workspace.h"

namespace vesk {

ObjectRelations ObjectRelations::of(Workspace &workspace)
{
    ObjectRelations out;
    out.focus = workspace.viewState().focusedObject();
    // Without a focus both sets stay empty, and related() then accepts every name.
    if (!out.focus)
        return out;
    for (const QString &name : workspace.environment().inputs(*out.focus))
        out.inputs.insert(name);
    for (const QString &name : workspace.environment().dependents(*out.focus))
        out.dependents.insert(name);
    return out;
}

std::optional<ObjectRelations::Badge> ObjectRelations::badge(const QString &name) const
{
    if (!focus || *focus == name)
        return std::nullopt;
    // With fit in focus and df among its inputs, df gets "df is used to make fit".
    if (inputs.contains(name))
        return Badge{QStringLiteral("input"), QStringLiteral("arrow.down.right"),
                     name + QStringLiteral(" is used to make ") + *focus};
    if (dependents.contains(name))
        return Badge{QStringLiteral("made from it"), QStringLiteral("arrow.turn.down.right"),
                     name + QStringLiteral(" was made from ") + *focus};
    return std::nullopt;
}

bool ObjectRelations::related(const QString &name) const
{
    return !focus || *focus == name || inputs.contains(name) || dependents.contains(name);
}

} // namespace vesk
