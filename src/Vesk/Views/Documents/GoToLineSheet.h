#pragma once

#include <QDialog>

#include <memory>

class QLineEdit;
class QPushButton;

namespace vesk {

class EditorDocument;

// The sheet in which the user types a line, or a line and a column, for
// the selected script's caret. "Go" is enabled exactly while the text reads
// as a target; Return or "Go" closes the sheet and then, on a later turn of
// the event loop, moves the caret once. Escape or "Cancel" closes it.
class GoToLineSheet : public QDialog {
    Q_OBJECT
public:
    GoToLineSheet(std::shared_ptr<EditorDocument> document, QWidget *parent = nullptr);

    QLineEdit *field() const { return m_field; }
    QPushButton *goButton() const { return m_go; }
    QPushButton *cancelButton() const { return m_cancel; }
    // "Line or line:column (1–N)", N the editor's line count.
    static QString placeholder(qint64 lineCount);

private:
    void go();

    std::shared_ptr<EditorDocument> m_document;
    QLineEdit *m_field = nullptr;
    QPushButton *m_go = nullptr;
    QPushButton *m_cancel = nullptr;
};

} // namespace vesk
