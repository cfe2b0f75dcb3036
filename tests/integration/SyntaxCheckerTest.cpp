// The syntax checker on the real R: marks appear after the pause in typing
// and go when the code is fixed, and nothing is checked while R is busy.
#include "../Vesk/Panes/DocumentFixture.h"
#include "RunHelpers.h"
#include "ScriptEditorHost.h"
#include "ValueAssertions.h"

#include <QDir>
#include <QElapsedTimer>

using namespace vesk;
using test::DocumentFixture;
using test::ScriptEditorHost;
using test::settled;

namespace {

bool marked(const EditorDocument &document)
{
    return !document.diagnostics().lines.isEmpty();
}

// The diagnostics are for the script's text as it is now.
bool current(const EditorDocument &document)
{
    return document.diagnosedText() == document.text();
}

} // namespace

TEST(SyntaxChecker, TypingMarksAndFixingClears)
{
    // The parse check's code file is private; it must go after the check.
    QTemporaryDir temporary;
    test::ScopedEnvironment environment;
    environment.set("TMPDIR", temporary.path());

    DocumentFixture f(true);
    f.workspace->startR(false);
    ASSERT_TRUE(settled(*f.workspace));
    const std::shared_ptr<EditorDocument> document = f.open(f.write(QStringLiteral("a.R"), "y <- 1\n"));
    ScriptEditorHost editor(*f.workspace, document);
    ASSERT_TRUE(test::waitUntil([&] { return current(*document); }));
    EXPECT_FALSE(marked(*document));

    editor.session().setSelection({qint64(document->text().size()), 0});
    editor.type(QStringLiteral("x <- (1 + "));
    EXPECT_FALSE(current(*document)) << "not before the pause";
    ASSERT_TRUE(test::waitUntil([&] { return current(*document) && marked(*document); }));
    EXPECT_EQ(document->diagnostics().lines.keys(), QList<int>{2});
    EXPECT_EQ(editor.session().marks().diagnostics().keys(), QList<qint64>{2});

    editor.type(QStringLiteral("2)"));
    ASSERT_TRUE(test::waitUntil([&] { return current(*document); }));
    EXPECT_FALSE(marked(*document));

    // Busy: the edit waits, and is checked a pause after R is free.
    std::optional<QElapsedTimer> free;
    f.workspace->run(QStringLiteral("Sys.sleep(1.5)"), ExecOrigin::console(), std::nullopt, 1, [&](const ExecResult &) {
        free.emplace();
        free->start();
    });
    ASSERT_TRUE(test::waitUntil([&] { return f.workspace->session().isExecuting(); }));
    editor.type(QStringLiteral("\nz <- )"));
    ASSERT_TRUE(test::waitUntil([&] { return f.workspace->syntax().isWaiting(document->id()); }));
    EXPECT_FALSE(current(*document));
    ASSERT_TRUE(test::waitUntil([&] { return current(*document); }, 30000));
    ASSERT_HAS_VALUE(free);
    EXPECT_GE(free->elapsed(), 600);
    EXPECT_EQ(document->diagnostics().lines.keys(), QList<int>{3});

    // A long script goes to R in a private file, which is gone afterwards.
    QString text;
    for (int i = 0; i < 300; ++i)
        text += QStringLiteral("value_%1 <- %1 + 1\n").arg(i);
    text += QStringLiteral("broken <- c(1,, \n");
    document->storeEditedText(text);
    f.workspace->syntax().schedule(document, 0);
    ASSERT_TRUE(test::waitUntil([&] { return current(*document); }, 30000));
    EXPECT_TRUE(marked(*document));
    EXPECT_TRUE(QDir(temporary.path()).entryList({QStringLiteral("vesk-parse-*")}, QDir::Files).isEmpty());

    f.workspace->shutDown();
}
