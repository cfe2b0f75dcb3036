#pragma once

#include "RSyntax/TextRange.h"

#include <QSet>
#include <QString>
#include <QUuid>

#include <iosfwd>
#include <optional>

namespace vesk {

// An edit to a script that an agent proposes and the user reviews. Built
// unapplied; the workspace fills in documentID, range and original when it
// applies the proposal, and keeps it pending until accepted or discarded.
struct ScriptProposal {
    enum class Mode : quint8 { replaceSelection, insertAtCursor, replaceDocument, newDocument };

    // Fresh id; documentID, range and original absent.
    ScriptProposal(QString agent, Mode mode, QString code, std::optional<QString> title = std::nullopt,
                   std::optional<QString> explanation = std::nullopt);

    QUuid id;
    QString agent;
    Mode mode;
    // The text that was put into the script.
    QString code;
    // For a new document, the file name proposed for it, reduced to a plain
    // file name (the agent's title may name a path).
    std::optional<QString> title;
    std::optional<QString> explanation;
    // The script the proposal was applied to; absent until then, and for a
    // new document.
    std::optional<QUuid> documentID;
    // Where `code` now stands in that script (UTF-16 units).
    std::optional<TextRange> range;
    // The text `code` replaced, empty for an insertion.
    std::optional<QString> original;

    // The value agents send: "replace_selection", …; exact match.
    static QString rawValue(Mode mode);
    static std::optional<Mode> modeFromRawValue(QStringView raw);

    // Returned to an agent whose proposal is refused while one is pending.
    static constexpr QLatin1StringView pendingMessage{
        "The user has not accepted or discarded the previous proposal yet. "
        "Ask them to review it before you propose another change."};

    // The script's text with the pending change taken out, or none when the
    // proposal was never applied, the range no longer fits, or the user
    // edited the proposed code.
    std::optional<QString> textWithoutChange(const QString &text) const;

    // A new document is always shown; otherwise only while no proposal is
    // pending on a script that is still open.
    static bool mayShow(Mode mode, const std::optional<ScriptProposal> &pending, const QSet<QUuid> &openDocuments);

    bool isUnderReview(const QSet<QUuid> &openDocuments) const;
};

void PrintTo(ScriptProposal::Mode mode, std::ostream *os);

} // namespace vesk
