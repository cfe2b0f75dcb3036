// The Packages and History tabs without R: the packages pane's states,
// status line, menu and install sheet over a store filled here, and the
// history's filter, selection, insert and console actions. Screens of
// both in both appearances.
#include "App/ConsoleSession.h"
#include "App/Workspace.h"
#include "App/WorkspaceViewState.h"
#include "Editor/CodeEditorView.h"
#include "Editor/EditorConfiguration.h"
#include "Editor/EditorSession.h"
#include "Editor/VeskTextView.h"
#include "Panes/DocumentStore.h"
#include "Panes/EditorDocument.h"
#include "Panes/PackageStore.h"
#include "Preferences/Preferences.h"
#include "Views/Controls/SearchField.h"
#include "Views/History/HistoryListModel.h"
#include "Views/History/HistoryPane.h"
#include "Views/Packages/InstallPackagesSheet.h"
#include "Views/Packages/PackageRow.h"
#include "Views/Packages/PackagesPane.h"
#include "Views/PaneEmptyState.h"
#include "Views/Palette/PaletteCommands.h"

#include "../../Screens.h"
#include "TestSupport.h"
#include "ValueAssertions.h"

#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QClipboard>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

using namespace vesk;
using test::waitUntil;

namespace {

// Members are built in the order declared, so the folder exists before the preferences path is
// formed inside it. They go in reverse, so the workspace is destroyed before the preferences it
// was built from, and the folder outlasts both.
struct PanesFixture {
    QTemporaryDir folder;
    Preferences preferences{folder.filePath(QStringLiteral("preferences.json"))};
    std::unique_ptr<Workspace> workspace;
    // A fixed start in place of the wall clock keeps the recorded times independent of when the
    // test runs.
    QDateTime clock = QDateTime::fromString(QStringLiteral("2026-03-01T14:05:00Z"), Qt::ISODate);

    PanesFixture()
    {
        preferences.registerDefaults();
        Workspace::Services services;
        services.historyFolder = folder.filePath(QStringLiteral("History"));
        // Reporting no R, whatever the machine has installed, is what makes the tests below meet
        // "R is not running."
        services.findR = [](const QString &) { return std::nullopt; };
        // The lambda reads the member at each call, so moving the clock forward in record() is
        // seen by the workspace without handing it a new clock.
        services.clock = [this] { return clock; };
        workspace = std::make_unique<Workspace>(preferences, services);
        // The history folder lies in the new temporary folder, so each test starts with an empty
        // history whatever ran before it.
        workspace->loadHistory();
    }
    // The shutdown happens in the destructor's body, while the clock, preferences and folder still
    // exist. Tests declare their panes after the fixture, so the panes are gone by then.
    ~PanesFixture() { workspace->shutDown(); }
    void record(const QString &code, const std::optional<QString> &origin = std::nullopt)
    {
        // Sixty-one seconds puts successive entries in different minutes: the first is at
        // 14:06:01, the second at 14:07:02. Entries therefore have distinct times even when read
        // to the minute.
        clock = clock.addSecs(61);
        workspace->consoleHistory().record(code, origin);
    }
};

// Keeps the order of the entries, so comparing the result with a list checks the order as well as
// the content.
QStringList codes(const QList<HistoryEntry> &entries)
{
    QStringList out;
    for (const HistoryEntry &entry : entries)
        out.append(entry.code);
    return out;
}

} // namespace

TEST(PackagesPane, EmptyStatesStatusAndMenu)
{
    PanesFixture f;
    PackagesPane pane(*f.workspace);
    pane.resize(300, 500);
    // Without R the listing fails at once.
    ASSERT_TRUE(waitUntil([&] { return !f.workspace->packages().isLoading(); }));
    // The failed listing has to settle before this point, because the pane's content depends on
    // whether the store is still loading.
    EXPECT_EQ(pane.content(), PackagesPane::Content::Empty);
    EXPECT_EQ(pane.emptyState()->message(), QStringLiteral("R is not running."));
    EXPECT_TRUE(pane.emptyState()->suggestions().isEmpty());
    EXPECT_FALSE(pane.showsStatus());
    EXPECT_TRUE(pane.installButton()->isEnabled());
    const QList<QAction *> actions = pane.moreMenu()->actions();
    ASSERT_EQ(actions.size(), 4);
    EXPECT_EQ(actions[0]->text(), QStringLiteral("Check for Updates"));
    // The count is part of the text even at zero, and the disabled state checked next is what
    // tells the user there is nothing to update.
    EXPECT_EQ(actions[1]->text(), QStringLiteral("Update All (0)"));
    EXPECT_FALSE(actions[1]->isEnabled());
    EXPECT_TRUE(actions[2]->isSeparator());
    EXPECT_EQ(actions[3]->text(), QStringLiteral("Refresh"));
    // A failed check shows in red in the status line.
    actions[0]->trigger();
    // The check ends some time after the trigger, so the test waits for the error to reach the
    // store before reading the label.
    ASSERT_TRUE(waitUntil([&] { return f.workspace->packages().updateError().has_value(); }));
    EXPECT_TRUE(pane.showsStatus());
    // The store's error text follows a fixed prefix, and the apostrophe is the typographic one, so
    // a plain ' would not match.
    EXPECT_EQ(pane.statusLabel()->text(), QStringLiteral("Couldn\u2019t check for updates: R is not running."));
    test::inBothAppearances([&](const QString &suffix) { test::saveScreen(pane, "packages-empty" + suffix); });
}

// The field is the store's filter: typing sets it, the clear button
// empties it, and a filter set elsewhere shows in the field.
TEST(PackagesPane, TheFilterFieldIsTheStoresFilter)
{
    PanesFixture f;
    PackagesPane pane(*f.workspace);
    pane.resize(300, 500);
    QLineEdit *field = pane.filterField();
    EXPECT_EQ(field->placeholderText(), QStringLiteral("Filter packages"));
    // Real key events go through the field's own editing path, where setText would skip the
    // handling of keys.
    QTest::keyClicks(field, QStringLiteral("gg"));
    EXPECT_EQ(f.workspace->packages().filter(), QStringLiteral("gg"));
    test::inBothAppearances([&](const QString &suffix) { test::saveScreen(pane, "packages-filtered" + suffix); });

    // The line edit sits directly inside the SearchField that holds the clear button. The cast
    // gives null if that nesting changes, which the assertion catches before the button is used.
    auto *search = qobject_cast<SearchField *>(field->parentWidget());
    ASSERT_NE(search, nullptr);
    // isHidden() asks whether the button itself was hidden. isVisible() would also depend on the
    // pane being on screen.
    ASSERT_FALSE(search->clearButton()->isHidden());
    search->clearButton()->click();
    EXPECT_TRUE(field->text().isEmpty());
    EXPECT_TRUE(f.workspace->packages().filter().isEmpty());
    EXPECT_TRUE(search->clearButton()->isHidden());

    // The other direction: the pane has to listen to the store, since nothing touches the field
    // here.
    f.workspace->packages().setFilter(QStringLiteral("dplyr"));
    EXPECT_EQ(field->text(), QStringLiteral("dplyr"));
}

TEST(PackagesPane, UpdateStatusTexts)
{
    // The first function answers a query and the second runs code. This one calls done before it
    // returns, so the results of checkUpdates() can be read on the next line without waiting. The
    // second is left empty because nothing is run here.
    PackageStore store({[](const QString &, QObject *, std::function<void(const Result<JSONValue> &)> done) {
                            done(JSONValue::array({}));
                        },
                        {}});
    // No check made yet gives no status at all, which differs from a check that found nothing:
    // that one gives the "up to date" text below.
    EXPECT_EQ(PackagesPane::updateStatus(store), std::nullopt);
    store.checkUpdates();
    ASSERT_HAS_VALUE(PackagesPane::updateStatus(store));
    EXPECT_EQ(PackagesPane::updateStatus(store)->text, QStringLiteral("All packages are up to date."));
    EXPECT_EQ(PackagesPane::updateStatus(store)->symbol, QStringLiteral("checkmark.circle"));
    // Filled before the store that captures it by reference, and declared first so that it
    // outlives that store. The entries are p0 to p11, each with an available version.
    JSONValue::Array twelve;
    for (int i = 0; i < 12; ++i)
        twelve.push_back(JSONValue::object({{"name", QStringLiteral("p%1").arg(i)}, {"available", "2"}}));
    PackageStore many({[&](const QString &, QObject *, std::function<void(const Result<JSONValue> &)> done) {
                           done(JSONValue(twelve));
                       },
                       {}});
    many.checkUpdates();
    EXPECT_EQ(PackagesPane::updateStatus(many)->text, QStringLiteral("12 updates available."));
    // Waiting updates are not an error, so the status must not be marked as the failed kind.
    EXPECT_FALSE(PackagesPane::updateStatus(many)->failed);
}

TEST(PackageRow, RemoveQuestionAbbreviatesOnlyTheHomeFolder)
{
    RPackage p;
    p.name = QStringLiteral("zoo");
    EXPECT_EQ(PackageRow::removeMessage(p), QStringLiteral("Remove the package \u201czoo\u201d?"));
    // The home folder is passed in as /home/bob, so the results don't depend on the machine.
    // /home/bobby begins with the same characters but is another folder: a bare prefix test would
    // turn it into ~by/R/lib, so the match has to end at a path separator. A package without a
    // library gets the general wording.
    const struct {
        std::optional<QString> library;
        QString text;
    } cases[] = {
        {std::nullopt, "This runs remove.packages() and deletes it from its library."},
        {QStringLiteral("/home/bob/R/lib"), "This runs remove.packages() and deletes it from ~/R/lib."},
        {QStringLiteral("/home/bobby/R/lib"), "This runs remove.packages() and deletes it from /home/bobby/R/lib."},
        {QStringLiteral("/usr/lib/R/library"), "This runs remove.packages() and deletes it from /usr/lib/R/library."},
    };
    for (const auto &c : cases) {
        p.library = c.library;
        EXPECT_EQ(PackageRow::removeInformativeText(p, QStringLiteral("/home/bob")), c.text);
    }
}

TEST(InstallPackagesSheet, SuggestionsFollowTheTextAndInstallCloses)
{
    QStringList ran;
    // Holding the callback here lets the test decide when the index arrives, so the loading state
    // can be examined before the answer is given.
    std::function<void(const Result<JSONValue> &)> pendingIndex;
    PackageStore store({[&](const QString &, QObject *, std::function<void(const Result<JSONValue> &)> done) {
                            pendingIndex = std::move(done);
                        },
                        [&](const QString &code, PackageStore::RunDone) { ran.append(code); }});
    // Created with new because the sheet deletes itself after an install. The guarded pointer
    // turns null when that happens, which is how the end of the test sees it.
    auto *sheet = new InstallPackagesSheet(store);
    QPointer<InstallPackagesSheet> guard(sheet);
    sheet->show();
    EXPECT_EQ(sheet->width(), InstallPackagesSheet::sheetWidth);
    EXPECT_TRUE(sheet->showsLoading());
    EXPECT_FALSE(sheet->installButton()->isEnabled());
    // Two names in one field: MASS is finished, and the part after the last separator, gg, is what
    // suggestions are made for.
    sheet->field()->setText(QStringLiteral("MASS, gg"));
    EXPECT_TRUE(sheet->suggestionButtons().isEmpty()) << "no index yet";
    ASSERT_TRUE(pendingIndex);
    pendingIndex(JSONValue::object(
        {{"names", JSONValue::array({"MASS", "GGally", "ggplot2", "ggrepel", "dplyr", "gganimate", "ggthemes",
                                     "ggforce", "ggraph", "ggpubr", "ggExtra", "ggtext"})}}));
    EXPECT_FALSE(sheet->showsLoading());
    // Ten of the twelve names begin with gg when case is ignored, leaving out MASS and dplyr.
    // Eight buttons show that the list is cut off at eight.
    ASSERT_EQ(sheet->suggestionButtons().size(), 8);
    // Matching ignores case and the first two suggestions keep the order of the index, so GGally
    // comes first and ggplot2 is the button at position 1.
    EXPECT_EQ(sheet->suggestionButtons()[0]->text(), QStringLiteral("GGally"));
    test::inBothAppearances([&](const QString &suffix) { test::saveScreen(*sheet, "install-sheet" + suffix); });
    sheet->suggestionButtons()[1]->click();
    // The click replaces the unfinished gg and keeps MASS. The names are joined again with spaces,
    // and the trailing space leaves the field ready for another name.
    EXPECT_EQ(sheet->field()->text(), QStringLiteral("MASS ggplot2 "));
    // Separators alone make no package name, so a text that is not empty can still have nothing to
    // install.
    sheet->field()->setText(QStringLiteral(" ,, "));
    EXPECT_FALSE(sheet->installButton()->isEnabled());
    // Called directly because a click on the disabled button would do nothing, so this tests the
    // method's own check for an empty list of names.
    sheet->install();
    EXPECT_TRUE(guard) << "nothing to install leaves it open";
    EXPECT_TRUE(ran.isEmpty());
    sheet->field()->setText(QStringLiteral("ggplot2, dplyr"));
    sheet->installButton()->click();
    // Several names become one call with a c(...) vector. A single name is passed as a plain
    // string, as the offline test shows.
    EXPECT_EQ(ran, QStringList({"install.packages(c(\"ggplot2\", \"dplyr\"))"}));
    // The sheet is not destroyed within the click, so the event loop has to turn before the guard
    // becomes null.
    EXPECT_TRUE(waitUntil([&] { return !guard; }));
}

// Offline: the index cannot be read. The sheet says so with a Retry in
// place of loading for ever, and a name typed by hand still installs.
TEST(InstallPackagesSheet, AFailedIndexShowsWhyWithARetryAndTypedNamesStillInstall)
{
    QStringList ran;
    // Counts the requests for the index, which tells a real new attempt from a sheet that merely
    // changes its labels.
    int asked = 0;
    std::function<void(const Result<JSONValue> &)> pendingIndex;
    PackageStore store({[&](const QString &, QObject *, std::function<void(const Result<JSONValue> &)> done) {
                            ++asked;
                            pendingIndex = std::move(done);
                        },
                        [&](const QString &code, PackageStore::RunDone) { ran.append(code); }});
    auto *sheet = new InstallPackagesSheet(store);
    QPointer<InstallPackagesSheet> guard(sheet);
    sheet->show();
    ASSERT_TRUE(pendingIndex);
    pendingIndex(Error{QStringLiteral("cannot open URL 'https://cloud.r-project.org/src/contrib/PACKAGES'")});
    EXPECT_FALSE(sheet->showsLoading());
    ASSERT_TRUE(sheet->showsFailure());
    EXPECT_EQ(sheet->failureLabel()->text(),
              QStringLiteral("Couldn\u2019t load the CRAN index: cannot open URL "
                             "'https://cloud.r-project.org/src/contrib/PACKAGES'"));
    test::inBothAppearances([&](const QString &suffix) { test::saveScreen(*sheet, "install-sheet-offline" + suffix); });

    // A sheet opened later tries again, and so does Retry.
    {
        // Constructing the sheet is enough to ask again, without showing it. A failed index is
        // therefore not kept as the final answer, while the request count rises from 1 to 2.
        auto *again = new InstallPackagesSheet(store);
        EXPECT_EQ(asked, 2);
        EXPECT_TRUE(again->showsLoading());
        // Both sheets follow the same store, so the new attempt also takes the failure off the one
        // opened earlier.
        EXPECT_FALSE(sheet->showsFailure());
        pendingIndex(Error{QStringLiteral("offline")});
        EXPECT_TRUE(again->showsFailure());
        // This sheet was never shown or closed, so the test deletes it. It must go before Retry,
        // so that the rest concerns the first sheet alone.
        delete again;
    }
    sheet->retryButton()->click();
    EXPECT_EQ(asked, 3);
    EXPECT_TRUE(sheet->showsLoading());
    EXPECT_FALSE(sheet->showsFailure());
    pendingIndex(Error{QStringLiteral("offline")});
    EXPECT_TRUE(sheet->showsFailure());

    // With the index still failed the name can't be checked against it, and the button depends on
    // the typed text instead.
    sheet->field()->setText(QStringLiteral("praise"));
    ASSERT_TRUE(sheet->installButton()->isEnabled());
    sheet->installButton()->click();
    EXPECT_EQ(ran, QStringList({"install.packages(\"praise\")"}));
    EXPECT_TRUE(waitUntil([&] { return !guard; }));
}

TEST(PackagesPane, PaletteRowSwitchesToPackagesAndOpensTheSheet)
{
    PanesFixture f;
    // Starting with the sidebar hidden and another tab chosen makes both changes visible below.
    // Otherwise the checks could pass without the action doing anything.
    f.workspace->viewState().setShowSidebar(false);
    f.workspace->viewState().setNavigatorTab(NavigatorTab::Files);
    bool found = false;
    // The row is found by title rather than by position, so adding commands to the table does not
    // break this test.
    for (const PaletteItem &item : PaletteCommands::items(*f.workspace)) {
        if (item.title != QStringLiteral("Install Packages\u2026"))
            continue;
        found = true;
        EXPECT_EQ(item.symbol, QStringLiteral("shippingbox"));
        item.action();
    }
    ASSERT_TRUE(found);
    EXPECT_EQ(f.workspace->viewState().navigatorTab(), NavigatorTab::Packages);
    EXPECT_TRUE(f.workspace->viewState().showSidebar());
    // No pane exists yet, so the request waits as a flag in the store until one is built.
    EXPECT_TRUE(f.workspace->packages().installPackagesRequested());
    // The pane takes the request when it is made.
    PackagesPane pane(*f.workspace);
    // The new pane clears the flag as it opens the sheet, so one request doesn't open the sheet a
    // second time.
    EXPECT_FALSE(f.workspace->packages().installPackagesRequested());
    ASSERT_NE(pane.installSheet(), nullptr);
    // Dismisses the sheet without installing, before the pane and the workspace are destroyed.
    pane.installSheet()->reject();
}

TEST(HistoryPane, FilterSelectionAndActions)
{
    PanesFixture f;
    HistoryPane pane(*f.workspace);
    pane.resize(300, 400);
    EXPECT_TRUE(pane.showsEmptyState());
    EXPECT_FALSE(pane.insertButton()->isEnabled());
    test::inBothAppearances([&](const QString &suffix) { test::saveScreen(pane, "history-empty" + suffix); });

    // LM is in capitals so that the filter "lm" below shows that matching ignores case.
    f.record(QStringLiteral("fit <- LM(y ~ x)"));
    f.record(QStringLiteral("summary(fit)"), QStringLiteral("analysis.R"));
    f.record(QStringLiteral("plot(cars)"));
    // Written without spaces on purpose: the filter made of one space must not find it.
    f.record(QStringLiteral("x<-1"));
    f.record(QStringLiteral("for (i in 1:3) {\n  print(i)\n  print(i * 2)\n  print(i * 3)\n}"));
    EXPECT_FALSE(pane.showsEmptyState());
    // The model lists the newest entry first, while history() runs from oldest to newest. Indices
    // into one therefore don't fit the other.
    EXPECT_EQ(codes(pane.model()->entries()).first().left(3), QStringLiteral("for")) << "newest first";
    test::inBothAppearances([&](const QString &suffix) { test::saveScreen(pane, "history" + suffix); });

    // A single space is a real filter and is not trimmed away: it leaves out summary(fit),
    // plot(cars) and x<-1, which hold no space.
    const struct {
        QString filter;
        QStringList shown;
    } filters[] = {
        {"lm", {"fit <- LM(y ~ x)"}},
        {" ", {"fit <- LM(y ~ x)"}},
        {"zzz", {}},
    };
    // Oldest first: 0 is the fit, 1 the summary, 2 the plot, 3 the assignment and 4 the loop. The
    // selection and the row menus below use these positions.
    const QList<HistoryEntry> history = f.workspace->consoleHistory().history();
    for (const auto &c : filters) {
        QStringList shown = codes(HistoryListModel::shown(history, c.filter));
        // The loop contains spaces too and is dropped here to keep the expected lists short, so
        // this table does not check whether it is shown.
        shown.removeIf([](const QString &code) { return code.startsWith(QStringLiteral("for")); });
        EXPECT_EQ(shown, c.shown) << c.filter.toStdString();
    }
    pane.filterField()->setText(QStringLiteral("zzz"));
    // The history holds five entries, so the empty state also stands for a filter that matches
    // nothing.
    EXPECT_TRUE(pane.showsEmptyState());
    pane.filterField()->setText(QStringLiteral("plot"));
    test::inBothAppearances([&](const QString &suffix) { test::saveScreen(pane, "history-filtered" + suffix); });
    // The field's clear button shows every entry again.
    auto *search = qobject_cast<SearchField *>(pane.filterField()->parentWidget());
    ASSERT_NE(search, nullptr);
    ASSERT_FALSE(search->clearButton()->isHidden());
    search->clearButton()->click();
    EXPECT_TRUE(pane.filterField()->text().isEmpty());
    EXPECT_EQ(pane.model()->entries().size(), 5);

    // Selected entries hidden by the filter still go in, oldest first.
    pane.filterField()->clear();
    // The ids are given out of order, 2, 0, 1, so that the result below can only be in order if
    // the pane sorts them by their place in the history.
    pane.setSelection({history[2].id, history[0].id, history[1].id});
    EXPECT_TRUE(pane.insertButton()->isEnabled());
    pane.filterField()->setText(QStringLiteral("plot"));
    EXPECT_EQ(codes(pane.selected()), QStringList({"fit <- LM(y ~ x)", "summary(fit)", "plot(cars)"}));

    // With a data tab selected the code goes into a new script.
    f.workspace->documents().openData(QStringLiteral("mtcars"), QStringLiteral("mtcars"));
    ASSERT_FALSE(f.workspace->documents().selected()->isScript());
    pane.insertButton()->click();
    ASSERT_TRUE(f.workspace->documents().selected()->isScript());
    // A newline follows each entry, including the last, so later text starts on a line of its own.
    EXPECT_EQ(f.workspace->documents().selected()->script()->text(),
              QStringLiteral("fit <- LM(y ~ x)\nsummary(fit)\nplot(cars)\n"));

    // Into a script on screen: one undo step named "Insert".
    std::shared_ptr<EditorDocument> script = f.workspace->documents().selected()->script();
    CodeEditorView view(&script->controller(), EditorConfiguration(13, 2, true, true, true, true));
    // Passes edits made in the view on to the document. The script is the context object, so the
    // connection ends if the document is destroyed.
    QObject::connect(&view, &CodeEditorView::textEdited, script.get(),
                     [&] { script->editorTextChanged(); });
    view.setText(script->text());
    view.show();
    EditorSession &session = *view.session();
    // The cursor is put at the very start, so the inserted code has to land in front of the text
    // already there.
    session.setSelection(TextRange{0, 0});
    pane.insertButton()->click();
    // Edits may still be pending in the session, so they are flushed before the text, selection
    // and undo name are read.
    session.flushPendingChanges();
    EXPECT_TRUE(session.text().startsWith(QStringLiteral("fit <- LM(y ~ x)\nsummary(fit)\nplot(cars)\nfit <- LM")));
    // The entries have 16, 12 and 10 characters and one newline each: 17 + 13 + 11 = 41. The
    // cursor ends up behind the inserted text with nothing selected.
    EXPECT_EQ(session.selection(), (TextRange{41, 0}));
    EXPECT_EQ(session.undoNames().undoName(), QStringLiteral("Insert"));

    // The row's menu.
    std::unique_ptr<QMenu> menu(pane.makeMenu(history[2], nullptr));
    QStringList items;
    for (QAction *a : menu->actions())
        items.append(a->text());
    EXPECT_EQ(items, QStringList({"Run", "Copy to Console", "Insert into Script", "Copy"}));
    f.workspace->consoleSession().setInput(QStringLiteral("typed"));
    menu->actions()[1]->trigger();
    EXPECT_EQ(f.workspace->consoleSession().input(), QStringLiteral("plot(cars)")) << "replaced, not appended";
    menu->actions()[3]->trigger();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("plot(cars)"));

    // Run on the newest entry records no duplicate.
    const qsizetype count = f.workspace->consoleHistory().history().size();
    // The loop is the last entry, and running it again leaves the count alone.
    std::unique_ptr<QMenu> newest(pane.makeMenu(f.workspace->consoleHistory().history().last(), nullptr));
    newest->actions()[0]->trigger();
    EXPECT_EQ(f.workspace->consoleHistory().history().size(), count);
    menu->actions()[0]->trigger();
    // plot(cars) is already in the history but is not the newest entry, so it is recorded again.
    // The duplicate check compares with the last entry, not with the whole history.
    EXPECT_EQ(f.workspace->consoleHistory().history().size(), count + 1);
    EXPECT_EQ(f.workspace->consoleHistory().history().last().code, QStringLiteral("plot(cars)"));
}

TEST(HistoryPane, LongLinesScreen)
{
    PanesFixture f;
    HistoryPane pane(*f.workspace);
    pane.resize(300, 200);
    // Wider than the 300 pixel pane, with a short entry beside it. The test has no expectations of
    // its own: the saved screens are its result.
    f.record(QStringLiteral("model <- glm(outcome ~ age + sex + smoker + bmi + region, family = binomial, data = d)"));
    f.record(QStringLiteral("x <- 1"));
    test::inBothAppearances([&](const QString &suffix) { test::saveScreen(pane, "history-long" + suffix); });
}

// A knit reads in the history as its console cell reads, and still runs
// the code that knits.
TEST(HistoryPane, AKnitIsNamedAsTheConsoleNamesIt)
{
    PanesFixture f;
    HistoryPane pane(*f.workspace);
    pane.resize(300, 200);
    const QString knit = QStringLiteral(".vesk$knit(\"/home/u/p/summary.Rmd\")");
    // The title is registered before the run, so that both the console cell and the history entry
    // can take it up.
    f.workspace->console().titleCode(knit, QStringLiteral("Knit summary.Rmd"));
    f.record(QStringLiteral("x <- 1"));
    f.workspace->run(knit, ExecOrigin::editor(QStringLiteral("summary.Rmd")), std::nullopt, 1);

    const HistoryEntry entry = f.workspace->consoleHistory().history().last();
    // The entry keeps the code and carries the title beside it, so running it from the history
    // still knits.
    EXPECT_EQ(entry.code, knit);
    EXPECT_EQ(entry.title, QStringLiteral("Knit summary.Rmd"));
    EXPECT_EQ(pane.model()->index(0).data(Qt::DisplayRole).toString(), QStringLiteral("Knit summary.Rmd"));
    // An entry with a title is searched by that title: "vesk" occurs in the code but not in what
    // the row shows, so it finds nothing.
    EXPECT_EQ(HistoryListModel::shown(f.workspace->consoleHistory().history(), QStringLiteral("vesk")).size(), 0);
    EXPECT_EQ(HistoryListModel::shown(f.workspace->consoleHistory().history(), QStringLiteral("knit")).size(), 1);
    // Without R the note names it the same way.
    const QList<ConsoleModel::Cell> &cells = f.workspace->console().cells();
    ASSERT_FALSE(cells.isEmpty());
    ASSERT_FALSE(cells.last().items.isEmpty());
    // The kind is a variant, and get_if gives null if the last item is something other than a
    // note.
    const auto *note = std::get_if<ConsoleModel::Item::Note>(&cells.last().items.last().kind);
    ASSERT_NE(note, nullptr);
    EXPECT_TRUE(note->text.contains(QStringLiteral("\u201CKnit summary.Rmd\u201D"))) << note->text.toStdString();
    test::inBothAppearances([&](const QString &suffix) { test::saveScreen(pane, "history-knit" + suffix); });
}

// What a double click does on a history entry and on a package row is an
// accessibility action of the row too.
TEST(HistoryPane, RowsOfferCopyToConsoleAndPackageRowsShowDocumentation)
{
    PanesFixture f;
    HistoryPane pane(*f.workspace);
    pane.resize(300, 400);
    pane.show();
    f.record(QStringLiteral("plot(cars)"));
    f.record(QStringLiteral("summary(fit)"));
    QAccessibleInterface *list = QAccessible::queryAccessibleInterface(pane.list());
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->childCount(), 2);
    // The newest entry is first, so child 1 is the older one, plot(cars). Using it rather than
    // child 0 shows that the action applies to its own row.
    QAccessibleInterface *row = list->child(1);
    ASSERT_NE(row, nullptr);
    // Looking the child up again must give its own position, since a screen reader may go from a
    // row back to its index.
    EXPECT_EQ(list->indexOfChild(row), 1);
    QAccessibleActionInterface *actions = row->actionInterface();
    ASSERT_NE(actions, nullptr);
    EXPECT_EQ(actions->actionNames(), QStringList{QStringLiteral("Copy to Console")});
    actions->doAction(QStringLiteral("Copy to Console"));
    EXPECT_EQ(f.workspace->consoleSession().input(), QStringLiteral("plot(cars)"));

    RPackage package;
    package.name = QStringLiteral("stats");
    package.version = QStringLiteral("4.2.2");
    PackageRow packageRow(*f.workspace, package, std::nullopt);
    QAccessibleInterface *packageAccessible = QAccessible::queryAccessibleInterface(&packageRow);
    ASSERT_NE(packageAccessible, nullptr);
    ASSERT_NE(packageAccessible->actionInterface(), nullptr);
    // Checks for this action among the row's names without fixing the whole list, unlike the
    // history row above, which must offer exactly one.
    EXPECT_TRUE(packageAccessible->actionInterface()->actionNames().contains(QStringLiteral("Show Documentation")));
    // Hidden first, so that the action has to bring the inspector forward as well as choose its
    // Help tab.
    f.workspace->viewState().setShowInspector(false);
    packageAccessible->actionInterface()->doAction(QStringLiteral("Show Documentation"));
    EXPECT_TRUE(f.workspace->viewState().showInspector());
    EXPECT_EQ(f.workspace->viewState().inspectorTab(), InspectorTab::Help);
}

