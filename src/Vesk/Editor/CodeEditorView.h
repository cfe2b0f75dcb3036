#pragma once

#include "Editor/CodeEditorController.h"
#include "Editor/CodeLanguage.h"
#include "Editor/EditorConfiguration.h"
#include "Editor/EditorDiagnostics.h"
#include "Editor/EditorHooks.h"
#include "Editor/EditorMode.h"

#include <QPointer>
#include <QSet>
#include <QString>
#include <QWidget>

#include <memory>
#include <optional>

namespace vesk {

class EditorSession;

// The widget that places a code editor in a window. It describes the
// editor (the text, language, mode, configuration, controller,
// breakpoints, debugger line, diagnostics, placeholder and the host's
// hooks); every change of a value goes to its session at once.
//
// The text binding: `setText` hands the host's text to the editor, which
// loads it only when it differs from the text the editor holds;
// `textEdited` tells of every edit, and `text()` reads the edited text when
// the host asks for it, so a keystroke costs the host no copy of a long
// script (handing the same text back changes nothing).
//
// The session is made with the view and lives while the view is in a
// window: it goes when the view is destroyed or taken out of its window
// (not when it is merely hidden, as in a background tab or a minimised
// window) and is made anew when the view is placed again.
//
// Console and display editors fit their height to their text
// (heightForWidth); a document editor takes the size it is given.
class CodeEditorView : public QWidget {
    Q_OBJECT

public:
    CodeEditorView(CodeEditorController *controller, const EditorConfiguration &configuration,
                   EditorMode mode = EditorMode::document, CodeLanguage language = CodeLanguage::r,
                   QWidget *parent = nullptr);
    ~CodeEditorView() override;

    // The host's text, or the editor's once it has been edited since.
    const QString &text() const;
    qint64 textLength() const;
    void setText(const QString &text);
    // Takes the session's edited text now: its session is about to let its
    // text go.
    void settleText();
    CodeLanguage language() const { return m_language; }
    void setLanguage(CodeLanguage language);
    EditorMode mode() const { return m_mode; }
    void setMode(EditorMode mode);
    const EditorConfiguration &configuration() const { return m_configuration; }
    void setConfiguration(const EditorConfiguration &configuration);
    CodeEditorController *controller() const { return m_controller; }
    void setController(CodeEditorController *controller);
    // 1-based lines.
    const QSet<int> &breakpoints() const { return m_breakpoints; }
    void setBreakpoints(const QSet<int> &breakpoints);
    std::optional<int> debugLine() const { return m_debugLine; }
    void setDebugLine(std::optional<int> line);
    const EditorDiagnostics &diagnostics() const { return m_diagnostics; }
    void setDiagnostics(const EditorDiagnostics &diagnostics);
    const std::optional<QString> &placeholder() const { return m_placeholder; }
    void setPlaceholder(const std::optional<QString> &placeholder);
    const EditorHooks &hooks() const { return m_hooks; }
    void setHooks(const EditorHooks &hooks);
    void setOnToggleBreakpoint(EditorHooks::ToggleBreakpoint hook);
    void setOnCommand(EditorHooks::Command hook);
    void setOnHistory(EditorHooks::History hook);
    void setCompletionProvider(EditorHooks::CompletionProvider provider);
    void setSignatureProvider(EditorHooks::SignatureProvider provider);
    void setHoverProvider(EditorHooks::HoverProvider provider);
    void setOnJumpToDefinition(EditorHooks::JumpToDefinition hook);
    void setReturnSubmitsAtOnce(std::function<bool()> predicate);

    // Nothing while the view is out of a window.
    EditorSession *session() const { return m_session.get(); }

    // The size for a proposed width: nothing for a document editor; a width
    // of 0 reports 0 with the height at the current width (320 without
    // one); a negative or unbounded width is the current width.
    std::optional<QSizeF> sizeThatFits(std::optional<qreal> proposedWidth) const;
    // The height the session last measured, for console and display modes.
    std::optional<qreal> fittedHeight() const { return m_fittedHeight; }
    void setFittedHeight(std::optional<qreal> height);

    bool hasHeightForWidth() const override;
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

signals:
    // The editor's text changed by an edit: the binding's write; text()
    // reads it.
    void textEdited();

protected:
    bool event(QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    // The session's edits come back through here.
    void writeText();
    void updateSession();
    void makeSession();
    void dropSession();

    mutable QString m_text;
    // The session holds edits that m_text does not.
    mutable bool m_textPending = false;
    CodeLanguage m_language;
    EditorMode m_mode;
    EditorConfiguration m_configuration;
    QPointer<CodeEditorController> m_controller;
    QSet<int> m_breakpoints;
    std::optional<int> m_debugLine;
    EditorDiagnostics m_diagnostics;
    std::optional<QString> m_placeholder;
    EditorHooks m_hooks;
    std::optional<qreal> m_fittedHeight;
    std::unique_ptr<EditorSession> m_session;
    qreal m_lastWidth = -1;
    bool m_hadParent;
};

} // namespace vesk
