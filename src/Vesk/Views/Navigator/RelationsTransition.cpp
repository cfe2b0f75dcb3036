/*
 * Blends what is drawn for two sets of relations, the one being left and the one being entered.
 * moveTo() sets both ends and starts the animation if the focus differs; badge(), opacity() and
 * focusAmount() then mix the ends by progress(). Listeners repaint on changed().
 */
#include "Views/Navigator/RelationsTransition.h"

namespace vesk {

namespace {

constexpr qreal faded = 0.4;

qreal mix(qreal from, qreal to, qreal t) { return from + (to - from) * t; }

} // namespace

RelationsTransition::RelationsTransition(QObject *parent) : QObject(parent)
{
    m_animation.setStartValue(0.0);
    m_animation.setEndValue(1.0);
    m_animation.setDuration(durationMs);
    m_animation.setEasingCurve(QEasingCurve::OutCubic);
    connect(&m_animation, &QVariantAnimation::valueChanged, this, &RelationsTransition::changed);
    connect(&m_animation, &QVariantAnimation::finished, this, &RelationsTransition::changed);
}

qreal RelationsTransition::progress() const
{
    // An animation that has never run would report its start value of 0, hence the fixed 1 when
    // idle.
    return running() ? m_animation.currentValue().toReal() : 1.0;
}

void RelationsTransition::moveTo(ObjectRelations next)
{
    const bool newFocus = next.focus != m_to.focus;
    if (!newFocus) {
        // Same focus, new listing: the change settles at once, and a
        // running change keeps going towards the new relations.
        if (!running())
            m_from = next;
        m_to = std::move(next);
        emit changed();
        return;
    }
    // Interrupted halfway, the change starts again from the nearer end:
    // a jump of at most half a fade.
    if (progress() >= 0.5)
        m_from = std::move(m_to);
    m_to = std::move(next);
    m_animation.stop();
    m_animation.start();
    emit changed();
}

std::optional<RelationsTransition::ShownBadge> RelationsTransition::badge(const QString &name) const
{
    const std::optional<ObjectRelations::Badge> now = m_to.badge(name);
    const qreal t = progress();
    if (t >= 1)
        return now ? std::optional(ShownBadge{*now, 1, 1}) : std::nullopt;
    const std::optional<ObjectRelations::Badge> before = m_from.badge(name);
    // The same label on both sides stays still instead of fading out and in.
    if (now && before && now->text == before->text)
        return ShownBadge{*now, 1, 1};
    // Entering at 0.5, a badge has scale 0.95 and opacity 0.5.
    if (now)
        return ShownBadge{*now, mix(0.9, 1, t), t};
    if (before)
        return ShownBadge{*before, mix(1, 0.9, t), 1 - t};
    return std::nullopt;
}

qreal RelationsTransition::opacity(const QString &name) const
{
    const qreal now = m_to.related(name) ? 1 : faded;
    const qreal t = progress();
    if (t >= 1)
        return now;
    // From unrelated to related at 0.25 this gives 0.4 + 0.6 * 0.25 = 0.55.
    return mix(m_from.related(name) ? 1 : faded, now, t);
}

qreal RelationsTransition::focusAmount(const QString &name) const
{
    const qreal now = m_to.isFocus(name) ? 1 : 0;
    const qreal t = progress();
    if (t >= 1)
        return now;
    return mix(m_from.isFocus(name) ? 1 : 0, now, t);
}

} // namespace vesk
