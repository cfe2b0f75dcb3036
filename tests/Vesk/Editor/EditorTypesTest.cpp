/*
 * Pins down the small value types that the editor and its popups pass around: what makes two of
 * them equal, what they hold by default and how they convert. Equality matters because a changed
 * value is how new content is told from old, and the types kept in a QSet need a hash that agrees
 * with it. The mode test covers free functions that turn an editor mode into its look and
 * behaviour. The tests share no state and need no editor.
 */
#include "Editor/CodeLanguage.h"
#include "Editor/CompletionItem.h"
#include "Editor/CompletionResult.h"
#include "Editor/DecorationStyle.h"
#include "Editor/EditorCommand.h"
#include "Editor/EditorConfiguration.h"
#include "Editor/EditorDiagnostics.h"
#include "Editor/EditorMode.h"
#include "Editor/HistoryDirection.h"
#include "Editor/HoverContent.h"
#include "Editor/HoverRequest.h"
#include "Editor/TextContext.h"

#include <QSet>

#include <gtest/gtest.h>

using namespace vesk;

TEST(CompletionItem, KindsReadFromRepliesExactly)
{
    // One table drives both directions, so a spelling must read into its kind and be written back
    // unchanged. The enumerator for "namespace" ends in an underscore because the bare word is
    // reserved in C++, but the raw text has none.
    const std::pair<const char *, CompletionItem::Kind> kinds[] = {
        {"function", CompletionItem::Kind::function}, {"variable", CompletionItem::Kind::variable},
        {"data", CompletionItem::Kind::data},         {"argument", CompletionItem::Kind::argument},
        {"column", CompletionItem::Kind::column},     {"file", CompletionItem::Kind::file},
        {"namespace", CompletionItem::Kind::namespace_}, {"keyword", CompletionItem::Kind::keyword},
        {"snippet", CompletionItem::Kind::snippet},   {"other", CompletionItem::Kind::other},
    };
    for (const auto &[raw, kind] : kinds) {
        SCOPED_TRACE(raw);
        EXPECT_EQ(CompletionItem::kindFromRawValue(QString::fromLatin1(raw)), kind);
        EXPECT_EQ(CompletionItem::rawValue(kind), QLatin1String(raw));
        EXPECT_EQ(CompletionItem::kindOrOther(QString::fromLatin1(raw)), kind);
    }
    // Reading is case-sensitive. kindFromRawValue reports an unknown spelling as empty, while
    // kindOrOther turns the same input, or a missing value, into other, so its callers always have
    // a kind to show.
    EXPECT_EQ(CompletionItem::kindFromRawValue(u"Function"), std::nullopt);
    EXPECT_EQ(CompletionItem::kindOrOther(QStringLiteral("Function")), CompletionItem::Kind::other);
    EXPECT_EQ(CompletionItem::kindOrOther(QStringLiteral("class")), CompletionItem::Kind::other);
    EXPECT_EQ(CompletionItem::kindOrOther(std::nullopt), CompletionItem::Kind::other);

    const CompletionItem mean{QStringLiteral("mean"), CompletionItem::Kind::function, std::nullopt};
    const CompletionItem meanData{QStringLiteral("mean"), CompletionItem::Kind::data, std::nullopt};
    const CompletionItem meanDetail{QStringLiteral("mean"), CompletionItem::Kind::function, QStringLiteral("base")};
    // Four items go in and three stay: the repeated one collapses, while a different kind or a
    // different detail is enough to keep items of the same text apart.
    EXPECT_EQ((QSet<CompletionItem>{mean, mean, meanData, meanDetail}).size(), 3);
    // The items are the same here, so the difference has to come from the text they were found
    // for.
    EXPECT_NE((CompletionResult{QStringLiteral("me"), {mean}}), (CompletionResult{QStringLiteral("mea"), {mean}}));
}

TEST(EditorDiagnostics, ARevisionMakesThemNew)
{
    EditorDiagnostics a;
    a.lines = {{3, QStringLiteral("unexpected symbol")}};
    a.underlines = {TextRange{20, 4}};
    a.revision = 1;
    EditorDiagnostics b = a;
    // The copy is equal until its revision moves, although lines and underlines stay the same. A
    // sender that raises the revision can therefore have identical diagnostics treated as new.
    EXPECT_EQ(a, b);
    b.revision = 2;
    EXPECT_NE(a, b);
    // Default diagnostics are empty and carry revision 0, so a first real set should start above
    // it, as the 1 used here does.
    EXPECT_EQ(EditorDiagnostics{}.revision, 0);
    EXPECT_TRUE(EditorDiagnostics{}.lines.isEmpty() && EditorDiagnostics{}.underlines.isEmpty());
}

TEST(HoverRequest, PlaceAndLineTellRequestsApart)
{
    // The range covers the four letters of "mean" at the start of its line. The variants below
    // change one field each, so a field left out of the comparison shows up as one failing line.
    const HoverRequest base{QStringLiteral("mean"), RTokenKind::functionCall, QStringLiteral("mean(x)"),
                            TextRange{0, 4}, true, std::nullopt};
    HoverRequest elsewhere = base;
    elsewhere.range = TextRange{10, 4};
    HoverRequest otherLine = base;
    otherLine.line = QStringLiteral("mean(y)");
    HoverRequest qualified = base;
    qualified.qualifier = QStringLiteral("base");
    EXPECT_NE(base, elsewhere);
    EXPECT_NE(base, otherLine);
    EXPECT_NE(base, qualified);
    // Five requests go in and four stay, since base is given twice. This exercises the hash
    // together with equality: equal requests have to hash alike for the repeat to be dropped.
    EXPECT_EQ((QSet<HoverRequest>{base, base, elsewhere, otherLine, qualified}).size(), 4);
}

TEST(EditorConfiguration, EveryFieldCounts)
{
    // The comparisons that follow change a single argument each. The last four are plain booleans
    // in a row, easy to swap unnoticed, so a new field needs its own line here.
    const EditorConfiguration base(13, 2, false, true, true, true);
    EXPECT_EQ(base, EditorConfiguration(13, 2, false, true, true, true));
    EXPECT_NE(base, EditorConfiguration(13, 2, false, true, false, true)) << "highlightCurrentLine";
    EXPECT_NE(base, EditorConfiguration(14, 2, false, true, true, true));
    EXPECT_NE(base, EditorConfiguration(13, 4, false, true, true, true));
    EXPECT_NE(base, EditorConfiguration(13, 2, true, true, true, true));
    EXPECT_NE(base, EditorConfiguration(13, 2, false, false, true, true));
    EXPECT_NE(base, EditorConfiguration(13, 2, false, true, true, false));
}

TEST(EditorMode, WhatEachModeChanges)
{
    using namespace EditorModes;
    // The editable column is checked twice, against isEditable and drawsBackground, because in
    // these modes the two go together: display mode is read-only and leaves the background to
    // whatever is behind it.
    struct Case {
        EditorMode mode;
        bool editable;
        bool scrolls;
        bool fitted;
        QSizeF inset;
        qreal padding;
        const char *label;
    };
    const Case cases[] = {
        {EditorMode::document, true, true, false, {4, 6}, 5, "Code editor"},
        {EditorMode::console, true, true, true, {4, 5}, 5, "Console input"},
        {EditorMode::display, false, false, true, {0, 2}, 0, "Code"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(int(c.mode));
        EXPECT_EQ(isEditable(c.mode), c.editable);
        EXPECT_EQ(drawsBackground(c.mode), c.editable);
        EXPECT_EQ(hasScrollView(c.mode), c.scrolls);
        EXPECT_EQ(fitsHeightToText(c.mode), c.fitted);
        EXPECT_EQ(textInset(c.mode), c.inset);
        EXPECT_EQ(linePadding(c.mode), c.padding);
        EXPECT_EQ(accessibilityLabel(c.mode), QLatin1String(c.label));
    }
    // The setting for line numbers counts in document mode alone; console and display modes have
    // none even when it is on.
    EXPECT_TRUE(showsLineNumbers(EditorMode::document, true));
    EXPECT_FALSE(showsLineNumbers(EditorMode::document, false));
    EXPECT_FALSE(showsLineNumbers(EditorMode::console, true));
    EXPECT_FALSE(showsLineNumbers(EditorMode::display, true));
    // Wrapping works the other way round: document mode follows the setting, while console and
    // display modes wrap even when it is off.
    EXPECT_FALSE(wrapsLines(EditorMode::document, false));
    EXPECT_TRUE(wrapsLines(EditorMode::document, true));
    EXPECT_TRUE(wrapsLines(EditorMode::console, false));
    EXPECT_TRUE(wrapsLines(EditorMode::display, false));
}

TEST(CodeLanguage, ConvertsCaseForCase)
{
    EXPECT_EQ(toSourceLanguage(CodeLanguage::r), RSourceLanguage::r);
    EXPECT_EQ(toSourceLanguage(CodeLanguage::rMarkdown), RSourceLanguage::rMarkdown);
    EXPECT_EQ(toSourceLanguage(CodeLanguage::plain), RSourceLanguage::plain);
}

TEST(HoverAction, IdentityIsFixedWhenMade)
{
    int runs = 0;
    // Both actions get the same title, icon name and callback body, so nothing but the identity
    // given at construction can tell them apart. The callback itself could not, as std::function
    // objects cannot be compared with each other.
    const HoverAction help(QStringLiteral("Help"), QStringLiteral("book"), [&] { ++runs; });
    const HoverAction copy = help;
    const HoverAction another(QStringLiteral("Help"), QStringLiteral("book"), [&] { ++runs; });
    EXPECT_EQ(help, copy);
    EXPECT_FALSE(help == another);
    // A copy carries the callback along, so performing it raises the shared counter once.
    copy.perform();
    EXPECT_EQ(runs, 1);

    HoverContent content;
    content.title = QStringLiteral("mean");
    content.actions = {help, another};
    EXPECT_FALSE(content.card);
    // indexOf relies on that identity: the copy is found at the place of the action it was made
    // from, 0, and is not confused with the look-alike at 1.
    EXPECT_EQ(content.actions.indexOf(copy), 0);
}
