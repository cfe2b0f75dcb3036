#pragma once

#include <QSet>
#include <QString>

#include <optional>

namespace vesk {

class Workspace;

// How the objects of the listing stand to the object in focus: its direct
// inputs and the objects made from it. Worked out once per change of the
// focus or of the listing, so that rows and nodes ask in constant time.
struct ObjectRelations {
    struct Badge {
        QString text;
        QString symbol;
        QString help;
    };

    std::optional<QString> focus;
    QSet<QString> inputs;
    QSet<QString> dependents;

    static ObjectRelations of(Workspace &workspace);

    // "input" wins over "made from it"; none for the focus itself.
    std::optional<Badge> badge(const QString &name) const;
    // Without a focus everything; else the focus and its direct relations.
    bool related(const QString &name) const;
    bool isFocus(const QString &name) const { return focus && *focus == name; }
};

} // namespace vesk
