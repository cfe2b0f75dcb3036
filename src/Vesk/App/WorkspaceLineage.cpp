/*
 * Looks up what an object was made from, and the reverse, by scanning the environment's list.
 */
#include "App/Workspace.h"

#include "Support/AssignProperty.h"

namespace vesk {

QStringList Workspace::inputs(const QString &name) const
{
    for (const REnvObject &object : m_environment) {
        // An object without a recorded origin gives an empty list, as an unknown name does.
        if (object.name == name)
            return object.from.value_or(QStringList());
    }
    return {};
}

QStringList Workspace::dependents(const QString &name) const
{
    QStringList out;
    for (const REnvObject &object : m_environment) {
        if (object.from && object.from->contains(name))
            out.append(object.name);
    }
    return out;
}

} // namespace vesk
