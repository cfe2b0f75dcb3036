/*
 * Keeps the state of one script and signals its changes. An edit in the script's editor only
 * raises a pending flag and the edit count; the text itself is fetched from the controller when
 * text() is next called, and length checks run first so that typing often avoids the fetch. Text
 * set from outside first takes in pending edits, then replaces them. Both paths end in
 * settleRestored(), which drops the restored mark once text and saved text agree.
 */
#include "Panes/EditorDocument.h"

#include "Support/AssignProperty.h"

#include "Documents/AutosaveStore.h"
#include "PathText.h"
#include "Editor/CodeEditorController.h"
#include "Editor/EditorSession.h"

namespace vesk {

namespace {

// The extension the way file names are read on the desktop: what follows
// the last dot of the last component, none for a name that only starts
// with a dot (".Rprofile").
QString pathExtension(const QString &path)
{
    const QString name = PathText::lastComponent(path);
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    // Zero is excluded along with -1. "a.tar.gz" gives "gz", and "notes." gives an empty string,
    // which language() treats like a missing extension.
    return dot > 0 ? name.mid(dot + 1) : QString();
}

} // namespace

EditorDocument::EditorDocument(std::optional<QUrl> url, QString text, std::optional<QString> savedText,
                               int untitledIndex, QObject *parent)
    : QObject(parent), m_id(QUuid::createUuid()), m_controller(std::make_unique<CodeEditorController>()),
      m_url(std::move(url)), m_text(std::move(text)),
      m_untitledIndex(untitledIndex)
{
    // An explicit saved text wins even for a file, so a script can be created already differing
    // from its file.
    if (savedText)
        m_savedText = *savedText;
    else if (m_url)
        m_savedText = m_text;
    // The history belongs to the script, not to the editor a tab shows.
    m_controller->keepBuffer();
}

// Defined here because the header only forward-declares CodeEditorController, and destroying the
// unique_ptr needs the complete type.
EditorDocument::~EditorDocument() = default;

const QString &EditorDocument::text() const
{
    if (m_textPending) {
        // Cleared before the read, so a nested call to text() would return the stored copy instead
        // of fetching again.
        m_textPending = false;
        m_text = m_controller->currentText();
    }
    return m_text;
}

qint64 EditorDocument::textLength() const
{
    return m_textPending ? m_controller->currentTextLength() : m_text.size();
}

void EditorDocument::setText(const QString &text)
{
    // With "a" stored and "ab" in the editor, setText("a") must still count as a change, so the
    // "ab" is fetched first. A flag left set would also let a later text() overwrite the new
    // value.
    if (m_textPending) {
        // Set from outside over edits not read yet: the editor's text was
        // the value until now.
        this->text();
    }
    // Cleared before the signal, so slots on textChanged see that the editor does not hold this
    // text yet.
    m_changedInEditor = false;
    assignProperty(this, m_text, text, &EditorDocument::textChanged);
    settleRestored();
}
void EditorDocument::setSavedText(const QString &text)
{
    assignProperty(this, m_savedText, text, &EditorDocument::savedTextChanged);
    settleRestored();
}
void EditorDocument::setRestoredFrom(const std::optional<QDateTime> &when)
{
    assignProperty(this, m_restoredFrom, when, &EditorDocument::restoredFromChanged);
}
// Runs after a change to either text. The length test comes first, so pending text is fetched only
// when it could match.
void EditorDocument::settleRestored()
{
    // Text equal to the file's again leaves nothing restored to speak of.
    if (m_restoredFrom && textLength() == m_savedText.size() && text() == m_savedText)
        setRestoredFrom(std::nullopt);
}
void EditorDocument::setBreakpoints(const QSet<int> &lines)
{
    assignProperty(this, m_breakpoints, lines, &EditorDocument::breakpointsChanged);
}
void EditorDocument::setUntitledIndex(int index)
{
    assignProperty(this, m_untitledIndex, index, &EditorDocument::untitledIndexChanged);
}
void EditorDocument::setSuggestedName(const std::optional<QString> &name)
{
    assignProperty(this, m_suggestedName, name, &EditorDocument::suggestedNameChanged);
}
void EditorDocument::setEncoding(TextFileEncoding encoding)
{
    assignProperty(this, m_encoding, encoding, &EditorDocument::encodingChanged);
}
void EditorDocument::setLineEnding(LineEnding ending)
{
    assignProperty(this, m_lineEnding, ending, &EditorDocument::lineEndingChanged);
}
void EditorDocument::setMixedText(const std::optional<QString> &text)
{
    const bool wasMixed = m_mixedText.has_value();
    m_mixedText = text;
    // Only gaining or losing the mixed text signals; replacing one mixed text with another is
    // silent.
    if (wasMixed != m_mixedText.has_value())
        emit lineEndingChanged();
}
void EditorDocument::setDiskState(DiskState state)
{
    // The trashed mark means something only while the file is gone. It falls before the signal, so
    // slots that ask needsSave() get the new answer.
    if (state != DiskState::deleted)
        m_trashed = false;
    assignProperty(this, m_diskState, state, &EditorDocument::diskStateChanged);
}
void EditorDocument::setUrl(const std::optional<QUrl> &url)
{
    if (url != m_url)
        m_trashed = false;
    assignProperty(this, m_url, url, &EditorDocument::urlChanged);
}
void EditorDocument::setDiagnosticsValue(const EditorDiagnostics &diagnostics)
{
    assignProperty(this, m_diagnostics, diagnostics, &EditorDocument::diagnosticsChanged);
}

QString EditorDocument::path() const
{
    return m_url ? m_url->toLocalFile() : QString();
}

QString EditorDocument::title() const
{
    if (m_url)
        return PathText::displayName(PathText::lastComponent(path()));
    if (m_suggestedName)
        return PathText::displayName(*m_suggestedName);
    // Indexes 0 and 1 both give the bare title; 2 gives "Untitled 2".
    if (m_untitledIndex < 2)
        return QStringLiteral("Untitled");
    return QStringLiteral("Untitled ") + QString::number(m_untitledIndex);
}

CodeLanguage EditorDocument::language() const
{
    QString extension;
    if (m_url)
        extension = pathExtension(path());
    else if (m_suggestedName)
        extension = pathExtension(*m_suggestedName);
    else
        return CodeLanguage::r;
    // "Notes.RMD" counts as R Markdown, "README" as R because it has no extension, and "data.csv"
    // as plain.
    extension = extension.toLower();
    if (extension == QLatin1String("rmd") || extension == QLatin1String("qmd") || extension == QLatin1String("md")
        || extension == QLatin1String("rmarkdown"))
        return CodeLanguage::rMarkdown;
    if (extension.isEmpty() || extension == QLatin1String("r"))
        return CodeLanguage::r;
    return CodeLanguage::plain;
}

bool EditorDocument::isEdited() const
{
    return textLength() != m_savedText.size() || text() != m_savedText;
}

bool EditorDocument::needsSave() const
{
    if (isEdited())
        return true;
    return m_url.has_value() && m_diskState == DiskState::deleted && !m_trashed;
}

void EditorDocument::setDiagnostics(const QList<ParseCheck::Diagnostic> &issues, const QString &text)
{
    m_diagnosedText = text;
    EditorDiagnostics next;
    for (const ParseCheck::Diagnostic &issue : issues) {
        if (!next.lines.contains(int(issue.line)))
            next.lines.insert(int(issue.line), issue.message);
        if (issue.underline)
            next.underlines.append(*issue.underline);
    }
    // The number rises with each result, so two results with the same issues can still be told
    // apart.
    next.revision = m_diagnostics.revision + 1;
    setDiagnosticsValue(next);
}

void EditorDocument::clearDiagnostics()
{
    m_diagnosedText.reset();
    // With nothing to clear, the revision stays and no signal goes out, though the checked text is
    // forgotten either way.
    if (m_diagnostics.lines.isEmpty() && m_diagnostics.underlines.isEmpty())
        return;
    EditorDiagnostics next;
    next.revision = m_diagnostics.revision + 1;
    setDiagnosticsValue(next);
}

void EditorDocument::storeEditedText(const QString &text)
{
    if (text == this->text())
        return;
    // Counted before setText(), so slots on textChanged already see the new number.
    ++m_edits;
    setText(text);
    emit edited();
}

void EditorDocument::editorTextChanged()
{
    ++m_edits;
    // Set before the signal, so a slot that calls text() gets the edited text rather than the old
    // copy.
    m_textPending = true;
    m_changedInEditor = true;
    emit textChanged();
    settleRestored();
    emit edited();
}

void EditorDocument::load(const DecodedText &decoded, const std::optional<FileStamp> &stamp)
{
    // setText() also discards pending edits, so text() at the end returns the decoded text. Once
    // the saved text matches it, settleRestored() clears any restored mark. The edit count is left
    // alone.
    setText(decoded.text);
    setSavedText(decoded.text);
    setEncoding(decoded.encoding);
    setLineEnding(decoded.lineEnding);
    setMixedText(decoded.mixedText);
    m_diskStamp = stamp;
    setDiskState(DiskState::current);
    clearDiagnostics();
    m_controller->reloadText(text());
}

void EditorDocument::dropAutosave()
{
    if (!m_autosaveName)
        return;
    AutosaveStore::remove(*m_autosaveName);
    m_autosaveName.reset();
    // The edit count starts at 0 and only grows, so -1 never equals it.
    m_autosavedEdits = -1;
}

} // namespace vesk
