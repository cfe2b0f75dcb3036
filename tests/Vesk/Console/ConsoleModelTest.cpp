/*
 * These tests drive a ConsoleModel through begin, append, flush, note, attach, finish and clear,
 * then read back its cells, its revision counter and its transcripts. Output and stderr text is
 * collected into runs and reaches a cell at a flush, which comes from a timer or from a direct
 * call, so most tests flush before they look at items. The later tests turn cells into ConsoleRow
 * lists and check which rows appear, their gaps and their identities. Cells built by hand are used
 * where a test needs exact pieces that do not depend on how the model batches them.
 */
#include "Console/ANSIText.h"
#include "Console/ConsoleModel.h"
#include "Console/ConsoleRow.h"
#include "Console/OutputRun.h"
#include "Overloaded.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

using namespace vesk;
using Item = ConsoleModel::Item;
using State = ConsoleModel::Cell::State;

namespace {

// Reduces a cell to the variant index of each item, so a test can compare the order of kinds
// without the text. The numbers depend on the order of the alternatives in Item::Kind: Output is 0
// and Message is 3, so reordering that variant breaks the expected lists here.
QList<qsizetype> kinds(const ConsoleModel::Cell &cell)
{
    QList<qsizetype> out;
    for (const Item &item : cell.items)
        out.append(qsizetype(item.kind.index()));
    return out;
}

ExecResult okResult()
{
    ExecResult result;
    result.ok = true;
    return result;
}

// An empty detail leaves the field unset rather than set to an empty string. The two would not
// compare equal, so expected changes built without a detail match only changes that have none.
WorkspaceChange change(WorkspaceChange::Kind kind, const QString &name, const QString &detail = QString())
{
    WorkspaceChange c;
    c.kind = kind;
    c.name = name;
    if (!detail.isEmpty())
        c.detail = detail;
    return c;
}

} // namespace

TEST(ConsoleModel, BatchesInterleavedStreamsIntoRunsInOrder)
{
    ConsoleModel model;
    model.begin("r1", "f()", ExecOrigin::console());
    model.append(Item::Output{"x"});
    model.append(Item::Stderr{"y"});
    model.append(Item::Output{"z"});
    // Empty output must leave no trace: it adds no fourth item and no further revision step below.
    model.append(Item::Output{""});
    EXPECT_TRUE(model.isFlushScheduled());
    // Read after begin and the appends, so that only the steps made by the timed flush are
    // counted.
    const qint64 before = model.revision();
    // No direct flush here: the event loop has to run the scheduled one, which shows that append
    // alone is enough to get text into the cell.
    ASSERT_TRUE(test::waitUntil([&] { return !model.isFlushScheduled(); }));
    // One step for each run that is shown, x, y and z, and not one for the whole batch.
    EXPECT_EQ(model.revision(), before + 3);
    const ConsoleModel::Cell &cell = model.cells().last();
    ASSERT_EQ(cell.items.size(), 3);
    EXPECT_EQ(cell.items[0].kind, Item::Kind(Item::Output{"x"}));
    EXPECT_EQ(cell.items[1].kind, Item::Kind(Item::Stderr{"y"}));
    EXPECT_EQ(cell.items[2].kind, Item::Kind(Item::Output{"z"}));
}

// A run keeps its item id while it grows, so whoever holds that id still finds the same item after
// a later flush. Text that arrives in a new batch joins the open run ("a" then "b" gives "ab")
// until an item of another kind closes it.
TEST(ConsoleModel, OneRunGrowsAcrossBatchesAndAMessageStartsANewOne)
{
    ConsoleModel model;
    model.begin("r1", "f()", ExecOrigin::console());
    model.append(Item::Output{"a"});
    model.flush();
    const QUuid first = model.cells().last().items[0].id;
    model.append(Item::Output{"b"});
    model.flush();
    ASSERT_EQ(model.cells().last().items.size(), 1);
    EXPECT_EQ(model.cells().last().items[0].id, first);
    EXPECT_EQ(model.cells().last().items[0].kind, Item::Kind(Item::Output{"ab"}));
    model.append(Item::Output{"c"});
    model.append(Item::Message{"m"});
    model.append(Item::Output{"d"});
    model.flush();
    // The pending "c" still joins the run that stood before the message, giving "abc", while "d"
    // comes after it and opens an item of its own. Pending text must therefore be placed before
    // the message goes in.
    EXPECT_EQ(kinds(model.cells().last()), (QList<qsizetype>{0, 3, 0}));
    EXPECT_EQ(model.cells().last().items[0].kind, Item::Kind(Item::Output{"abc"}));
}

// R's console puts a message after one without its line feed on the same
// line ("starting httpd help server ... done").
TEST(ConsoleModel, AMessageWithoutItsLineFeedIsContinuedByTheNext)
{
    ConsoleModel model;
    model.begin("r1", "f()", ExecOrigin::console());
    model.append(Item::Message{"starting ..."});
    model.append(Item::Message{" done\n"});
    model.append(Item::Message{"next\n"});
    model.append(Item::Message{"open"});
    model.append(Item::Output{"out\n"});
    model.append(Item::Message{"after\n"});
    model.flush();
    const QList<Item> &items = model.cells().last().items;
    // Six appends give five items, because only " done\n" is joined to the message before it.
    // "open" has no line feed either, but the output after it closes it, so "after\n" stands alone
    // as the fifth item.
    ASSERT_EQ(items.size(), 5);
    EXPECT_EQ(items[0].kind, Item::Kind(Item::Message{"starting ... done\n"}));
    EXPECT_EQ(items[1].kind, Item::Kind(Item::Message{"next\n"}));
    EXPECT_EQ(items[2].kind, Item::Kind(Item::Message{"open"}));
    EXPECT_EQ(items[4].kind, Item::Kind(Item::Message{"after\n"}));
}

// The delay until the next flush depends on the size of the batch just flushed: 3999 gives 40, and
// 4000 is the first size that gives 120. The order of the cases matters, since the last one shows
// that an empty batch brings the delay back down to 40 after a large one.
TEST(ConsoleModel, FlushDelayFollowsTheLastBatchSize)
{
    ConsoleModel model;
    const struct {
        int bytes;
        int delay;
    } cases[] = {{3999, 40}, {4000, 120}, {0, 40}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.bytes);
        model.append(Item::Output{QString(c.bytes, QLatin1Char('a'))});
        model.flush();
        EXPECT_EQ(model.nextFlushDelay(), c.delay);
    }
}

// A run is stored in chunks, and once there are too many the middle ones are replaced by a marker
// that counts their lines. The 5000 lines here make 25 chunks of 200; 20 chunks stay, so 5 are
// dropped and the marker says 1000. The 21 items are the first chunk, the marker and the newest
// 19.
TEST(ConsoleModel, ManyChunksKeepTheFirstAMarkerAndTheNewest)
{
    ConsoleModel model;
    model.begin("r1", "f()", ExecOrigin::console());
    QString lines;
    for (int i = 0; i < 200 * 25; ++i)
        lines += QStringLiteral("line\n");
    model.append(Item::Output{lines});
    model.flush();
    const ConsoleModel::Cell &cell = model.cells().last();
    ASSERT_EQ(cell.items.size(), 21);
    EXPECT_EQ(cell.items[1].kind, Item::Kind(Item::Omitted{1000, false}));
}

// Flushing only on every tenth block mixes direct flushes with large amounts of pending text, and
// the bound must hold for both. A line is 40 characters, so 40 million go in and at most 20 * 6100
// = 122,000 may stay. That is room for some 3,050 lines, which is why the marker must count more
// than 990,000 of the million.
TEST(ConsoleModel, MillionLinesStayWithinTheCellBound)
{
    ConsoleModel model;
    model.begin("r1", "f()", ExecOrigin::console());
    const QString block = QStringLiteral("[1] 0.123456789 progress line of output\n").repeated(1000);
    for (int i = 0; i < 1000; ++i) {
        model.append(Item::Output{block});
        if (i % 10 == 0)
            model.flush();
    }
    model.flush();
    const ConsoleModel::Cell &cell = model.cells().last();
    qsizetype stored = 0;
    for (const Item &item : cell.items) {
        if (const auto *output = std::get_if<Item::Output>(&item.kind))
            stored += output->text.size();
    }
    EXPECT_LE(cell.items.size(), 21);
    EXPECT_LE(stored, 20 * 6100);
    const auto *marker = std::get_if<Item::Omitted>(&cell.items[1].kind);
    ASSERT_NE(marker, nullptr);
    EXPECT_GT(marker->lines, 990000);
}

// Output past the pending limit goes into its run as it comes, and the
// cell shows it only at the next flush, once; a run of the other stream in
// between shows too, in order, and the batch counts every byte.
TEST(ConsoleModel, ALineOfMillionsOfCharactersIsShownAtTheFlush)
{
    ConsoleModel model;
    model.begin("r1", "cat(strrep('x', 3e6))", ExecOrigin::console());
    const qint64 before = model.revision();
    const QString share(700'000, u'x');
    model.append(Item::Output{share});
    model.append(Item::Output{share});
    EXPECT_EQ(model.revision(), before) << "nothing shown before the flush";
    // A run that ends shows as it stands when the next begins.
    model.append(Item::Stderr{QStringLiteral("warning\n")});
    model.append(Item::Output{share});
    model.append(Item::Output{share + QStringLiteral("END")});
    // By now the first output run and the stderr run have each been shown once, because a later
    // run began. The second output run is still open and waits for the flush, which adds the third
    // step.
    EXPECT_EQ(model.revision(), before + 2);
    EXPECT_TRUE(model.isFlushScheduled());
    model.flush();
    EXPECT_EQ(model.revision(), before + 3);
    // Four shares, the 8 characters of "warning\n" and the 3 of "END", 2,800,011 in all. Text that
    // went past the pending limit before the flush has to be counted as well.
    EXPECT_EQ(model.lastBatchBytes(), 4 * 700'000 + 8 + 3);
    const ConsoleModel::Cell &cell = model.cells().last();
    ASSERT_GE(cell.items.size(), 5);
    // The first output run takes its first chunk, the marker and its remaining defaultMaxChunks -
    // 1 chunks, so the stderr item comes right after those.
    const qsizetype stderrAt = 1 + 1 + (OutputRun::defaultMaxChunks - 1);
    ASSERT_LT(stderrAt, cell.items.size());
    // The marker counts line feeds, not characters. The dropped text has none, so it says 0 lines
    // although many characters are gone.
    EXPECT_EQ(cell.items[1].kind, Item::Kind(Item::Omitted{0, false}));
    EXPECT_EQ(cell.items[stderrAt].kind, Item::Kind(Item::Stderr{QStringLiteral("warning\n")}));
    const auto *last = std::get_if<Item::Output>(&cell.items.last().kind);
    ASSERT_NE(last, nullptr);
    EXPECT_TRUE(last->text.endsWith(QStringLiteral("xEND")));
    // Two output runs, each with its full number of chunks and a marker, and the one stderr item
    // between them. The chunk limit applies to each run and not to the cell as a whole.
    EXPECT_EQ(cell.items.size(), 2 * (OutputRun::defaultMaxChunks + 1) + 1);
    model.flush();
    EXPECT_EQ(model.revision(), before + 3) << "a second flush has nothing to show";
}

// Follows cells from opening to clearing. An item that arrives with no open cell gets a system
// cell, which stays Running until settle. A note is a cell of its own that is Done at once, and
// finish looks its cell up by exec id, so it can still change one that is no longer the last.
TEST(ConsoleModel, CellLifecycle)
{
    ConsoleModel model;
    model.append(Item::Message{"stray"});
    ASSERT_EQ(model.cells().size(), 1);
    EXPECT_EQ(model.cells()[0].origin, ExecOrigin::system());
    EXPECT_EQ(model.cells()[0].state, State::Running);
    model.settle();
    EXPECT_EQ(model.cells()[0].state, State::Done);

    model.begin("r1", "stop('x')", ExecOrigin::console());
    model.note(QStringLiteral("hello"));
    model.append(Item::Output{"late"});
    model.flush();
    // The four are the settled system cell, r1, the note and a new system cell for "late". Output
    // after a note does not go back to r1, even though r1 has not finished.
    ASSERT_EQ(model.cells().size(), 4);
    EXPECT_EQ(model.cells()[2].state, State::Done);
    EXPECT_EQ(model.cells()[3].state, State::Running);
    ExecResult failed;
    failed.error = RErrorInfo{"x", std::nullopt, {}, false};
    model.finish("r1", failed);
    EXPECT_EQ(model.cells()[1].state, State::Failed);
    ExecResult both = failed;
    both.interrupted = true;
    model.finish("r1", both);
    // A result with both an error and an interrupt counts as interrupted. The second finish also
    // shows that a cell's state can be set again after the first.
    EXPECT_EQ(model.cells()[1].state, State::Interrupted);
    const qint64 revision = model.revision();
    // An exec id that no cell has is ignored, and the revision stays as it is, so nothing is
    // redrawn for it.
    model.finish("r9", okResult());
    EXPECT_EQ(model.revision(), revision);

    model.begin("r2", "plot(1)", ExecOrigin::console());
    model.append(Item::Plot{3});
    // The same plot number again adds no second item.
    model.append(Item::Plot{3});
    EXPECT_EQ(model.cells().last().items.size(), 1);

    model.append(Item::Output{"pending"});
    model.clear();
    EXPECT_TRUE(model.cells().isEmpty());
    // Gives a flush that was scheduled before clear the time to run. If clear left the pending
    // text in place, that flush would bring back a cell here.
    test::pumpEvents(200);
    EXPECT_TRUE(model.cells().isEmpty());
}

// The model holds at most 500 cells and drops the oldest: after r0 to r500 the last is still r500.
// Output that comes after r500 has finished goes into a cell without an exec id, and that cell is
// kept just before r501, at index 498 of 0 to 499.
TEST(ConsoleModel, BeginKeepsFiveHundredCellsAndDropsAnEmptySystemCell)
{
    ConsoleModel model;
    for (int i = 0; i < 501; ++i)
        model.begin(QStringLiteral("r%1").arg(i), "1", ExecOrigin::console());
    EXPECT_EQ(model.cells().size(), 500);
    EXPECT_EQ(model.cells().last().execID, QStringLiteral("r500"));
    model.finish("r500", okResult());
    model.append(Item::Output{"x"});
    model.begin("r501", "1", ExecOrigin::console());
    EXPECT_EQ(model.cells().size(), 500);
    EXPECT_FALSE(model.cells()[498].execID.has_value());
}

// Changes attached to the same cell are merged by name into their net effect. Added then removed
// cancels out (x), changed then removed is a removal (y), and added then changed stays an addition
// with the newer detail (z goes from "1" to "2").
TEST(ConsoleModel, AttachMergesChangesWithinACell)
{
    using K = WorkspaceChange::Kind;
    ConsoleModel model;
    model.begin("r1", "x", ExecOrigin::console());
    model.attach({change(K::Added, "x"), change(K::Changed, "y"), change(K::Added, "z", "1")});
    model.attach({change(K::Removed, "x"), change(K::Removed, "y"), change(K::Changed, "z", "2")});
    const QList<WorkspaceChange> &changes = model.cells().last().changes;
    ASSERT_EQ(changes.size(), 2);
    EXPECT_EQ(changes[0], change(K::Removed, "y"));
    EXPECT_EQ(changes[1], change(K::Added, "z", "2"));
    model.note("n");
    model.attach({change(K::Added, "w")});
    // Changes are not put on a note's cell, even when it is the last one.
    EXPECT_TRUE(model.cells().last().changes.isEmpty());
}

// cli's progress bar in a console that redraws lines: each update starts
// and ends with a carriage return, and the bar's end writes it over with
// spaces; a line then written goes over those, as in a terminal.
TEST(ConsoleModel, ACarriageReturnInMessagesRedrawsTheOpenLine)
{
    ConsoleModel model;
    model.begin("r1", "f()", ExecOrigin::console());
    model.append(Item::Message{"\rCrunching \x1b[32m\u25A0\u25A0   \x1b[39m  33% | ETA:  1s\r"});
    model.append(Item::Message{"\rCrunching \x1b[32m\u25A0\u25A0\u25A0\u25A0 \x1b[39m  67% | ETA:  0s\r"});
    // No flush is needed before this: messages go into the cell at once, unlike output and stderr.
    // The second update replaced the first instead of adding an item.
    ASSERT_EQ(model.cells().last().items.size(), 1);
    const auto *bar = std::get_if<Item::Message>(&model.cells().last().items[0].kind);
    ASSERT_TRUE(bar);
    EXPECT_EQ(ANSIText::strip(bar->text), QStringLiteral("Crunching \u25A0\u25A0\u25A0\u25A0   67% | ETA:  0s"));
    EXPECT_TRUE(bar->text.contains(QStringLiteral("32m"))) << "in its colours";
    model.append(Item::Message{QStringLiteral("\r") + QString(40, u' ') + QStringLiteral("\r")});
    // The item still exists with 40 spaces as its text, yet it gives no row, so the one row left
    // is the cell's header.
    const QList<ConsoleRow> cleared = ConsoleRow::rows(model.cells(), false, true);
    EXPECT_EQ(cleared.size(), 1) << "a cleared open line shows no row";
    model.append(Item::Message{"\u2714 Crunched\n"});
    model.append(Item::Message{"next\n"});
    const QList<Item> &items = model.cells().last().items;
    ASSERT_EQ(items.size(), 2);
    // The new text is 10 characters long and covers the first 10 of the 40 spaces, so 30 are left
    // between it and the line feed.
    EXPECT_EQ(items[0].kind, Item::Kind(Item::Message{QStringLiteral("\u2714 Crunched") + QString(30, u' ') + "\n"}));
    EXPECT_EQ(items[1].kind, Item::Kind(Item::Message{"next\n"}));
    EXPECT_EQ(ConsoleRow::rows(model.cells(), false, true).size(), 3);
}

// A knit's cell says what it does in place of the kernel call it runs.
TEST(ConsoleModel, CodeGivenATitleShowsTheTitleAndKeepsNoCode)
{
    ConsoleModel model;
    model.titleCode(QStringLiteral(".vesk$knit(\"/home/u/p/summary.Rmd\")"), QStringLiteral("Knit summary.Rmd"));
    model.begin("r1", QStringLiteral(".vesk$knit(\"/home/u/p/summary.Rmd\")"), ExecOrigin::editor("summary.Rmd"));
    model.append(Item::Error{RErrorInfo{"boom", std::nullopt, {}, false}});
    model.begin("r2", QStringLiteral("x <- 1"), ExecOrigin::console());
    const QList<ConsoleModel::Cell> &cells = model.cells();
    EXPECT_EQ(cells[0].title, QStringLiteral("Knit summary.Rmd"));
    EXPECT_EQ(cells[0].code, std::nullopt) << "nothing to run again, debug or hand an agent";
    EXPECT_EQ(cells[1].title, std::nullopt);
    EXPECT_EQ(cells[1].code, QStringLiteral("x <- 1"));
    EXPECT_EQ(ConsoleRow::rows(std::span(cells).first(1), false, true).size(), 2) << "a header and the error";
    EXPECT_EQ(model.transcript(2, 1000), QStringLiteral("# Knit summary.Rmd\nError: boom\n> x <- 1"));
    EXPECT_EQ(model.lastFailedCode(), std::nullopt);
}

// Within one cell the first error counts, not the latest. An error that arrives after the cell has
// finished belongs to a new cell without code, so lastError moves on to it while lastFailedCode
// becomes empty instead of still naming f().
TEST(ConsoleModel, LastErrorAndFailedCode)
{
    ConsoleModel model;
    model.begin("r1", "f()", ExecOrigin::console());
    model.append(Item::Error{RErrorInfo{"first", std::nullopt, {}, false}});
    model.append(Item::Error{RErrorInfo{"second", std::nullopt, {}, false}});
    EXPECT_EQ(model.lastError()->message, QStringLiteral("first"));
    EXPECT_EQ(model.lastFailedCode(), QStringLiteral("f()"));
    model.finish("r1", okResult());
    model.append(Item::Error{RErrorInfo{"stray", std::nullopt, {}, false}});
    EXPECT_EQ(model.lastError()->message, QStringLiteral("stray"));
    EXPECT_EQ(model.lastFailedCode(), std::nullopt);
}

TEST(ConsoleModel, TranscriptExport)
{
    // The line counts in omittedText are grouped by the default locale, so "1,204" depends on
    // this. The setting is global to the process and stays in force for tests that run after this
    // one.
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    ConsoleModel model;
    model.begin("r1", "x <- 1\ny", ExecOrigin::console());
    model.append(Item::Output{"\x1b[31mred\x1b[0m\n"});
    model.append(Item::Warning{"careful", std::nullopt});
    model.append(Item::Error{RErrorInfo{"bad", QStringLiteral("f(x)"), {}, false}});
    model.append(Item::Plot{2});
    model.note("note");
    EXPECT_EQ(model.transcript(12, 12000),
              QStringLiteral("> x <- 1\n+ y\nred\nWarning: careful\nError in f(x): bad\n[plot 2]\n# note"));
    // Past the character limit the end of the text is kept and an ellipsis is put in front, so 3
    // characters of "# note" leave "ote".
    EXPECT_EQ(model.transcript(1, 3), QStringLiteral("\u2026ote"));
    EXPECT_EQ(model.transcript(0, 100), QString());

    // A copy, because clear removes the cell from the model and a reference into its list would
    // not outlive that.
    const ConsoleModel::Cell cell = model.cells().first();
    model.clear();
    // The transcript of a single cell leaves out the code and the plot. The output keeps its own
    // line feed here and the parts are joined with another, hence the blank line after "red".
    EXPECT_EQ(model.transcript(cell), QStringLiteral("red\n\nWarning: careful\nError in f(x): bad"));

    const QList<Item> items = {{QUuid::createUuid(), Item::Output{"a"}}, {QUuid::createUuid(), Item::Omitted{250, false}},
                               {QUuid::createUuid(), Item::Output{"b"}}, {QUuid::createUuid(), Item::Output{"c"}},
                               {QUuid::createUuid(), Item::Plot{1}},     {QUuid::createUuid(), Item::Output{"d"}}};
    // Neighbouring outputs are joined into one part, "b" and "c" to "bc". The plot gives no part
    // of its own but still separates "bc" from "d".
    EXPECT_EQ(ConsoleModel::plainParts(items, false),
              (QStringList{"a", QStringLiteral("\u2026 250 lines not shown \u2026"), "bc", "d"}));
    EXPECT_EQ(ConsoleModel::omittedText(1), QStringLiteral("\u2026 1 line not shown \u2026"));
    EXPECT_EQ(ConsoleModel::omittedText(1204), QStringLiteral("\u2026 1,204 lines not shown \u2026"));
}

// The second argument of rows decides whether the row for workspace changes is included, and the
// third whether the span starts at the top of the console, where the first row has no gap.
TEST(ConsoleRow, GapsFollowStreamsAndCells)
{
    ConsoleModel model;
    model.begin("r1", "f()", ExecOrigin::console());
    model.append(Item::Output{"a"});
    model.append(Item::Message{"m"});
    model.append(Item::Output{"b"});
    model.append(Item::Stderr{"e"});
    model.flush();
    model.attach({change(WorkspaceChange::Kind::Added, "x")});
    model.note("n");
    const QList<ConsoleModel::Cell> &cells = model.cells();

    QList<double> gaps;
    for (const ConsoleRow &row : ConsoleRow::rows(cells, true, true))
        gaps.append(row.gap);
    // Seven rows: code, "a", "m", "b", "e", the changes and the note. Each change of stream within
    // the cell gets 5, the start of the next cell 10.
    EXPECT_EQ(gaps, (QList<double>{0, 5, 5, 5, 5, 5, 10}));

    const QList<ConsoleRow> hidden = ConsoleRow::rows(cells, false, false);
    EXPECT_EQ(hidden.size(), 6);
    EXPECT_EQ(hidden.first().gap, 10);
    EXPECT_EQ(hidden.first().id, (ConsoleRow::ID{ConsoleRow::ID::Kind::Code, cells[0].id}));

    const QList<ConsoleRow> whole = ConsoleRow::rows(cells, true, true);
    // Rows made for part of the cells and then for the rest must equal those made in one go, so a
    // caller can rebuild only some cells. This holds only if the later part is passed false as its
    // third argument, or its first gap would be 0 instead of 10.
    QList<ConsoleRow> split = ConsoleRow::rows(std::span(cells).first(1), true, true);
    split += ConsoleRow::rows(std::span(cells).subspan(1), true, false);
    EXPECT_EQ(split, whole);
    EXPECT_TRUE(ConsoleRow::rows({}, true, true).isEmpty());
}

// The pieces of one line are one row, under the first piece's identity;
// a line feed, another stream or another kind of item ends the line.
TEST(ConsoleRow, PiecesOfOneLineAreOneRow)
{
    ConsoleModel::Cell cell;
    cell.id = QUuid::createUuid();
    cell.code = QStringLiteral("f()");
    const auto item = [](Item::Kind kind) { return Item{QUuid::createUuid(), std::move(kind)}; };
    cell.items = {item(Item::Output{"xxx"}), item(Item::Output{"\x1b[1myyy"}), item(Item::Output{"zz\n"}),
                  item(Item::Output{"next\n"}), item(Item::Output{"open"}), item(Item::Stderr{"err"}),
                  item(Item::Stderr{"or\n"}), item(Item::Output{"on"}), item(Item::Message{"m"}),
                  item(Item::Output{"after"})};
    QStringList texts;
    QList<QUuid> ids;
    for (const ConsoleRow &row : ConsoleRow::rows(std::span(&cell, 1), false, true)) {
        const auto *shown = std::get_if<Item>(&row.part);
        // Rows that do not hold an item, such as the code header, are skipped.
        if (!shown)
            continue;
        ids.append(row.id.uuid);
        std::visit(Overloaded{[&](const OneOf<Item::Output, Item::Stderr, Item::Message> auto &kind) {
                                  texts.append(kind.text);
                              },
                              [&](const auto &) { texts.append(QStringLiteral("?")); }},
                   shown->kind);
    }
    EXPECT_EQ(texts, (QStringList{"xxx\x1b[1myyyzz\n", "next\n", "open", "error\n", "on", "m", "after"}));
    EXPECT_EQ(ids.first(), cell.items[0].id);
    // The fourth row is "error\n", which takes its id from "err", item 5, and not from the piece
    // that ends the line.
    EXPECT_EQ(ids[3], cell.items[5].id);
}
