/*
 * Turns a session into JSON bytes and back, and prints it in readable form. encoded() writes each
 * tab through tabToJson; decode() reads each through tabFromJson, which relies on the SessionJson
 * readers to refuse wrong types. Both directions use the same key strings, so a key changed in one
 * must change in the other. Decoding is all or nothing: one bad member in one tab refuses the
 * whole session.
 */
#include "Documents/SessionState.h"

#include "Documents/SessionJson.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <cmath>
#include <ostream>

namespace vesk {

namespace {

std::optional<SessionState::Tab> tabFromJson(const QJsonValue &value)
{
    if (!value.isObject())
        return std::nullopt;
    const QJsonObject object = value.toObject();
    SessionState::Tab tab;
    std::optional<int> untitledIndex;
    // The reader also returns true for a missing key or null, so the second test is what makes
    // this key required.
    if (!SessionJson::readOptionalInt(object, QStringLiteral("untitledIndex"), untitledIndex) || !untitledIndex)
        return std::nullopt;
    tab.untitledIndex = *untitledIndex;
    if (!SessionJson::readOptionalString(object, QStringLiteral("path"), tab.path)
        || !SessionJson::readOptionalString(object, QStringLiteral("movedFrom"), tab.movedFrom)
        || !SessionJson::readOptionalString(object, QStringLiteral("autosave"), tab.autosave)
        || !SessionJson::readOptionalString(object, QStringLiteral("suggestedName"), tab.suggestedName)
        || !SessionJson::readOptionalIntList(object, QStringLiteral("breakpoints"), tab.breakpoints))
        return std::nullopt;
    // A missing key gives an undefined value, which is accepted like null. Anything else must be
    // an object that FileStamp can read, or the tab is refused.
    const QJsonValue stamp = object.value(QStringLiteral("stamp"));
    if (!stamp.isUndefined() && !stamp.isNull()) {
        if (!stamp.isObject())
            return std::nullopt;
        tab.stamp = FileStamp::fromJson(stamp.toObject());
        if (!tab.stamp)
            return std::nullopt;
    }
    return tab;
}

QJsonObject tabToJson(const SessionState::Tab &tab)
{
    QJsonObject object;
    // The one key that is always written, because tabFromJson refuses a tab without it. Unset
    // members below get no key at all, which reads back as unset.
    object.insert(QStringLiteral("untitledIndex"), tab.untitledIndex);
    if (tab.path)
        object.insert(QStringLiteral("path"), *tab.path);
    if (tab.movedFrom)
        object.insert(QStringLiteral("movedFrom"), *tab.movedFrom);
    if (tab.autosave)
        object.insert(QStringLiteral("autosave"), *tab.autosave);
    if (tab.suggestedName)
        object.insert(QStringLiteral("suggestedName"), *tab.suggestedName);
    // An empty list is written as [] and reads back as an empty list, so it stays distinct from no
    // list.
    if (tab.breakpoints) {
        QJsonArray lines;
        for (int line : *tab.breakpoints)
            lines.append(line);
        object.insert(QStringLiteral("breakpoints"), lines);
    }
    if (tab.stamp)
        object.insert(QStringLiteral("stamp"), tab.stamp->toJson());
    return object;
}

// Starts with its own comma, so it must follow a member that is already printed. An unset value
// prints nothing.
void printOptional(std::ostream *os, const char *name, const std::optional<QString> &value)
{
    if (value)
        *os << ", " << name << ": \"" << value->toStdString() << "\"";
}

} // namespace

std::optional<QByteArray> SessionState::encoded() const
{
    QJsonArray tabArray;
    for (const Tab &tab : tabs) {
        // JSON has no NaN or infinity. One such date gives up the whole encoding, so no session is
        // written with a stamp that has silently changed.
        if (tab.stamp && tab.stamp->modified && !std::isfinite(*tab.stamp->modified))
            return std::nullopt;
        tabArray.append(tabToJson(tab));
    }
    QJsonObject object;
    object.insert(QStringLiteral("tabs"), tabArray);
    if (selectedIndex)
        object.insert(QStringLiteral("selectedIndex"), *selectedIndex);
    // QJsonObject keeps its keys sorted, so the order of the inserts above does not show in the
    // output.
    return QJsonDocument(object).toJson(QJsonDocument::Indented);
}

std::optional<SessionState> SessionState::decode(const QByteArray &data)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(data, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    const QJsonObject object = document.object();
    const QJsonValue tabs = object.value(QStringLiteral("tabs"));
    // The tab list is required, but it may be empty: {"tabs": []} decodes to a session without
    // tabs.
    if (!tabs.isArray())
        return std::nullopt;
    SessionState state;
    for (const QJsonValue &value : tabs.toArray()) {
        std::optional<Tab> tab = tabFromJson(value);
        // Skipping a bad tab instead would shift the tabs after it, and selectedIndex would then
        // point at another one.
        if (!tab)
            return std::nullopt;
        state.tabs.append(std::move(*tab));
    }
    // Only the type is checked. An index of 5 with two tabs passes, so it needs a range check
    // before it is used on `tabs`.
    if (!SessionJson::readOptionalInt(object, QStringLiteral("selectedIndex"), state.selectedIndex))
        return std::nullopt;
    return state;
}

QSet<QString> SessionState::autosaveNames() const
{
    // Tabs without an autosave file add nothing, and a name that two tabs share appears once.
    QSet<QString> names;
    for (const Tab &tab : tabs) {
        if (tab.autosave)
            names.insert(*tab.autosave);
    }
    return names;
}

void PrintTo(const SessionState::Tab &tab, std::ostream *os)
{
    *os << "Tab{untitledIndex: " << tab.untitledIndex;
    printOptional(os, "path", tab.path);
    printOptional(os, "movedFrom", tab.movedFrom);
    printOptional(os, "autosave", tab.autosave);
    printOptional(os, "suggestedName", tab.suggestedName);
    if (tab.breakpoints) {
        *os << ", breakpoints: [";
        for (qsizetype i = 0; i < tab.breakpoints->size(); ++i)
            *os << (i ? ", " : "") << tab.breakpoints->at(i);
        *os << "]";
    }
    if (tab.stamp) {
        *os << ", stamp: ";
        PrintTo(*tab.stamp, os);
    }
    *os << "}";
}

void PrintTo(const SessionState &state, std::ostream *os)
{
    *os << "SessionState{selectedIndex: ";
    // A missing selection is spelled out here, unlike the unset members of a tab, which are left
    // out.
    if (state.selectedIndex)
        *os << *state.selectedIndex;
    else
        *os << "none";
    *os << ", tabs: [";
    for (qsizetype i = 0; i < state.tabs.size(); ++i) {
        *os << (i ? ", " : "");
        PrintTo(state.tabs[i], os);
    }
    *os << "]}";
}

} // namespace vesk
