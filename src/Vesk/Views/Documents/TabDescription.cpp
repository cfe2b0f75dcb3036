/*
 * Derives what a tab shows and offers from the state of an open item at the moment of the call.
 * Nothing is stored, so a caller has to ask again once the item has changed. The functions tell a
 * data view from a script by which pointer the item holds, then read the title, language, file and
 * edited state from that document.
 */
#include "Views/Documents/TabDescription.h"

#include "PathText.h"

namespace vesk::TabDescription {

namespace {

QString symbolFor(CodeLanguage language)
{
    switch (language) {
    case CodeLanguage::r: return QStringLiteral("doc.text");
    case CodeLanguage::rMarkdown: return QStringLiteral("doc.richtext");
    case CodeLanguage::plain: return QStringLiteral("doc.plaintext");
    }
    // The switch has no default, so a compiler can warn of a language left out; this line serves a
    // value outside the enum.
    return QStringLiteral("doc.text");
}

} // namespace

Description describe(const OpenItem &item)
{
    if (const std::shared_ptr<DataDocument> &data = item.data())
        return {data->title(), QStringLiteral("tablecells"), false};
    const EditorDocument &script = *item.script();
    return {script.title(), symbolFor(script.language()), script.isEdited()};
}

QString helpText(const OpenItem &item, const QString &home)
{
    if (const std::shared_ptr<DataDocument> &data = item.data())
        return data->expr();
    const EditorDocument &script = *item.script();
    if (!script.url())
        return QStringLiteral("Not saved yet");
    QString text = PathText::displayName(PathText::abbreviatingHome(script.path(), home));
    if (script.diskState() == DiskState::deleted)
        text += QStringLiteral(" (deleted)");
    return text;
}

// The list grows with the state: a data view gets Close alone, a script without a file adds Save,
// and an edited script with a file gets all five, Revert to Saved third.
QList<MenuEntry> menuEntries(const OpenItem &item)
{
    QList<MenuEntry> entries{MenuEntry::close};
    const std::shared_ptr<EditorDocument> &script = item.script();
    if (!script)
        return entries;
    entries.append(MenuEntry::save);
    if (!script->url())
        return entries;
    if (script->isEdited())
        entries.append(MenuEntry::revertToSaved);
    entries.append({MenuEntry::showInFileManager, MenuEntry::copyPath});
    return entries;
}

QString menuTitle(MenuEntry entry)
{
    switch (entry) {
    case MenuEntry::close: return QStringLiteral("Close");
    case MenuEntry::save: return QStringLiteral("Save");
    case MenuEntry::revertToSaved: return QStringLiteral("Revert to Saved");
    case MenuEntry::showInFileManager: return QStringLiteral("Show in File Manager");
    case MenuEntry::copyPath: return QStringLiteral("Copy Path");
    }
    return {};
}

} // namespace vesk::TabDescription
