/*
 * Pins the value types that pass between the lexer and its users: the numbering of token kinds,
 * the equality and hashing of tokens and edits, and how an edit changes a text. The kinds are tied
 * to fixed raw values, so reordering them fails here.
 */
#include "RSyntax/RTextEdit.h"
#include "RSyntax/RToken.h"
#include "RSyntax/RTokenKind.h"

#include <QSet>

#include <gtest/gtest.h>

using namespace vesk;

TEST(RTokenKind, RawValuesAndCommentKinds)
{
    EXPECT_EQ(rTokenKindFromRawValue(16), RTokenKind::chunkHeader);
    // 16 is the last valid value; larger ones give nothing rather than a kind outside the list.
    EXPECT_EQ(rTokenKindFromRawValue(17), std::nullopt);
    EXPECT_EQ(rTokenKindFromRawValue(255), std::nullopt);
    ASSERT_EQ(allRTokenKinds.size(), 17u);
    EXPECT_EQ(allRTokenKinds.front(), RTokenKind::comment);
    EXPECT_EQ(allRTokenKinds.back(), RTokenKind::chunkHeader);
    // The list is in raw-value order without gaps, and the comment kinds take exactly 0 to 3, so a
    // kind inserted among them shifts the rest.
    for (size_t i = 0; i < allRTokenKinds.size(); ++i) {
        EXPECT_EQ(rawValue(allRTokenKinds[i]), i);
        EXPECT_EQ(isComment(allRTokenKinds[i]), i <= 3) << rTokenKindName(allRTokenKinds[i]);
    }
}

TEST(RToken, EqualityAndHashCoverAllFields)
{
    const RToken a{RTokenKind::identifier, 3, 2};
    EXPECT_EQ(a.range(), (TextRange{3, 2}));
    EXPECT_EQ(a.end(), 5);
    EXPECT_NE(a, (RToken{RTokenKind::functionCall, 3, 2}));
    EXPECT_NE(a, (RToken{RTokenKind::identifier, 4, 2}));
    // The duplicate collapses, while a token differing only in its kind stays separate, leaving 2.
    QSet<RToken> set{a, a, RToken{RTokenKind::functionCall, 3, 2}};
    EXPECT_EQ(set.size(), 2);
}

TEST(RTextEdit, Applied)
{
    struct Case {
        const char *name;
        TextRange range;
        const char *replacement;
        const char *expected;
    };
    // A length of 0 inserts before the location, and location 4, the end of "abcd", is allowed.
    const Case cases[] = {
        {"insertion", {2, 0}, "XY", "abXYcd"},
        {"deletion", {1, 2}, "", "ad"},
        {"whole text", {0, 4}, "new", "new"},
        {"replacement at end", {4, 0}, "!", "abcd!"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const RTextEdit edit(c.range, c.replacement, {0, 0});
        EXPECT_EQ(edit.applied("abcd"), QString(c.expected));
        EXPECT_EQ(edit.range(), c.range);
    }
    const RTextEdit a({1, 2}, "x", {3, 0});
    EXPECT_EQ(a, RTextEdit({1, 2}, "x", {3, 0}));
    // The third argument counts for equality too, even when the replacement made is the same.
    EXPECT_NE(a, RTextEdit({1, 2}, "x", {3, 1}));
    EXPECT_EQ(qHash(a), qHash(RTextEdit({1, 2}, "x", {3, 0})));
}
