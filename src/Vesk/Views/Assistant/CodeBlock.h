#pragma once

#include <QString>
#include <QWidget>

#include <memory>

class QToolButton;

namespace vesk {

class CodeEditorController;
class CodeEditorView;
class Workspace;

// A piece of code in the assistant pane: a code block of an agent's reply
// or the code of a tool call, read-only and selectable, highlighted as R
// with a script's hover cards, over a row of actions. Run sends it to the
// console and Insert into the current script (both only for R); Copy puts
// it on the clipboard and reads "Copied" for a moment. In a row too narrow
// for their titles the buttons show their icons alone.
class CodeBlock : public QWidget {
    Q_OBJECT
public:
    // How long "Copied" stays after a click; a later click does not
    // lengthen an earlier one's.
    static constexpr int copiedMilliseconds = 1500;

    CodeBlock(Workspace &workspace, const QString &code, bool showRun, QWidget *parent = nullptr);
    ~CodeBlock() override;

    const QString &code() const { return m_code; }
    void setCode(const QString &code);
    bool showsRun() const { return m_showRun; }
    void setShowRun(bool showRun);
    bool copied() const { return m_copied; }

    CodeEditorView *editor() const { return m_editor; }
    QToolButton *runButton() const { return m_run; }
    QToolButton *insertButton() const { return m_insert; }
    QToolButton *copyButton() const { return m_copy; }

    void run();
    void insert();
    void copy();

protected:
    void paintEvent(QPaintEvent *event) override;
    void changeEvent(QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void refreshButtons();
    // The buttons show their titles where the row has room for them, only
    // their icons where it has not.
    void fitActions();

    Workspace &m_workspace;
    QString m_code;
    bool m_showRun;
    bool m_copied = false;
    std::unique_ptr<CodeEditorController> m_controller;
    CodeEditorView *m_editor = nullptr;
    QToolButton *m_run = nullptr;
    QToolButton *m_insert = nullptr;
    QToolButton *m_copy = nullptr;
};

} // namespace vesk
