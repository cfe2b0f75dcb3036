/*
 * Checks ScriptProposal as plain values, with no editor or open document behind them. A proposal
 * starts with a mode, an author and a text; the tests then set its document, range and original by
 * hand, as if it had been placed in a script. Those fields decide whether its change can be taken
 * back out of a text and whether it holds up another proposal.
 */
#include "Documents/ScriptProposal.h"

#include <gtest/gtest.h>

using namespace vesk;
using Mode = ScriptProposal::Mode;

TEST(ScriptProposal, ModesAndMessage)
{
    const std::pair<const char *, Mode> modes[] = {
        {"replace_selection", Mode::replaceSelection},
        {"insert_at_cursor", Mode::insertAtCursor},
        {"replace_document", Mode::replaceDocument},
        {"new_document", Mode::newDocument},
    };
    for (const auto &[raw, mode] : modes) {
        SCOPED_TRACE(raw);
        EXPECT_EQ(ScriptProposal::modeFromRawValue(QString::fromLatin1(raw)), mode);
        EXPECT_EQ(ScriptProposal::rawValue(mode), QLatin1String(raw));
    }
    // Matching is exact: case, a missing underscore, an empty string and a trailing space each
    // give no mode.
    for (const char *bad : {"Replace_selection", "replace_Selection", "replaceSelection", "", "new_document "})
        EXPECT_EQ(ScriptProposal::modeFromRawValue(QString::fromLatin1(bad)), std::nullopt) << bad;
    EXPECT_EQ(ScriptProposal::pendingMessage.size(), 122);

    const ScriptProposal a(QStringLiteral("Analyst"), Mode::insertAtCursor, QStringLiteral("x"));
    const ScriptProposal b(QStringLiteral("Analyst"), Mode::insertAtCursor, QStringLiteral("x"));
    // Equal arguments still make two proposals, told apart by id.
    EXPECT_NE(a.id, b.id);
    EXPECT_FALSE(a.documentID || a.range || a.original);

    // An agent's title names a file, never a path.
    EXPECT_EQ(ScriptProposal(QStringLiteral("Analyst"), Mode::newDocument, QString(), QStringLiteral("../up/a.R")).title,
              QStringLiteral("a.R"));
    // ... and reads as it is: a bidirectional control is dropped.
    EXPECT_EQ(
        ScriptProposal(QStringLiteral("Analyst"), Mode::newDocument, QString(), QStringLiteral("escaped4.R\u202E")).title,
        QStringLiteral("escaped4.R"));
    // Nothing follows the last slash, so there is no title at all rather than an empty one.
    EXPECT_EQ(ScriptProposal(QStringLiteral("Analyst"), Mode::newDocument, QString(), QStringLiteral("../")).title,
              std::nullopt);
}

TEST(ScriptProposal, TextWithoutChange)
{
    ScriptProposal proposal(QStringLiteral("Analyst"), Mode::insertAtCursor, QStringLiteral("abc"));
    const QString applied = QStringLiteral("0123456789abcdef");
    EXPECT_EQ(proposal.textWithoutChange(applied), std::nullopt) << "never applied";

    proposal.documentID = QUuid::createUuid();
    // Start 10, length 3: the range covers "abc" in the applied text. Putting the empty original
    // there leaves "0123456789def".
    proposal.range = TextRange{10, 3};
    proposal.original = QString();
    EXPECT_EQ(proposal.textWithoutChange(applied), QStringLiteral("0123456789def"));
    // The range now reads "aXb", not the proposed "abc", so the change can no longer be taken out.
    EXPECT_EQ(proposal.textWithoutChange(QStringLiteral("0123456789aXbcdef")), std::nullopt) << "edited inside";
    EXPECT_EQ(proposal.textWithoutChange(QStringLiteral("0123456789ab")), std::nullopt) << "shortened";
    // A range that ends exactly at the end of the text is still whole.
    EXPECT_EQ(proposal.textWithoutChange(QStringLiteral("0123456789abc")), QStringLiteral("0123456789"));

    // A missing original counts as empty text.
    proposal.original = std::nullopt;
    EXPECT_EQ(proposal.textWithoutChange(applied), QStringLiteral("0123456789def"));

    ScriptProposal replace(QStringLiteral("Analyst"), Mode::replaceSelection, QString::fromUtf8("\xF0\x9F\x98\x80"));
    // Lengths are in UTF-16 units: the emoji is four bytes in UTF-8 but two units here, after the
    // two of "a ". No document is set, so the range alone marks the proposal as applied.
    replace.range = TextRange{2, 2};
    replace.original = QStringLiteral("old");
    EXPECT_EQ(replace.textWithoutChange(QString::fromUtf8("a \xF0\x9F\x98\x80!")), QStringLiteral("a old!"));
}

// The last argument lists the open scripts. A pending proposal blocks another only while its own
// script is among them.
TEST(ScriptProposal, MayShowAndUnderReview)
{
    const QUuid script = QUuid::createUuid();
    ScriptProposal pending(QStringLiteral("Analyst"), Mode::replaceSelection, QStringLiteral("x"));
    EXPECT_TRUE(ScriptProposal::mayShow(Mode::insertAtCursor, std::nullopt, {script}));
    EXPECT_TRUE(ScriptProposal::mayShow(Mode::insertAtCursor, pending, {script})) << "pending has no script";
    EXPECT_FALSE(pending.isUnderReview({script}));

    pending.documentID = script;
    // A new document touches no open script, so it may show even while one is under review.
    EXPECT_TRUE(ScriptProposal::mayShow(Mode::newDocument, pending, {script}));
    EXPECT_FALSE(ScriptProposal::mayShow(Mode::insertAtCursor, pending, {script}));
    EXPECT_FALSE(ScriptProposal::mayShow(Mode::replaceDocument, pending, {script}));
    EXPECT_TRUE(pending.isUnderReview({script}));
    EXPECT_TRUE(ScriptProposal::mayShow(Mode::insertAtCursor, pending, {})) << "script closed";
    EXPECT_FALSE(pending.isUnderReview({QUuid::createUuid()}));
}
