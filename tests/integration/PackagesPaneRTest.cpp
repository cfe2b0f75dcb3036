// The Packages tab against a package repository in a folder, on the real
// R: listing, the install sheet, loading and detaching, updates, removal,
// documentation and a restart. Installs go to a private library.
#include "LiveWorkspace.h"
#include "../Vesk/Screens.h"

#include "App/WorkspaceViewState.h"
#include "Panes/HelpModel.h"
#include "Panes/PackageStore.h"
#include "R/RLiteral.h"
#include "Views/Packages/InstallPackagesSheet.h"
#include "Views/Packages/PackageRow.h"
#include "Views/Packages/PackagesPane.h"
#include "Views/Window/ActivityText.h"

#include <QCheckBox>
#include <QFile>
#include <QFontMetrics>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

using namespace vesk;
using test::waitUntil;

namespace {

// Three minutes, for the waits in which R installs, updates or removes a package; plain listing
// gets 60 seconds.
constexpr int installMs = 180000;

// Creates missing parent folders first. A failed ASSERT returns from this helper only, so the
// caller carries on with the test marked as failed. The file is closed on return, which makes the
// text readable for R.
void writeFile(const QString &path, const QByteArray &text)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(text);
}

QByteArray description(const char *name, const char *version)
{
    return QByteArray("Package: ") + name + "\nVersion: " + version + "\nTitle: A Package for Tests\n"
        + "Description: Nothing.\nLicense: MIT\nAuthor: Vesk\nMaintainer: Vesk <v@example.org>\n";
}

// Matches the full text, so "Update All (1)" is found only while the count is exactly 1. Returns
// null when nothing matches.
QAction *action(QMenu *menu, const QString &text)
{
    for (QAction *a : menu->actions()) {
        if (a->text() == text)
            return a;
    }
    return nullptr;
}

// Tells whether a cell holds exactly this code, which shows that the pane worked through the
// visible console. The cast only serves to reach console(); nothing is changed.
bool ranInConsole(const Workspace &workspace, const QString &code)
{
    for (const ConsoleModel::Cell &cell : const_cast<Workspace &>(workspace).console().cells()) {
        if (cell.code == code)
            return true;
    }
    return false;
}

// veskdemo 1.0 installed, 2.0 in the repository; veskextra 1.0 only there.
struct RepositoryFixture {
    test::LiveWorkspace live;
    QString library;

    // The order matters: sources and folders first, then the preferences, then R, which finally
    // builds the repository and installs the old version.
    RepositoryFixture()
    {
        QTemporaryDir &dir = live.folder;
        const QString sources = dir.filePath("sources");
        // "old" becomes version 1.0 and "new" becomes 2.0 of the same package, which later gives
        // exactly one update to find.
        for (const char *version : {"old", "new"}) {
            writeFile(sources + "/" + version + "/veskdemo/DESCRIPTION",
                      description("veskdemo", QByteArray(version) == "old" ? "1.0" : "2.0"));
            writeFile(sources + "/" + version + "/veskdemo/NAMESPACE", "");
        }
        writeFile(sources + "/new/veskextra/DESCRIPTION", description("veskextra", "1.0"));
        writeFile(sources + "/new/veskextra/NAMESPACE", "");
        library = dir.filePath("library");
        // R looks for source packages under src/contrib of a repository, so the mirror below
        // points at "repo" and not at this folder.
        const QString contrib = dir.filePath("repo/src/contrib");
        // .libPaths() drops folders that do not exist, so the library has to be there before the
        // startup code runs.
        QDir().mkpath(library);
        QDir().mkpath(contrib);
        live.preferences.set(QStringLiteral("cranMirror"), QUrl::fromLocalFile(dir.filePath("repo")).toString());
        // Puts the private library first in the search path. install.packages() without a lib
        // argument installs into the first entry, so installs from the pane land here.
        live.preferences.set(QStringLiteral("startupCode"),
                             QStringLiteral(".libPaths(c(%1, .libPaths()))").arg(RLiteral::string(library)));
        live.workspace->startR(false);
        EXPECT_TRUE(live.idle());
        // Changing to the "new" folder makes the archive entries start with the package name, as R
        // expects. The loop yields veskdemo_2.0.tar.gz and veskextra_1.0.tar.gz, write_PACKAGES()
        // indexes them, and veskdemo 1.0 is then installed straight from the "old" folder with
        // repos = NULL. local() keeps the helper variables out of the global environment.
        const ExecResult built = live.run(
            QStringLiteral("local({\n"
                           "  old <- setwd(%1); on.exit(setwd(old))\n"
                           "  for (p in c('veskdemo', 'veskextra'))\n"
                           "    utils::tar(file.path(%2, paste0(p, if (p == 'veskdemo') '_2.0' else '_1.0', '.tar.gz')),"
                           " p, compression = 'gzip', tar = 'internal')\n"
                           "  tools::write_PACKAGES(%2, type = 'source')\n"
                           "  utils::install.packages(file.path(%3, 'veskdemo'), lib = %4, repos = NULL, type = 'source',"
                           " quiet = TRUE)\n"
                           "})")
                .arg(RLiteral::string(sources + "/new"), RLiteral::string(contrib), RLiteral::string(sources + "/old"),
                     RLiteral::string(library)));
        EXPECT_TRUE(built.ok) << built.output.toStdString();
    }
    Workspace &workspace() { return *live.workspace; }
    PackageStore &store() { return live.workspace->packages(); }
};

} // namespace

// One chain of steps in which each builds on the one before: veskextra is installed, attached,
// detached, opened in the help and removed, and veskdemo goes from 1.0 to 2.0 on the way. A step
// moved elsewhere would find other packages installed.
TEST(PackagesPaneR, InstallLoadUpdateAndRemoveAgainstALocalRepository)
{
    RepositoryFixture f;
    PackagesPane pane(f.workspace());
    pane.resize(320, 600);
    ASSERT_TRUE(waitUntil([&] { return pane.row(QStringLiteral("veskdemo")) != nullptr; }, 60000));
    // Attached packages come first.
    const QList<PackageRow *> rows = pane.rows();
    ASSERT_FALSE(rows.isEmpty());
    EXPECT_TRUE(rows.first()->package().attached);
    EXPECT_TRUE(pane.row(QStringLiteral("stats"))->package().attached);
    EXPECT_FALSE(pane.row(QStringLiteral("veskdemo"))->package().attached);
    EXPECT_EQ(pane.row(QStringLiteral("veskextra")), nullptr);

    // A title that wraps gets its second line inside its own row.
    pane.resize(250, 600);
    pane.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&pane));
    PackageRow *devices = pane.row(QStringLiteral("grDevices"));
    ASSERT_NE(devices, nullptr);
    QLabel *title = nullptr;
    // The title label is found by its text, since it must be told apart from the row's other
    // labels.
    for (QLabel *label : devices->findChildren<QLabel *>())
        if (label->text() == devices->package().title)
            title = label;
    ASSERT_NE(title, nullptr);
    const int line = QFontMetrics(title->font()).lineSpacing();
    // Layout may settle only after the window is exposed, so the height is polled. Two line
    // spacings prove the wrap, and the next check proves that the label does not stick out of its
    // row.
    EXPECT_TRUE(waitUntil([&] { return title->height() >= line * 2; })) << title->height() << " for a line of " << line;
    EXPECT_LE(title->geometry().bottom(), devices->rect().bottom());
    pane.hide();
    pane.resize(320, 600);

    // The sheet completes from the repository's index and installs through
    // the console.
    pane.showInstallSheet();
    InstallPackagesSheet *sheet = pane.installSheet();
    ASSERT_NE(sheet, nullptr);
    sheet->field()->setText(QStringLiteral("ve"));
    // Both repository packages start with "ve", hence two suggestions. The wait covers fetching
    // the index; the narrower "veskex" below is checked without a wait because the index is loaded
    // by then.
    ASSERT_TRUE(waitUntil([&] { return sheet->suggestionButtons().size() == 2; }, 60000));
    EXPECT_FALSE(sheet->showsLoading());
    sheet->field()->setText(QStringLiteral("veskex"));
    ASSERT_EQ(sheet->suggestionButtons().size(), 1);
    sheet->suggestionButtons().first()->click();
    // The completion ends in a space, so another package name can be typed right after it.
    EXPECT_EQ(sheet->field()->text(), QStringLiteral("veskextra "));
    // Turns null when the sheet is deleted. The plain pointer must not be used after the click on
    // the install button.
    QPointer<InstallPackagesSheet> guard(sheet);
    sheet->installButton()->click();
    EXPECT_TRUE(waitUntil([&] { return !guard; }, 5000)) << "the sheet closes at once";
    ASSERT_TRUE(waitUntil([&] { return pane.row(QStringLiteral("veskextra")) != nullptr; }, installMs));
    EXPECT_TRUE(ranInConsole(f.workspace(), QStringLiteral("install.packages(\"veskextra\")")));

    // The box runs library() and follows R's next state.
    pane.row(QStringLiteral("veskextra"))->checkBox()->click();
    EXPECT_FALSE(pane.row(QStringLiteral("veskextra"))->checkBox()->isChecked()) << "until R says so";
    // The row is looked up again on each poll and checked for null, so no pointer is kept while
    // the list is refreshed.
    ASSERT_TRUE(waitUntil([&] {
        PackageRow *row = pane.row(QStringLiteral("veskextra"));
        return row && row->checkBox()->isChecked();
    }, 60000));
    EXPECT_TRUE(ranInConsole(f.workspace(), QStringLiteral("library(veskextra)")));
    EXPECT_EQ(pane.rows().first()->package().attached, true);
    pane.row(QStringLiteral("veskextra"))->checkBox()->click();
    ASSERT_TRUE(waitUntil([&] {
        PackageRow *row = pane.row(QStringLiteral("veskextra"));
        return row && !row->checkBox()->isChecked();
    }, 60000));
    EXPECT_TRUE(ranInConsole(f.workspace(), QStringLiteral("detach(\"package:veskextra\", unload = FALSE)")));

    // Updates.
    QMenu *menu = pane.moreMenu();
    action(menu, QStringLiteral("Check for Updates"))->trigger();
    ASSERT_TRUE(waitUntil([&] { return f.store().hasCheckedUpdates(); }, 60000));
    // Only veskdemo counts: 1.0 is installed and 2.0 offered. veskextra is at 1.0 in both places,
    // and R's own packages are not in this repository.
    EXPECT_EQ(pane.statusLabel()->text(), QStringLiteral("1 update available."));
    EXPECT_TRUE(pane.showsStatus());
    ASSERT_TRUE(waitUntil([&] { return pane.row(QStringLiteral("veskdemo")) != nullptr; }));
    EXPECT_EQ(pane.row(QStringLiteral("veskdemo"))->updateLabel()->text(), QStringLiteral("\u2192 2.0"));
    QAction *updateAll = action(menu, QStringLiteral("Update All (1)"));
    ASSERT_NE(updateAll, nullptr);
    EXPECT_TRUE(updateAll->isEnabled());
    updateAll->trigger();
    // The list empties on the trigger, before R has installed anything, so an empty list does not
    // prove the update. The wait for version 2.0 below does.
    EXPECT_TRUE(f.store().outdated().isEmpty()) << "emptied at once";
    EXPECT_FALSE(pane.showsStatus());
    ASSERT_TRUE(waitUntil([&] {
        PackageRow *row = pane.row(QStringLiteral("veskdemo"));
        return row && row->package().version == QStringLiteral("2.0");
    }, installMs));

    // Documentation opens the package's index in the help pane.
    f.workspace().viewState().setInspectorTab(InspectorTab::Plots);
    f.workspace().viewState().setShowInspector(false);
    pane.row(QStringLiteral("veskextra"))->openIndex();
    EXPECT_EQ(f.workspace().help().currentURL()->path(), QStringLiteral("/library/veskextra/html/00Index.html"));
    EXPECT_EQ(f.workspace().viewState().inspectorTab(), InspectorTab::Help);
    EXPECT_TRUE(f.workspace().viewState().showInspector());

    // Removal asks first; a base package cannot be removed.
    std::unique_ptr<QMenu> baseMenu(pane.row(QStringLiteral("stats"))->makeMenu(nullptr));
    EXPECT_FALSE(action(baseMenu.get(), QStringLiteral("Remove\u2026"))->isEnabled());
    f.live.answer = 1;
    pane.row(QStringLiteral("veskextra"))->confirmRemove();
    // Has to be an ASSERT, as the next lines index the first alert.
    ASSERT_EQ(f.live.alerts.size(), 1);
    EXPECT_EQ(f.live.alerts[0].message, QStringLiteral("Remove the package \u201cveskextra\u201d?"));
    EXPECT_EQ(f.live.alerts[0].buttons, QStringList({"Remove", "Cancel"}));
    EXPECT_TRUE(f.live.idle());
    EXPECT_NE(pane.row(QStringLiteral("veskextra")), nullptr) << "Cancel leaves it";
    f.live.answer = 0;
    pane.row(QStringLiteral("veskextra"))->confirmRemove();
    // Waits for the reload as well as for the missing row, so that the removal's own loading
    // signals are over before the spy below starts to count.
    ASSERT_TRUE(waitUntil([&] { return pane.row(QStringLiteral("veskextra")) == nullptr && !f.store().isLoading(); },
                          installMs));
    EXPECT_TRUE(ranInConsole(f.workspace(), QStringLiteral("remove.packages(\"veskextra\")")));

    // A new R process is listed again without a click.
    QSignalSpy loading(&f.store(), &PackageStore::isLoadingChanged);
    f.workspace().restartR();
    // One listing changes the loading state twice, on and off. Asking for two signals keeps the
    // test from passing on the idle store before the reload has begun.
    ASSERT_TRUE(waitUntil([&] { return loading.count() >= 2 && !f.store().isLoading(); }, 60000));
    // The new process lacks the session's extra library, so the fresh list does too.
    EXPECT_NE(pane.row(QStringLiteral("stats")), nullptr);
    EXPECT_EQ(pane.row(QStringLiteral("veskdemo")), nullptr);
}

// install.packages() only warns of a package the repository does not have
// (as it does offline): the pane where the install started and the toolbar
// both say it failed, and the next install that works clears it.
TEST(PackagesPaneR, AFailedInstallSaysSoInThePaneAndTheToolbar)
{
    RepositoryFixture f;
    PackagesPane pane(f.workspace());
    pane.resize(320, 600);
    ASSERT_TRUE(waitUntil([&] { return pane.row(QStringLiteral("veskdemo")) != nullptr; }, 60000));
    // Computes the status anew on each call, so the same lambda shows the failure first and the
    // recovery later.
    const auto toolbar = [&] {
        return ActivityText::status(ActivityText::sessionOf(f.workspace().session(), f.workspace().lastRun()),
                                    QDateTime::currentDateTimeUtc());
    };

    f.store().install({QStringLiteral("vesknosuch")});
    ASSERT_TRUE(waitUntil([&] { return f.store().installProblem().has_value(); }, installMs));
    EXPECT_EQ(*f.store().installProblem(),
              QStringLiteral("The installation failed: package \u2018vesknosuch\u2019 is not available for this version of R."));
    EXPECT_TRUE(pane.showsStatus());
    EXPECT_EQ(pane.statusLabel()->text(), *f.store().installProblem());
    // The toolbar is read only once R is idle, so that it describes the finished run and not one
    // still in progress.
    ASSERT_TRUE(f.live.idle());
    EXPECT_EQ(toolbar().word, QStringLiteral("Failed"));
    EXPECT_EQ(toolbar().indicator, ActivityText::Indicator::failed);
    const ConsoleModel::Cell *cell = f.live.cellOf(QStringLiteral("install.packages(\"vesknosuch\")"));
    ASSERT_NE(cell, nullptr);
    EXPECT_EQ(cell->state, ConsoleModel::Cell::State::Done) << "R itself only warned";
    pane.show();
    test::inBothAppearances([&](const QString &suffix) { test::saveScreen(pane, "packages-install-failed" + suffix); });

    f.store().install({QStringLiteral("veskextra")});
    // Checked right after the call, with no wait: install() itself clears the old problem, before
    // R has any outcome to report.
    EXPECT_EQ(f.store().installProblem(), std::nullopt) << "a new install starts afresh";
    ASSERT_TRUE(waitUntil([&] { return pane.row(QStringLiteral("veskextra")) != nullptr; }, installMs));
    // The row can appear before the session has settled. The final checks need the finished run,
    // or the missing problem would only reflect the reset above.
    ASSERT_TRUE(f.live.idle());
    EXPECT_EQ(f.store().installProblem(), std::nullopt);
    EXPECT_FALSE(pane.showsStatus());
    EXPECT_EQ(toolbar().word, QStringLiteral("Ready"));
}
