// Documents meeting the real R: files that R code writes reach open
// scripts, and the import code reads data files.
#include "../Vesk/Panes/DocumentFixture.h"

using namespace vesk;
using test::DocumentFixture;

namespace {

// Waits up to a minute for the session to report idle and returns false on timeout. Each test
// asserts it right after startR(), before it writes files or sends code.
bool idle(Workspace &workspace)
{
    return test::waitUntil([&] { return workspace.session().status() == RSession::Status::idle(); }, 60000);
}

// Turns the callback form of Workspace::run() into a blocking call: the callback fills result
// while waitUntil() polls for it. After a minute without an answer the test is marked failed and a
// cancelled result is returned, so callers still have a value to read.
ExecResult run(Workspace &workspace, const QString &code)
{
    std::optional<ExecResult> result;
    workspace.run(code, ExecOrigin::console(), std::nullopt, 1, [&](const ExecResult &r) { result = r; });
    EXPECT_TRUE(test::waitUntil([&] { return result.has_value(); }, 60000)) << code.toStdString();
    return result.value_or(ExecResult::cancelled());
}

// Makes an R string literal by adding double quotes. Nothing inside is escaped, so the path must
// hold no double quote or backslash.
QString literal(const QString &path)
{
    return QLatin1Char('"') + path + QLatin1Char('"');
}

} // namespace

TEST(Documents, FilesThatRWritesReachOpenScripts)
{
    DocumentFixture f(true);
    f.workspace->startR(false);
    ASSERT_TRUE(idle(*f.workspace));
    const QString clean = f.write(QStringLiteral("clean.R"), "a <- 1\n");
    const QString edited = f.write(QStringLiteral("edited.R"), "b <- 1\n");
    const std::shared_ptr<EditorDocument> cleanDocument = f.open(clean);
    const std::shared_ptr<EditorDocument> editedDocument = f.open(edited);
    // Left unsaved, this edit is what separates the two documents: the buffer says 2 while the
    // disk still says 1.
    editedDocument->setText(QStringLiteral("b <- 2 # mine\n"));

    // writeLines() puts sep after each element, so clean.R becomes "a <- 10\r\na\r\n". The doubled
    // backslashes leave \r\n in the R code, where R itself reads them as escapes.
    ASSERT_TRUE(run(*f.workspace, QStringLiteral("writeLines(c('a <- 10', 'a'), ") + literal(clean)
                                      + QStringLiteral(", sep = '\\r\\n'); writeLines('theirs', ") + literal(edited)
                                      + QLatin1Char(')'))
                    .ok);
    // The document's text has bare \n; the CRLF read from disk survives only as lineEnding().
    ASSERT_TRUE(test::waitUntil([&] { return cleanDocument->text() == QStringLiteral("a <- 10\na\n"); }));
    EXPECT_EQ(cleanDocument->lineEnding(), LineEnding::crlf);
    EXPECT_FALSE(cleanDocument->needsSave());
    // A document with unsaved edits is not reloaded: it is marked as changed and keeps its own
    // text.
    EXPECT_EQ(editedDocument->diskState(), DiskState::changed);
    EXPECT_EQ(editedDocument->text(), QStringLiteral("b <- 2 # mine\n"));

    ASSERT_TRUE(run(*f.workspace, QStringLiteral("invisible(file.remove(") + literal(clean) + QStringLiteral("))")).ok);
    ASSERT_TRUE(test::waitUntil([&] { return cleanDocument->diskState() == DiskState::deleted; }));
    EXPECT_EQ(editedDocument->diskState(), DiskState::changed) << "still waiting for the user";
}

TEST(Documents, ImportCodeReadsDataFiles)
{
    DocumentFixture f(true);
    f.workspace->startR(false);
    ASSERT_TRUE(idle(*f.workspace));
    // Neither file name is a valid R name: "if" is a reserved word, and "2024 sales" starts with a
    // digit and has a space. The check below expects dif and d2024_sales.
    const QString csv = f.write(QStringLiteral("if.csv"), "a,b\n1,2\n3,4\n");
    const QString tsv = f.write(QStringLiteral("2024 sales.tsv"), "x\ty\n5\t6\n");
    const QString rds = f.path(QStringLiteral("model.rds"));
    const QString rda = f.path(QStringLiteral("saved.rda"));
    // An .rds file stores no object name, so the import has to take "model" from the file name,
    // while save() records the name kept. Without rm(kept) the check would pass even if the .rda
    // were never loaded.
    ASSERT_TRUE(run(*f.workspace, QStringLiteral("saveRDS(letters, ") + literal(rds) + QStringLiteral("); kept <- 42; save(kept, file = ")
                                      + literal(rda) + QStringLiteral("); rm(kept)"))
                    .ok);
    for (const QString &file : {csv, tsv, rds, rda})
        f.store().open(QUrl::fromLocalFile(file));
    // stopifnot() raises an error at the first false condition, which clears ok. identical() also
    // compares types: the columns must come in as integers (2L, 4L), while kept stays the double
    // 42.
    const ExecResult check = run(*f.workspace, QStringLiteral("stopifnot(identical(dif$b, c(2L, 4L)), "
                                                              "identical(d2024_sales$y, 6L), "
                                                              "identical(model, letters), identical(kept, 42))"));
    EXPECT_TRUE(check.ok) << check.output.toStdString();
    EXPECT_TRUE(f.store().scripts().isEmpty()) << "imports open no script";
    // Each import but the .rda one ends in View(), which opens its data tab.
    QStringList tabs;
    // An item without data adds an empty string instead of being skipped, so an unexpected tab
    // breaks the comparison. The order counts too.
    for (const OpenItem &item : f.store().items())
        tabs.append(item.data() ? item.data()->expr() : QString());
    EXPECT_EQ(tabs, (QStringList{QStringLiteral("dif"), QStringLiteral("d2024_sales"), QStringLiteral("model")}));
}

TEST(Documents, FileEditOpensTheFileInATab)
{
    DocumentFixture f(true);
    f.workspace->startR(false);
    ASSERT_TRUE(idle(*f.workspace));
    const QString existing = f.write(QStringLiteral("data.csv"), "a,b\n1,2\n");
    // Only a path so far: file.edit() has to create this file, whereas data.csv already exists.
    const QString made = f.path(QStringLiteral("new.R"));

    // A data file opens as text too: file.edit() asks to edit it.
    ASSERT_TRUE(run(*f.workspace, QStringLiteral("file.edit(") + literal(existing) + QStringLiteral(", ")
                                      + literal(made) + QLatin1Char(')'))
                    .ok);
    // The end of the R command does not promise open tabs, so both scripts are waited for before
    // they are dereferenced below.
    ASSERT_TRUE(test::waitUntil([&] {
        return f.store().script(QUrl::fromLocalFile(existing)) && f.store().script(QUrl::fromLocalFile(made));
    }));
    EXPECT_EQ(f.store().script(QUrl::fromLocalFile(existing))->text(), QStringLiteral("a,b\n1,2\n"));
    EXPECT_TRUE(QFileInfo::exists(made));
    EXPECT_EQ(f.store().script(QUrl::fromLocalFile(made))->text(), QString());

    const QString nowhere = f.path(QStringLiteral("missing/folder/x.R"));
    const qsizetype scripts = f.store().scripts().size();
    // The parent folder is missing, so the file cannot be created, yet the R command itself must
    // still succeed.
    ASSERT_TRUE(run(*f.workspace, QStringLiteral("file.edit(") + literal(nowhere) + QLatin1Char(')')).ok);
    ASSERT_TRUE(idle(*f.workspace));
    // A tab that must not open gives no event to wait for, so events run for 200 ms to let a wrong
    // one appear before the count is compared.
    test::pumpEvents(200);
    EXPECT_EQ(f.store().scripts().size(), scripts);
    EXPECT_FALSE(QFileInfo::exists(nowhere));
    bool told = false;
    // Looks through every console cell. Both fragments must be in the same message, and told stays
    // true once one matches.
    for (const ConsoleModel::Cell &cell : f.workspace->console().cells()) {
        for (const ConsoleModel::Item &item : cell.items) {
            if (const auto *message = std::get_if<ConsoleModel::Item::Message>(&item.kind))
                told = told || (message->text.contains(QStringLiteral("does not exist"))
                                && message->text.contains(QStringLiteral("x.R")));
        }
    }
    EXPECT_TRUE(told) << "the console says why nothing opened";
}
