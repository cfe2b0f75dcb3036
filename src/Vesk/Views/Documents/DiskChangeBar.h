#pragma once

#include <QWidget>

#include <memory>

class QPushButton;

namespace vesk {

class DocumentStore;
class EditorDocument;
class ElidedLabel;

// The strip under the jump bar while the selected script's file changed on
// disk under unsaved edits: the user keeps their version or takes the
// file's.
class DiskChangeBar : public QWidget {
    Q_OBJECT
public:
    // The height of one line of text.
    static constexpr int barHeight = 30;

    DiskChangeBar(DocumentStore &documents, std::shared_ptr<EditorDocument> document, QWidget *parent = nullptr);

    QString message() const;
    QPushButton *keepMineButton() const { return m_keepMine; }
    QPushButton *reloadButton() const { return m_reload; }

protected:
    void resizeEvent(QResizeEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    // Names Vesk's other window when the change was a save there.
    void showMessage();

    DocumentStore &m_documents;
    std::shared_ptr<EditorDocument> m_document;
    ElidedLabel *m_message = nullptr;
    QPushButton *m_keepMine = nullptr;
    QPushButton *m_reload = nullptr;
};

} // namespace vesk
