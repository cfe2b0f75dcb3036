/*
 * Watches every open script for changes that can affect whether it needs saving, and sets the
 * window's modified flag from a fresh look at all of them.
 */
#include "Views/Window/EditedStateTracker.h"

#include "Panes/DocumentStore.h"

#include <QWidget>

namespace vesk {

// The window becomes the QObject parent, so the tracker is destroyed along with it.
EditedStateTracker::EditedStateTracker(DocumentStore &documents, QWidget &window)
    : QObject(&window), m_documents(documents), m_window(window)
{
    connect(&m_documents, &DocumentStore::itemsChanged, this, &EditedStateTracker::watchScripts);
    watchScripts();
}

bool EditedStateTracker::unsaved() const
{
    for (const std::shared_ptr<EditorDocument> &script : m_documents.scripts()) {
        if (script->needsSave())
            return true;
    }
    return false;
}

void EditedStateTracker::watchScripts()
{
    // The old connections go first; otherwise a script that stays open would be connected again at
    // each change of the list.
    for (const QMetaObject::Connection &watch : std::as_const(m_watches))
        disconnect(watch);
    m_watches.clear();
    for (const std::shared_ptr<EditorDocument> &script : m_documents.scripts()) {
        for (auto signal : {&EditorDocument::textChanged, &EditorDocument::savedTextChanged,
                            &EditorDocument::diskStateChanged, &EditorDocument::urlChanged})
            m_watches.append(connect(script.get(), signal, this, &EditedStateTracker::update));
    }
    // The change of list can itself alter the answer, as when the only unsaved script closes.
    update();
}

void EditedStateTracker::update()
{
    m_window.setWindowModified(unsaved());
}

} // namespace vesk
