/*
 * Holds code proposed by an agent, with the way it is to be placed in a document. The functions
 * here convert modes to and from their stored names, take an applied change back out of a text,
 * and decide from the set of open documents whether a proposal is pending review.
 */
#include "Documents/ScriptProposal.h"

#include "Documents/FileNameRules.h"

#include <array>
#include <ostream>
#include <utility>

namespace vesk {

namespace {

// modeFromRawValue searches this list, so a new mode must be added here as well as in rawValue to
// be read back.
constexpr std::array<ScriptProposal::Mode, 4> allModes{
    ScriptProposal::Mode::replaceSelection, ScriptProposal::Mode::insertAtCursor,
    ScriptProposal::Mode::replaceDocument, ScriptProposal::Mode::newDocument};

} // namespace

ScriptProposal::ScriptProposal(QString agent, Mode mode, QString code, std::optional<QString> title,
                               std::optional<QString> explanation)
    : id(QUuid::createUuid()), agent(std::move(agent)), mode(mode), code(std::move(code)),
      title(title ? FileNameRules::fileNameFrom(*title) : std::nullopt), explanation(std::move(explanation))
{
}

QString ScriptProposal::rawValue(Mode mode)
{
    switch (mode) {
    case Mode::replaceSelection: return QStringLiteral("replace_selection");
    case Mode::insertAtCursor: return QStringLiteral("insert_at_cursor");
    case Mode::replaceDocument: return QStringLiteral("replace_document");
    case Mode::newDocument: return QStringLiteral("new_document");
    }
    return {};
}

std::optional<ScriptProposal::Mode> ScriptProposal::modeFromRawValue(QStringView raw)
{
    for (Mode mode : allModes) {
        if (rawValue(mode) == raw)
            return mode;
    }
    return std::nullopt;
}

// Puts the original back where the code stands. With "XY" at location 2, length 2 and original
// "q", "abXYcd" gives "abqcd"; without an original the code is simply cut out.
std::optional<QString> ScriptProposal::textWithoutChange(const QString &text) const
{
    if (!range || range->location < 0 || range->length < 0 || range->end() > text.size())
        return std::nullopt;
    // If the text at the range was edited since, nothing is returned rather than overwriting those
    // edits.
    if (QStringView(text).sliced(range->location, range->length) != code)
        return std::nullopt;
    QString result = text;
    return result.replace(range->location, range->length, original.value_or(QString()));
}

bool ScriptProposal::mayShow(Mode mode, const std::optional<ScriptProposal> &pending,
                             const QSet<QUuid> &openDocuments)
{
    // A pending proposal blocks only while its document is open; one without a document never
    // does.
    if (mode == Mode::newDocument || !pending || !pending->documentID)
        return true;
    return !openDocuments.contains(*pending->documentID);
}

bool ScriptProposal::isUnderReview(const QSet<QUuid> &openDocuments) const
{
    return documentID && openDocuments.contains(*documentID);
}

void PrintTo(ScriptProposal::Mode mode, std::ostream *os)
{
    *os << ScriptProposal::rawValue(mode).toStdString();
}

} // namespace vesk
