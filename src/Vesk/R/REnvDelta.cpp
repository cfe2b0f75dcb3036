/*
 * Reads the changes to an environment's listing from JSON and applies them, reporting what each
 * object was before and after. fromJson makes sure that `at` and `changed` have the same length,
 * which lets applyTo index both together. applyTo removes by name first, since the positions in
 * `at` count in the new listing, and then replaces in place or merges. Its result has the order
 * that REnvChange::apply expects: changed and new objects, then removals.
 */
#include "R/REnvDelta.h"

#include "R/RecordFields.h"

#include <QSet>

namespace vesk {

namespace {

Error doesNotFit()
{
    return Error{QStringLiteral("The environment changes do not fit the listing they were made for.")};
}

} // namespace

Result<REnvDelta> REnvDelta::fromJson(const JSONValue &state)
{
    if (!state.object())
        return Error{QStringLiteral("The session state is not a JSON object.")};
    REnvDelta delta;
    // Both numbers are required: an absent one is an error here, although the reader treats it as
    // optional.
    for (auto [key, target] : {std::pair{"base", &delta.base}, std::pair{"count", &delta.count}}) {
        auto value = RecordFields::optionalInteger(state, "session state", key);
        if (!value)
            return value.error();
        if (!*value)
            return RecordFields::missing("session state", key);
        *target = **value;
    }
    const JSONValue *changed = state.find(u"changed");
    if (!changed)
        return RecordFields::missing("session state", "changed");
    auto objects = REnvObject::listFromJson(*changed);
    if (!objects)
        return objects.error();
    delta.changed = std::move(*objects);
    const JSONValue::Array *at = state["at"].array();
    if (!at)
        return RecordFields::wrongKind("session state", "at");
    delta.at.reserve(at->size());
    for (const JSONValue &position : *at) {
        const std::optional<double> number = position.number();
        const std::optional<qint64> whole = number ? RecordFields::wholeNumber(*number) : std::nullopt;
        if (!whole)
            return RecordFields::wrongKind("session state", "at");
        delta.at.append(*whole);
    }
    if (delta.at.size() != delta.changed.size())
        return Error{QStringLiteral("The session state has a position for each changed object.")};
    auto removed = RecordFields::requiredTextList(state, "session state", "removed");
    if (!removed)
        return removed.error();
    delta.removed = std::move(*removed);
    return delta;
}

// `base` is not looked at, so the caller must supply the listing of that revision. After an error
// the listing may have lost objects already and must not be used further.
Result<QList<REnvChange>> REnvDelta::applyTo(QList<REnvObject> &listing) const
{
    QList<REnvChange> removals;
    if (!removed.isEmpty()) {
        const QSet<QString> names(removed.cbegin(), removed.cend());
        qsizetype kept = 0;
        for (qsizetype i = 0; i < listing.size(); ++i) {
            // `i` still counts in the old listing while the kept objects move down, so each
            // removal records its old position.
            if (names.contains(listing[i].name))
                removals.append(REnvChange{std::move(listing[i]), std::nullopt, i});
            else if (kept++ != i)
                listing[kept - 1] = std::move(listing[i]);
        }
        listing.resize(kept);
        // Compared with the set, so a name sent twice counts once; a name that the listing lacks
        // makes the sizes differ.
        if (removals.size() != names.size())
            return doesNotFit();
    }

    QList<REnvChange> changes;
    changes.reserve(changed.size() + removals.size());
    // Replacements keep every other object where it is; anything put in
    // makes a new list, built in one pass.
    const qsizetype inserted = count - listing.size();
    // Five objects less one removed, with a count of 6, means two insertions, and any further
    // changed objects are replacements. The check also bounds `count` before it sizes the merged
    // list.
    if (inserted < 0 || inserted > changed.size())
        return doesNotFit();
    if (inserted == 0) {
        qint64 previous = -1;
        for (qsizetype i = 0; i < changed.size(); ++i) {
            const qint64 position = at[i];
            // Starting from -1, strictly ascending positions rule out negative and repeated ones.
            if (position <= previous || position >= listing.size() || listing[position].name != changed[i].name)
                return doesNotFit();
            previous = position;
            changes.append(REnvChange{std::exchange(listing[position], changed[i]), changed[i], qsizetype(position)});
        }
    } else {
        QList<REnvObject> merged;
        merged.reserve(count);
        qsizetype next = 0;
        qsizetype old = 0;
        for (qint64 position = 0; position < count; ++position) {
            if (next < changed.size() && at[next] == position) {
                const REnvObject &object = changed[next++];
                std::optional<REnvObject> before;
                // Only the next old object can be the one replaced. With old a, c and changes b at
                // 1 and c at 2, b meets c and is new, then c meets c and takes it as `before`.
                if (old < listing.size() && listing[old].name == object.name)
                    before = std::move(listing[old++]);
                merged.append(object);
                changes.append(REnvChange{std::move(before), object, qsizetype(position)});
            } else if (old < listing.size()) {
                merged.append(std::move(listing[old++]));
            } else {
                return doesNotFit();
            }
        }
        // Positions out of order or not below `count` are never reached and leave `next` short.
        if (next != changed.size() || old != listing.size())
            return doesNotFit();
        listing = std::move(merged);
    }
    changes += std::move(removals);
    return changes;
}

} // namespace vesk
