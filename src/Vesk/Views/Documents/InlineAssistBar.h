#pragma once

#include <QList>
#include <QWidget>

class QLabel;
class QLineEdit;
class QPushButton;
class QToolButton;

namespace vesk {

class EditorDocument;
class SymbolView;
class Workspace;

// The bar over a script that turns an instruction, typed or one of four
// quick actions, into a request to the agents: a rewrite of the selection,
// new code at the cursor or, for a quick action without a selection, of
// the whole script. It closes itself when it sends; a proposal of this
// script that waits for review keeps it open with its text. Escape in the
// field and Cancel close it and nothing else. Main thread only.
class InlineAssistBar : public QWidget {
    Q_OBJECT
public:
    InlineAssistBar(Workspace &workspace, EditorDocument &document, QWidget *parent = nullptr);

    QLineEdit *field() const { return m_field; }
    QToolButton *sendButton() const { return m_send; }
    // "Explain", "Document", "Fix", "Tidy", in that order.
    const QList<QPushButton *> &actionButtons() const { return m_actions; }
    QPushButton *cancelButton() const { return m_cancel; }
    QString scopeText() const;
    // The symbol of the leading icon.
    QString symbolName() const;

    // Runs the quick action of that title.
    void run(const QString &title);
    void submit();
    void close();

    QSize sizeHint() const override;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void changeEvent(QEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    // The selection is read, never observed: each time the bar draws its
    // texts and whenever an action runs.
    void refreshSelection();
    void refreshSend();
    void followSession();

    Workspace &m_workspace;
    EditorDocument &m_document; // Not owned: the editor that shows the bar holds it.
    SymbolView *m_icon = nullptr;
    QLineEdit *m_field = nullptr;
    QToolButton *m_send = nullptr;
    QList<QPushButton *> m_actions;
    QLabel *m_scope = nullptr;
    QPushButton *m_cancel = nullptr;
    QMetaObject::Connection m_selectionConnection;
};

} // namespace vesk
