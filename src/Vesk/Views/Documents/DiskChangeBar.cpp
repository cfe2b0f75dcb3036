/*
 * Words a two-button notice bar for one document and passes each click to the document store.
 * Nothing here takes the bar away after a click; DocumentArea does that when the document's disk
 * state changes.
 */
#include "Views/Documents/DiskChangeBar.h"

#include "Panes/DocumentStore.h"
#include "Support/SystemColors.h"

#include <QPushButton>

namespace vesk {

DiskChangeBar::DiskChangeBar(DocumentStore &documents, std::shared_ptr<EditorDocument> document, QWidget *parent)
    : NoticeBar(QStringLiteral("exclamationmark.triangle.fill"), &SystemColors::orange, QString(),
                {QStringLiteral("Keep Mine"), QStringLiteral("Reload")}, parent),
      m_documents(documents), m_document(std::move(document))
{
    keepMineButton()->setToolTip(QStringLiteral("Keep your version; saving replaces the file on disk"));
    reloadButton()->setToolTip(QStringLiteral("Discard your changes and show the file on disk"));
    showMessage();
    connect(this, &NoticeBar::clicked, this, [this](int index) {
        // The index follows the order of the labels above, 0 for Keep Mine and 1 for Reload, as do
        // the accessors in the header; reorder them together.
        if (index == 0)
            m_documents.keepMine(*m_document);
        else
            m_documents.reload(*m_document);
    });
    // The message holds the name as plain text, so a new URL needs it built again.
    connect(m_document.get(), &EditorDocument::urlChanged, this, &DiskChangeBar::showMessage);
}

void DiskChangeBar::showMessage()
{
    const QString name = DocumentStore::quotedShown(m_document->title());
    const std::optional<QString> window = m_documents.otherWindowSave(*m_document);
    setMessage(window ? name + QStringLiteral(" was saved in ") + *window + QLatin1Char('.')
                      : name + QStringLiteral(" changed on disk."));
}

} // namespace vesk
