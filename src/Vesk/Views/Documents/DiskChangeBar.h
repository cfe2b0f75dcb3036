#pragma once

#include "Views/Documents/NoticeBar.h"

#include <memory>

class QPushButton;

namespace vesk {

class DocumentStore;
class EditorDocument;

// The strip under the jump bar while the selected script's file changed on
// disk under unsaved edits: the user keeps their version or takes the
// file's.
class DiskChangeBar : public NoticeBar {
    Q_OBJECT
public:
    DiskChangeBar(DocumentStore &documents, std::shared_ptr<EditorDocument> document, QWidget *parent = nullptr);

    QPushButton *keepMineButton() const { return button(0); }
    QPushButton *reloadButton() const { return button(1); }

private:
    // Names Vesk's other window when the change was a save there.
    void showMessage();

    DocumentStore &m_documents;
    std::shared_ptr<EditorDocument> m_document;
};

} // namespace vesk
