// The checker's scheduling without R: what it checks, what waits for R and
// what the setting switches. Checks against the real R are integration tests.
#include "../Panes/DocumentFixture.h"

#include "App/SyntaxChecker.h"

using namespace vesk;
using test::DocumentFixture;

namespace {

ParseCheck::Diagnostic mark(qint64 line)
{
    return ParseCheck::Diagnostic{line, QStringLiteral("unexpected end of input"), std::nullopt};
}

} // namespace

TEST(SyntaxChecker, PlainTextIsNeverChecked)
{
    DocumentFixture f;
    SyntaxChecker &checker = f.workspace->syntax();
    const std::shared_ptr<EditorDocument> notes = f.open(f.write(QStringLiteral("notes.txt"), "x <- (\n"));
    notes->setDiagnostics({mark(1)}, notes->text());
    checker.schedule(notes, 0);
    EXPECT_FALSE(checker.isPending(notes->id()));
    EXPECT_TRUE(notes->diagnostics().lines.isEmpty());
    EXPECT_EQ(notes->diagnosedText(), std::nullopt);
}

TEST(SyntaxChecker, ScriptsThatFindRBusyWaitForIt)
{
    DocumentFixture f;
    SyntaxChecker &checker = f.workspace->syntax();
    const std::shared_ptr<EditorDocument> first = f.open(f.write(QStringLiteral("a.R"), "a <- (\n"));
    const std::shared_ptr<EditorDocument> current = f.open(f.write(QStringLiteral("b.R"), "b <- 1\n"));
    current->setDiagnostics({}, current->text());
    const std::shared_ptr<EditorDocument> selected = f.open(f.write(QStringLiteral("c.R"), "c <- 1\n"));

    // Re-armed by every edit: only the last one leads to a check.
    checker.schedule(first, 60000);
    checker.schedule(first, 0);
    EXPECT_TRUE(checker.isPending(first->id()));
    // R is not running: the check waits.
    ASSERT_TRUE(test::waitUntil([&] { return checker.isWaiting(first->id()); }));
    EXPECT_FALSE(checker.isPending(first->id()));

    // Showing a script whose marks are for its text asks for nothing.
    checker.editorAppeared(current);
    EXPECT_FALSE(checker.isPending(current->id()));

    checker.sessionBecameAvailable();
    EXPECT_TRUE(checker.isPending(first->id())) << "waited";
    EXPECT_TRUE(checker.isPending(selected->id())) << "selected, never checked";
    EXPECT_FALSE(checker.isPending(current->id()));
    EXPECT_FALSE(checker.isWaiting(first->id()));
}

TEST(SyntaxChecker, TheSettingSwitchesTheMarks)
{
    DocumentFixture f;
    SyntaxChecker &checker = f.workspace->syntax();
    const std::shared_ptr<EditorDocument> marked = f.open(f.write(QStringLiteral("a.R"), "a <- (\n"));
    marked->setDiagnostics({mark(2)}, marked->text());
    const qint64 revision = marked->diagnostics().revision;
    const std::shared_ptr<EditorDocument> pending = f.open(f.write(QStringLiteral("b.R"), "b <- (\n"));
    checker.schedule(pending, 60000);

    f.preferences.set(QStringLiteral("showSyntaxErrors"), false);
    checker.settingChanged();
    EXPECT_FALSE(checker.isPending(pending->id()));
    EXPECT_TRUE(marked->diagnostics().lines.isEmpty());
    EXPECT_EQ(marked->diagnostics().revision, revision + 1);
    EXPECT_EQ(marked->diagnosedText(), std::nullopt);
    checker.schedule(pending, 0);
    EXPECT_FALSE(checker.isPending(pending->id())) << "off: nothing is checked";

    f.preferences.set(QStringLiteral("showSyntaxErrors"), true);
    checker.settingChanged();
    EXPECT_TRUE(checker.isPending(pending->id())) << "the selected script, at once";
    EXPECT_FALSE(checker.isPending(marked->id()));
}

// R's start and every finished run reach the checker through the window's
// router: the scripts that found R busy are checked then.
TEST(SyntaxChecker, RStartingOrEndingARunWakesTheWaitingScripts)
{
    const std::pair<const char *, SessionEvent> cases[] = {
        {"ready", SessionEvent::Ready{}},
        {"a run finished", SessionEvent::ExecFinished{QStringLiteral("r1"), ExecResult::cancelled()}},
    };
    for (const auto &[name, event] : cases) {
        SCOPED_TRACE(name);
        DocumentFixture f;
        SyntaxChecker &checker = f.workspace->syntax();
        const std::shared_ptr<EditorDocument> script = f.open(f.write(QStringLiteral("a.R"), "a <- (\n"));
        checker.schedule(script, 0);
        ASSERT_TRUE(test::waitUntil([&] { return checker.isWaiting(script->id()); }));
        f.workspace->session().onEvent()(event);
        EXPECT_TRUE(checker.isPending(script->id()));
        EXPECT_FALSE(checker.isWaiting(script->id()));
    }
}
