#pragma once

#include "Documents/DecodedText.h"
#include "Documents/FileStamp.h"
#include "Documents/LineEnding.h"
#include "Documents/TextFileEncoding.h"
#include "Editor/CodeLanguage.h"
#include "Editor/EditorDiagnostics.h"
#include "Panes/DiskState.h"
#include "RSyntax/ParseCheck.h"

#include <QDateTime>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <QUrl>
#include <QUuid>

#include <memory>
#include <optional>

namespace vesk {

class CodeEditorController;

// One script tab: a text file or an untitled script. The text holds LF
// breaks only; the file's encoding and line ending are applied when it is
// written. Observed fields emit their signal only when the value changes;
// the stamp, the autosave fields and the edit counters are plain. Main
// thread only.
class EditorDocument : public QObject {
    Q_OBJECT
public:
    // Without `savedText` the saved text is `text` for a file and empty for
    // an untitled script, so a file starts clean and an untitled script
    // made with text starts unsaved.
    EditorDocument(std::optional<QUrl> url, QString text, std::optional<QString> savedText, int untitledIndex,
                   QObject *parent = nullptr);
    ~EditorDocument() override;

    const QUuid &id() const { return m_id; }
    // The handle to the script's editor, for the document's whole life.
    CodeEditorController &controller() const { return *m_controller; }

    // A file URL; none for an untitled script.
    const std::optional<QUrl> &url() const { return m_url; }
    void setUrl(const std::optional<QUrl> &url);
    // The file's local path; empty without a file.
    QString path() const;
    // Read from the script's editor when it was edited there since the
    // last read.
    const QString &text() const;
    qint64 textLength() const;
    void setText(const QString &text);
    const QString &savedText() const { return m_savedText; }
    void setSavedText(const QString &text);
    // 1-based lines.
    const QSet<int> &breakpoints() const { return m_breakpoints; }
    void setBreakpoints(const QSet<int> &lines);
    // 0 for a file; 1, 2, 3 … for untitled scripts.
    int untitledIndex() const { return m_untitledIndex; }
    void setUntitledIndex(int index);
    const std::optional<QString> &suggestedName() const { return m_suggestedName; }
    void setSuggestedName(const std::optional<QString> &name);
    TextFileEncoding encoding() const { return m_encoding; }
    void setEncoding(TextFileEncoding encoding);
    LineEnding lineEnding() const { return m_lineEnding; }
    void setLineEnding(LineEnding ending);
    // The text as read, with the file's own breaks, while the file mixes
    // endings (the jump bar then says "Mixed"); a save of the unedited
    // text writes it back as it was. Change signal: lineEndingChanged.
    const std::optional<QString> &mixedText() const { return m_mixedText; }
    void setMixedText(const std::optional<QString> &text);
    DiskState diskState() const { return m_diskState; }
    void setDiskState(DiskState state);
    const EditorDiagnostics &diagnostics() const { return m_diagnostics; }

    // The file's stamp when the script last read or wrote it: the baseline
    // for changes on disk.
    const std::optional<FileStamp> &diskStamp() const { return m_diskStamp; }
    void setDiskStamp(const std::optional<FileStamp> &stamp) { m_diskStamp = stamp; }
    const std::optional<QString> &autosaveName() const { return m_autosaveName; }
    void setAutosaveName(const std::optional<QString> &name) { m_autosaveName = name; }
    // Text changes stored from the editor.
    qint64 edits() const { return m_edits; }
    // `edits` when the autosave copy was last written; -1: write it next time.
    qint64 autosavedEdits() const { return m_autosavedEdits; }
    void setAutosavedEdits(qint64 edits) { m_autosavedEdits = edits; }
    const std::optional<QString> &diagnosedText() const { return m_diagnosedText; }

    // The file name; else the suggested name; else "Untitled", numbered
    // from the second untitled script on.
    QString title() const;
    // By the extension of the file or the suggested name; R without either.
    CodeLanguage language() const;
    // The text differs from the saved text; the lengths tell while typing,
    // without reading a long script from its editor.
    bool isEdited() const;
    // Unsaved text, or a file that vanished from disk; not a file the user
    // moved to the Trash from here without editing it (the Trash holds it).
    bool needsSave() const;
    // The file went to the Trash from within the application; it stops
    // counting once the file is back or the script follows another file.
    bool trashed() const { return m_trashed; }
    void setTrashed(bool trashed) { m_trashed = trashed; }
    // When the autosave copy that gave the script its unsaved text was
    // written, while the user has not yet settled the restored text; none
    // once it is saved, dropped, reloaded or dismissed.
    const std::optional<QDateTime> &restoredFrom() const { return m_restoredFrom; }
    void setRestoredFrom(const std::optional<QDateTime> &when);

    // The issues of one syntax check of `text`; the first issue of a line
    // gives its message.
    void setDiagnostics(const QList<ParseCheck::Diagnostic> &issues, const QString &text);
    void clearDiagnostics();

    // What the script's editor stores after an edit; a changed text counts
    // as one edit and is announced by edited().
    void storeEditedText(const QString &text);
    // The script's editor (its controller's) changed the text: one edit,
    // announced as storeEditedText() does, its text read when next asked
    // for. A keystroke in a long script copies nothing.
    void editorTextChanged();
    // The last change of the text came from the script's editor, which
    // holds it already.
    bool changedInEditor() const { return m_changedInEditor; }
    // Takes what was just read from the file as text, saved text, encoding,
    // line ending and baseline; the script is in step with its file again,
    // and its editor shows the new text.
    void load(const DecodedText &decoded, const std::optional<FileStamp> &stamp);
    // Deletes the autosave copy, if any; the next autosave writes a new one.
    void dropAutosave();

signals:
    void urlChanged();
    void textChanged();
    void savedTextChanged();
    void breakpointsChanged();
    void untitledIndexChanged();
    void suggestedNameChanged();
    void encodingChanged();
    void lineEndingChanged();
    void diskStateChanged();
    void restoredFromChanged();
    void diagnosticsChanged();
    // The user changed the text (after textChanged): what hangs off an
    // edit, such as the autosave and the syntax check, follows from here.
    void edited();

private:
    void setDiagnosticsValue(const EditorDiagnostics &diagnostics);
    void settleRestored();

    const QUuid m_id;
    const std::unique_ptr<CodeEditorController> m_controller;
    std::optional<QUrl> m_url;
    mutable QString m_text;
    // The editor holds edits that m_text does not.
    mutable bool m_textPending = false;
    bool m_changedInEditor = false;
    QString m_savedText;
    QSet<int> m_breakpoints;
    int m_untitledIndex = 0;
    std::optional<QString> m_suggestedName;
    TextFileEncoding m_encoding = TextFileEncoding::utf8;
    LineEnding m_lineEnding = LineEnding::lf;
    std::optional<QString> m_mixedText;
    DiskState m_diskState = DiskState::current;
    bool m_trashed = false;
    std::optional<QDateTime> m_restoredFrom;
    std::optional<FileStamp> m_diskStamp;
    std::optional<QString> m_autosaveName;
    qint64 m_edits = 0;
    qint64 m_autosavedEdits = -1;
    EditorDiagnostics m_diagnostics;
    std::optional<QString> m_diagnosedText;
};

} // namespace vesk
