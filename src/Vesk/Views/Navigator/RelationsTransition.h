#pragma once

#include "Views/Navigator/ObjectRelations.h"

#include <QObject>
#include <QVariantAnimation>

#include <optional>

namespace vesk {

// Eases the object list and the map from one focus to the next: badges
// grow from 0.9 and fade in (or shrink and fade out), nodes fade between
// full and faded, over a short ease-out. A new focus during the change
// starts from where the previous one stands.
class RelationsTransition : public QObject {
    Q_OBJECT
public:
    static constexpr int durationMs = 120;

    struct ShownBadge {
        ObjectRelations::Badge badge;
        qreal scale = 1;
        qreal opacity = 1;
    };

    explicit RelationsTransition(QObject *parent = nullptr);

    // Moves to `next`; animated only when the focus changed, so a new
    // listing under the same focus redraws at once.
    void moveTo(ObjectRelations next);
    const ObjectRelations &relations() const { return m_to; }
    bool running() const { return m_animation.state() == QAbstractAnimation::Running; }
    // 0 at the start of a change, 1 once it has settled.
    qreal progress() const;

    // The badge a row shows now, entering or leaving included.
    std::optional<ShownBadge> badge(const QString &name) const;
    // A node's opacity: 1 when related to the focus, 0.4 otherwise.
    qreal opacity(const QString &name) const;
    // How far a node or edge is drawn as focused, 0 to 1.
    qreal focusAmount(const QString &name) const;

signals:
    // A frame of the change, or a change without animation.
    void changed();

private:
    ObjectRelations m_from;
    ObjectRelations m_to;
    QVariantAnimation m_animation;
};

} // namespace vesk
