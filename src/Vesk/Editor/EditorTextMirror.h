#pragma once

#include "Editor/BindingBuffers.h"
#include "Editor/CodeLanguage.h"
#include "Editor/HoverRequest.h"
#include "Editor/TextContext.h"
#include "RSyntax/RSourceModel.h"
#include "RSyntax/RToken.h"
#include "RSyntax/TextRange.h"

#include <QString>

#include <functional>
#include <optional>

class QTextDocument;

namespace vesk {

// The bookkeeping of one editor's text. The document's raw text, with its
// block separators turned into line feeds, is mirrored here and updated
// from each change the document reports; it is what the source model lexes
// and what the host's text binding receives. The host's text is loaded only
// when it differs from the text last taken from or written to it, so
// typing never reloads. The queries that read only the text and the model
// are answered here too.
//
// Offsets are UTF-16 units of `text()`; lines are 0-based.
class EditorTextMirror {
public:
    EditorTextMirror(CodeLanguage language, const QString &hostText);

    // The editor's text, line feeds for line breaks.
    const QString &text() const { return m_text; }
    const RSourceModel &model() const { return m_model; }
    // The number of character edits so far; popups compare it to drop
    // answers that arrive after an edit.
    quint64 editGeneration() const { return m_editGeneration; }
    // The text last taken from or written to the host's binding.
    const QString &lastSyncedText() const { return m_lastSyncedText; }
    // Whether edits were made since then.
    bool needsSync() const { return m_needsSync; }

    // ---- following the document ----
    // Puts `text` into the document and takes what it holds then (a CR LF
    // or a lone CR is one block separator there) as synced with the host.
    void load(QTextDocument &document, const QString &text);
    // Takes the document's text as it stands as synced with the host.
    void adopt(const QTextDocument &document);
    // The host handed back the text the document holds already.
    void markSynced(const QString &text) { m_lastSyncedText = text; }
    // No text at all: the editor let its document go.
    void clear();
    enum class Change {
        // Formatting alone, or the text put in by load().
        none,
        // A change the document could not place: the text was read again.
        whole,
        edit,
    };
    // What the document reported of a change; `beforeModel` hears of an
    // edit of (replaced, newLength, inserted line feeds) once the text
    // holds it and while the model's line index is still the old text's.
    Change follow(const QTextDocument &document, int position, int removed, int added,
                  const std::function<void(TextRange, qint64, qint64)> &beforeModel);
    // Whether an edit came since the last finished change was handled; it
    // is handled from now on.
    bool takeFinishedChange();
    // The text for the binding when edits are not yet synced; it counts as
    // synced from now on.
    std::optional<QString> takeUnsynced();

    // ---- the model ----
    // Every line is to be lexed anew, in the language given.
    void resetModel(CodeLanguage language);
    // Lexes the dirty lines, handing each to `visit` (line, range, tokens).
    template <typename Visit>
    void relex(Visit &&visit)
    {
        m_model.relex(m_text, std::forward<Visit>(visit));
    }

    // ---- queries ----
    TextContext context(qint64 at) const;
    std::optional<RToken> token(qint64 at) const;
    struct Word {
        QString text;
        qint64 start = 0;

        friend bool operator==(const Word &, const Word &) = default;
    };
    // The identifier characters before `caret`, within its line.
    Word wordBefore(qint64 caret) const;
    HoverRequest hoverRequest(const RToken &token) const;

private:
    // The language the model lexes; a plain editor's text is all prose.
    CodeLanguage m_language;
    RSourceModel m_model;
    quint64 m_editGeneration = 0;
    QString m_text;
    QString m_lastSyncedText;
    // The copies of the text the binding hands out.
    BindingBuffers m_bindingBuffers;
    bool m_needsSync = false;
    bool m_loading = false;
    // The edit generation when the last finished change was handled.
    quint64 m_handledGeneration = 0;
};

} // namespace vesk
