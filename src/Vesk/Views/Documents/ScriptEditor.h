#pragma once

#include <QPointer>
#include <QWidget>

#include <memory>
#include <optional>

class QShortcut;

namespace vesk {

class CodeEditorView;
class EditorDocument;
class FindBar;
class InlineAssistProgress;
class ProposalBar;
class Workspace;

// One open script on screen: the code editor configured from the editor
// settings and wired to the workspace (edits, breakpoints, commands,
// completion, signatures, hover, the debugger's line), with the inline
// assist bar floating at its top and the proposal bar for an agent's
// change of this script at its foot.
class ScriptEditor : public QWidget {
    Q_OBJECT
public:
    ScriptEditor(Workspace &workspace, std::shared_ptr<EditorDocument> document, QWidget *parent = nullptr);
    ~ScriptEditor() override;

    const std::shared_ptr<EditorDocument> &document() const { return m_document; }
    CodeEditorView *editor() const { return m_editor; }
    ProposalBar *proposalBar() const;
    QWidget *inlineAssistBar() const { return m_inlineBar; }
    // Over the script, where the inline assist bar stood, while the inline
    // assist's conversation works or after it failed, and no proposal of
    // this script waits.
    InlineAssistProgress *inlineAssistProgress() const;
    // Over the editor, shown by the find keys and menu items.
    FindBar *findBar() const { return m_findBar; }

    // The debugger's line in this script: its file by path, else by title.
    std::optional<int> debugLine() const;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    bool event(QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void edited();
    void settingChanged(const QString &key);
    void refreshDiagnostics();
    void refreshProposal();
    void refreshInlineAssist();
    void followInlineAssistThread();
    void refreshProgress();
    void placeBars();
    // Takes a bar away; the focus it held goes back to the editor, where
    // the script's keys (Escape's Discard among them) work.
    void retire(QWidget *bar);

    Workspace &m_workspace;
    std::shared_ptr<EditorDocument> m_document;
    CodeEditorView *m_editor = nullptr;
    FindBar *m_findBar = nullptr;
    QPointer<ProposalBar> m_proposalBar;
    QPointer<QWidget> m_inlineBar;
    QPointer<InlineAssistProgress> m_progress;
    QMetaObject::Connection m_threadState;
    QShortcut *m_discard = nullptr;
    QShortcut *m_accept = nullptr;
    bool m_appeared = false;
    bool m_showSyntaxErrors = true;
};

} // namespace vesk
