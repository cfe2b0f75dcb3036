#pragma once

#include "Editor/CodeLanguage.h"
#include "Editor/HoverRequest.h"
#include "Editor/TextContext.h"
#include "Editor/TextGapBuffer.h"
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
// and what the host's text binding reads. It is kept with a gap at the
// last edit (TextGapBuffer), so a keystroke in the middle of a long script
// moves a few units rather than the text's tail, and it is made into one
// string only when something asks for the whole of it: the binding tells
// the host that the text changed, and the host reads it when it needs it.
// The queries that read only the text and the model are answered here too,
// from the lines they need.
//
// Offsets are UTF-16 units of `text()`; lines are 0-based.
class EditorTextMirror {
public:
    explicit EditorTextMirror(CodeLanguage language);

    // The editor's text, line feeds for line breaks, made into one string
    // on the first call after an edit. A caller that reads a few units
    // reads units() instead.
    const QString &text() const;
    // The same text, read where it lies.
    const TextGapBuffer &units() const { return m_units; }
    qint64 length() const { return m_units.size(); }
    // One line's units, its break included when asked; valid until the next
    // read of units().
    QStringView lineView(qint64 line, bool includingBreak = false) const;
    const RSourceModel &model() const { return m_model; }
    // The number of character edits so far; popups compare it to drop
    // answers that arrive after an edit.
    quint64 editGeneration() const { return m_editGeneration; }
    // Whether edits were made since the binding last heard of the text.
    bool needsSync() const { return m_needsSync; }

    // ---- following the document ----
    // Puts `text` into the document and takes what it holds then (a CR LF
    // or a lone CR is one block separator there) as synced with the host.
    void load(QTextDocument &document, const QString &text);
    // Takes the document's text as it stands as synced with the host.
    void adopt(const QTextDocument &document);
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
    // Whether edits are not yet synced: the binding is to hear of them. They
    // count as synced from now on.
    bool takeUnsynced();

    // ---- the model ----
    // Every line is to be lexed anew, in the language given.
    void resetModel(CodeLanguage language);
    // Lexes the dirty lines, handing each to `visit` (line, range, tokens).
    template <typename Visit>
    void relex(Visit &&visit)
    {
        m_model.relexFrom(
            m_units.size(), [this](TextRange range) { return m_units.view(range); }, std::forward<Visit>(visit));
    }

    // ---- queries ----
    // The line's tokens and end state, lexed from its stored start state.
    RSourceModel::LexedLine lexLine(qint64 line) const;
    QList<RToken> tokens(qint64 line) const { return lexLine(line).tokens; }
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
    // The text replaced whole: by a load, an adoption, or a change the
    // document could not place.
    void setWhole(QString text);

    // The language the model lexes; a plain editor's text is all prose.
    CodeLanguage m_language;
    RSourceModel m_model;
    quint64 m_editGeneration = 0;
    TextGapBuffer m_units;
    // The text in one piece, once asked for since the last edit.
    mutable QString m_flat;
    mutable bool m_flatValid = true;
    bool m_needsSync = false;
    bool m_loading = false;
    // The edit generation when the last finished change was handled.
    quint64 m_handledGeneration = 0;
};

} // namespace vesk
