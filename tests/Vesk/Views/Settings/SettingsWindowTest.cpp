// The settings window offscreen: its controls store their preference at
// once, opening it stores nothing, and every window follows a change.
#include "Agents/ClaudeCLI.h"
#include "Preferences/AppAppearance.h"
#include "App/EditorPreferences.h"
#include "Preferences/Preferences.h"
#include "Editor/CodeEditorController.h"
#include "Editor/CodeEditorView.h"
#include "Editor/EditorSession.h"
#include "Editor/LineNumberGutter.h"
#include "Editor/VeskTextView.h"
#include "R/RLocator.h"
#include "Views/Settings/AgentSettings.h"
#include "Views/Settings/RSettings.h"
#include "Views/Settings/SettingsStepper.h"
#include "Views/Settings/SettingsWindow.h"

#include "TestSupport.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSet>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>
#include <QTextLayout>
#include <QThread>
#include <QToolButton>

#include <gtest/gtest.h>

#include <atomic>
#include <memory>

using namespace vesk;

namespace {

// The values are the tab positions themselves: page() hands them to setCurrentIndex() and
// widget(), and loops run from general to agents. They must stay in the order of the window's
// tabs, without gaps, and the file names in the screenshot test are indexed by them as well.
enum Tab { general, editor, r, plots, agents };

// Gives each test its own home folder, preferences file, CLI and window. The declaration order
// matters: home is built from dir, and members are destroyed in reverse, so the window goes before
// the CLI and the CLI before the preferences it was built from, with the temporary folder last.
struct Fixture {
    QTemporaryDir dir;
    test::ScopedEnvironment environment;
    QString home = dir.filePath(QStringLiteral("home"));
    std::unique_ptr<Preferences> preferences;
    // The login shell answers only when the test lets it.
    std::shared_ptr<std::atomic<bool>> shellMayAnswer = std::make_shared<std::atomic<bool>>(true);
    // What `claude --version` answers; empty runs the file.
    std::function<Result<QString>(const QString &)> readVersion = [](const QString &) -> Result<QString> {
        // The default is an error, so a test that does not care about versions starts no process.
        // A test that wants another answer must assign readVersion before open(), which copies it
        // into the CLI's services.
        return Error{QStringLiteral("not asked")};
    };
    std::unique_ptr<ClaudeCLI> cli;
    std::unique_ptr<SettingsWindow> window;

    // HOME and PATH are redirected before the preferences are made, so that lookups see only the
    // temporary folders. The appearance belongs to the whole application, not to the fixture;
    // applying Light here undoes whatever an earlier test left behind.
    Fixture()
    {
        QDir().mkpath(home);
        environment.set("HOME", home);
        environment.set("PATH", dir.filePath(QStringLiteral("bin")));
        preferences = std::make_unique<Preferences>(preferencesPath());
        preferences->registerDefaults();
        AppAppearances::apply(AppAppearance::Light);
    }
    // Opens the gate first, because a lookup waiting on it would otherwise loop for ever. The
    // window is dropped by hand while the CLI and the preferences still exist.
    ~Fixture()
    {
        *shellMayAnswer = true;
        window.reset();
        // A lookup still running finishes into a CLI that is gone; let it.
        test::pumpEvents(20);
    }

    QString preferencesPath() const { return dir.filePath(QStringLiteral("preferences.json")); }
    // The raw bytes, so that a comparison also notices a rewrite that changes only the layout of
    // the file. A file that cannot be opened gives an empty array, the same as an empty file.
    QByteArray storedBytes() const
    {
        QFile file(preferencesPath());
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    // Builds the CLI and the window from the preferences as they are now, so values a test wants
    // present at opening must be set before the call. The reference returned is to the window the
    // fixture owns.
    SettingsWindow &open()
    {
        ClaudeCLI::Services services;
        // The lambda holds its own share of the flag instead of a pointer to the fixture, so a
        // lookup that outlives the fixture still reads valid memory. It checks the flag every 5 ms
        // and then reports that the shell found nothing.
        services.loginShellLookup = [gate = shellMayAnswer]() -> std::optional<QString> {
            while (!*gate)
                QThread::msleep(5);
            return std::nullopt;
        };
        services.readVersion = readVersion;
        cli = std::make_unique<ClaudeCLI>(*preferences, services);
        window = std::make_unique<SettingsWindow>(*preferences, *cli);
        window->show();
        (void)QTest::qWaitForWindowExposed(window.get());
        return *window;
    }

    // Brings the tab to the front as a side effect, so the widgets found on it are visible and can
    // take focus and clicks.
    QWidget *page(Tab tab) const
    {
        window->tabs()->setCurrentIndex(tab);
        return window->tabs()->widget(tab);
    }
    // Finds a control by its type and object name, after switching to its tab. A missing control
    // is recorded with EXPECT, since ASSERT cannot be used in a function that returns a value; the
    // caller then still receives the null pointer.
    template <typename T>
    T *control(Tab tab, const QString &name) const
    {
        T *found = page(tab)->findChild<T *>(name);
        EXPECT_NE(found, nullptr) << name.toStdString();
        return found;
    }
};

// Picks an entry as a user does with the keyboard.
void choose(QComboBox *picker, const QString &label)
{
    // The ASSERTs here return from choose() only, so the calling test goes on after a failure and
    // may report more of them.
    const int index = picker->findText(label);
    ASSERT_GE(index, 0) << label.toStdString();
    picker->setFocus();
    // Each key press moves one entry, so going from entry 0 to entry 3 takes three presses and
    // selects entries 1 and 2 on the way. A picker with no selection, at -1, starts downwards. The
    // guard ends the loop after 20 presses, so a picker that ignores keys fails the check below
    // instead of hanging the test.
    for (int guard = 0; picker->currentIndex() != index && guard < 20; ++guard)
        QTest::keyClick(picker, picker->currentIndex() < index ? Qt::Key_Down : Qt::Key_Up);
    ASSERT_EQ(picker->currentIndex(), index);
}

// The sign chooses the button and the size the number of clicks: -20 clicks the decrement button
// twenty times. Clicking on beyond a limit is how the cases below show that a value stops there.
void step(SettingsStepper *stepper, int times)
{
    for (int i = 0; i < std::abs(times); ++i)
        QTest::mouseClick(times < 0 ? stepper->decrementButton() : stepper->incrementButton(), Qt::LeftButton);
}

// Edits by keys rather than setText(), so the field passes through every state a user would cause:
// emptied first, then "~", "~/" and so on for "~/R ". With an empty text only the clearing
// remains.
void retype(QLineEdit *field, const QString &text)
{
    field->setFocus();
    field->selectAll();
    QTest::keyClick(field, Qt::Key_Backspace);
    QTest::keyClicks(field, text);
}

// Creates the parent folders and a stub script with owner permissions only. Passing false leaves
// out the execute bit, which gives a file that exists but cannot be run.
void makeExecutable(const QString &path, bool executable = true)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("#!/bin/sh\n");
    file.close();
    file.setPermissions(executable ? QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner
                                   : QFile::ReadOwner | QFile::WriteOwner);
}

// Lies beside the test binary and not in a fixture's temporary folder, so the images are still
// there after the test.
QString screensFolder()
{
    const QString folder = vesk::test::binaryDir() + QStringLiteral("/screens");
    QDir().mkpath(folder);
    return folder;
}

} // namespace

// Fills the store with values that could tempt a control to write back a corrected one, then
// visits all the pages and compares. A control added later that stores its value while it is being
// filled makes this test fail.
TEST(SettingsWindow, OpeningStoresAndAppliesNothing)
{
    Fixture f;
    // Values that no control offers: a mirror of the user's own, a hover
    // delay by hand, an unreadable override value, a dark appearance that
    // the running application does not show, a font size out of range.
    f.preferences->set(QStringLiteral("cranMirror"), QStringLiteral("https://cran.example.org/mirror/"));
    f.preferences->set(QStringLiteral("hoverDelay"), qint64(300));
    f.preferences->set(QStringLiteral("tabWidth"), qint64(8));
    f.preferences->set(QStringLiteral("agentOverrides"), QByteArray("{\"entries\":{\"tutor\":{\"model\":\"x\"}}}"));
    f.preferences->set(QStringLiteral("appearance"), QStringLiteral("dark"));
    f.preferences->set(QStringLiteral("agentLanguage"), QStringLiteral("fr"));
    f.preferences->set(QStringLiteral("editorFontSize"), 30.0);
    // Texts that fill editors and fields, whose change signals would write.
    f.preferences->set(QStringLiteral("startupCode"), QStringLiteral("library(stats)\nx\u00a0<- 1"));
    f.preferences->set(QStringLiteral("agentInstructions"), QStringLiteral("Be brief."));
    f.preferences->set(QStringLiteral("rPath"), QStringLiteral("~/R "));
    f.preferences->set(QStringLiteral("claudePath"), QStringLiteral("/opt/claude"));
    // The snapshot and the spy come after the test's own writes and before the window exists, so
    // whatever they notice was caused by opening it.
    const QByteArray before = f.storedBytes();
    QSignalSpy writes(f.preferences.get(), &Preferences::changed);

    f.open();
    // Events run after each switch, so a write that happens only when a page is first shown or
    // laid out is counted too. Hiding and showing the window again covers a reload on show.
    for (int tab = general; tab <= agents; ++tab) {
        f.page(Tab(tab));
        QCoreApplication::processEvents();
    }
    f.window->hide();
    f.window->show();
    QCoreApplication::processEvents();

    // The signal count watches the preferences object and the byte comparison the file. The
    // palette check then shows that the stored "dark" was not applied either: the application
    // still has the Light palette from the fixture.
    EXPECT_EQ(writes.count(), 0);
    EXPECT_EQ(f.storedBytes(), before);
    EXPECT_FALSE(AppAppearances::isDark(QApplication::palette()));

    auto *mirror = f.control<QComboBox>(r, QStringLiteral("cranMirror"));
    // The user's own mirror counts as one of the six entries. It has to remain in the list after
    // another is chosen, or the way back at the end of this test would be closed.
    EXPECT_EQ(mirror->count(), 6);
    EXPECT_EQ(mirror->currentText(), QStringLiteral("https://cran.example.org/mirror/"));
    EXPECT_EQ(mirror->itemText(0), QStringLiteral("Automatic (cloud.r-project.org)"));
    EXPECT_EQ(f.control<QComboBox>(general, QStringLiteral("appearance"))->currentText(), QStringLiteral("Dark"));
    // An index of -1 means that nothing is selected. A delay of 300 and a tab width of 8 match no
    // entry, and showing the nearest one would misstate what is stored.
    EXPECT_EQ(f.control<QComboBox>(general, QStringLiteral("hoverDelay"))->currentIndex(), -1);
    EXPECT_EQ(f.control<QComboBox>(editor, QStringLiteral("tabWidth"))->currentIndex(), -1);
    // Outside the settings' range, the size reads as its default, and stays stored as it was.
    EXPECT_EQ(f.control<SettingsStepper>(editor, QStringLiteral("editorFontSize"))->valueText(), QStringLiteral("13.0 pt"));
    auto *agentPage = static_cast<AgentSettings *>(f.page(agents));
    EXPECT_EQ(agentPage->modelPicker(QStringLiteral("tutor"))->currentText(), QStringLiteral("Default"));

    // Choosing a listed mirror and then the user's own again keeps both.
    choose(mirror, QStringLiteral("Germany (GWDG)"));
    EXPECT_EQ(f.preferences->cranMirror(), QStringLiteral("https://ftp.gwdg.de/pub/misc/cran/"));
    EXPECT_EQ(mirror->count(), 6);
    choose(mirror, QStringLiteral("https://cran.example.org/mirror/"));
    EXPECT_EQ(f.preferences->cranMirror(), QStringLiteral("https://cran.example.org/mirror/"));
}

// Runs a table of single user actions, each on a fresh fixture, and checks the preference in
// memory and in the file. To cover a new control, add a row with its tab, action, key and the
// value expected, in the type it is stored as: qint64 for whole numbers, double for font sizes.
TEST(SettingsWindow, ControlsStoreTheirPreferenceAtOnce)
{
    struct Case {
        const char *name;
        Tab tab;
        std::function<void(Fixture &)> act;
        QString key;
        PreferenceValue stored;
    };
    // The key doubles as the control's object name. The click goes to (8, 8), near the left edge
    // where the box is drawn, because the middle of a wide check box can lie beyond its label,
    // where a click does nothing.
    const auto toggle = [](Tab tab, const char *key) {
        return [tab, key](Fixture &f) { QTest::mouseClick(f.control<QCheckBox>(tab, key), Qt::LeftButton, {}, {8, 8}); };
    };
    const auto pick = [](Tab tab, const char *key, const char *label) {
        return [tab, key, label](Fixture &f) { choose(f.control<QComboBox>(tab, key), label); };
    };
    const auto stepBy = [](Tab tab, const char *key, int times) {
        return [tab, key, times](Fixture &f) { step(f.control<SettingsStepper>(tab, key), times); };
    };
    // The font rows follow from a default of 13 and steps of half a point: one click gives 13.5,
    // and twenty clicks down would reach 3 but stop at 9. The extra clicks are deliberate, as they
    // test the limit and not just the step.
    const QList<Case> cases{
        {"restore project off", general, toggle(general, "restoreProject"), "restoreProject", false},
        {"hover never", general, pick(general, "hoverDelay", "Never"), "hoverDelay", qint64(-1)},
        {"hover instantly", general, pick(general, "hoverDelay", "Instantly"), "hoverDelay", qint64(120)},
        {"clear console on", general, toggle(general, "clearConsoleOnRestart"), "clearConsoleOnRestart", true},
        {"workspace changes off", general, toggle(general, "showWorkspaceChanges"), "showWorkspaceChanges", false},
        {"agent costs off", general, toggle(general, "showAgentCosts"), "showAgentCosts", false},
        {"editor font up", editor, stepBy(editor, "editorFontSize", 1), "editorFontSize", 13.5},
        {"editor font stops at 9", editor, stepBy(editor, "editorFontSize", -20), "editorFontSize", 9.0},
        {"console font stops at 24", editor, stepBy(editor, "consoleFontSize", 30), "consoleFontSize", 24.0},
        {"four spaces", editor, pick(editor, "tabWidth", "4 spaces"), "tabWidth", qint64(4)},
        {"wrap on", editor, toggle(editor, "wrapLines"), "wrapLines", true},
        {"line numbers off", editor, toggle(editor, "showLineNumbers"), "showLineNumbers", false},
        {"current line off", editor, toggle(editor, "highlightCurrentLine"), "highlightCurrentLine", false},
        {"brackets off", editor, toggle(editor, "autoCloseBrackets"), "autoCloseBrackets", false},
        {"syntax errors off", editor, toggle(editor, "showSyntaxErrors"), "showSyntaxErrors", false},
        {"digits stop at 15", r, stepBy(r, "digits", 10), "digits", qint64(15)},
        {"digits stop at 3", r, stepBy(r, "digits", -10), "digits", qint64(3)},
        {"mirror", r, pick(r, "cranMirror", "Posit Package Manager"), "cranMirror",
         QStringLiteral("https://packagemanager.posit.co/cran/latest")},
        {"R path as typed", r, [](Fixture &f) { retype(f.control<QLineEdit>(r, "rPath"), "~/R "); }, "rPath",
         QStringLiteral("~/R ")},
        {"startup code", r,
         [](Fixture &f) {
             // The text holds a no-break space, U+00A0, which has to reach the store unchanged.
             // QPlainTextEdit::toPlainText() turns that character into an ordinary space, so
             // reading the editor that way would fail this row. Return must arrive as a plain
             // newline.
             auto *code = f.control<QPlainTextEdit>(r, "startupCode");
             code->setFocus();
             QTest::keyClicks(code, "library(stats)");
             QTest::keyClick(code, Qt::Key_Return);
             QTest::keyClicks(code, "x\u00a0<- 1");
         },
         "startupCode", QStringLiteral("library(stats)\nx\u00a0<- 1")},
        {"classic plots", plots,
         [](Fixture &f) {
             // The two plot styles are buttons inside one named widget, so the button is found by
             // its label. The classic style is the false side of the modernPlots preference.
             auto *segments = f.control<QWidget>(plots, "modernPlots");
             QPushButton *classic = nullptr;
             for (QPushButton *button : segments->findChildren<QPushButton *>())
                 if (button->text() == u"Classic R")
                     classic = button;
             ASSERT_NE(classic, nullptr);
             QTest::mouseClick(classic, Qt::LeftButton);
             EXPECT_TRUE(classic->isChecked());
         },
         "modernPlots", false},
        {"model", agents, pick(agents, "agentModel", "Haiku 4.5 \u00b7 fastest"), "agentModel",
         QStringLiteral("claude-haiku-4-5-20251001")},
        {"reasoning", agents, pick(agents, "agentEffort", "Extra high"), "agentEffort", QStringLiteral("xhigh")},
        {"language", agents, pick(agents, "agentLanguage", "Deutsch"), "agentLanguage", QStringLiteral("de")},
        {"instructions", agents,
         [](Fixture &f) {
             auto *text = f.control<QPlainTextEdit>(agents, "agentInstructions");
             text->setFocus();
             QTest::keyClicks(text, "Be brief.");
         },
         "agentInstructions", QStringLiteral("Be brief.")},
        {"CLI path", agents, [](Fixture &f) { retype(f.control<QLineEdit>(agents, "claudePath"), "/opt/claude"); },
         "claudePath", QStringLiteral("/opt/claude")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // A fixture for each row means that every action starts from the registered defaults, so
        // rows can be reordered or removed without changing another row's result.
        Fixture f;
        f.open();
        QSignalSpy writes(f.preferences.get(), &Preferences::changed);
        c.act(f);
        EXPECT_EQ(f.preferences->object(c.key), std::optional(c.stored));
        // At least one write, not exactly one: typing a text or walking through a picker can store
        // each state in between. Every one of those writes must still name this row's key, so a
        // control that also touches another preference is caught.
        ASSERT_GE(writes.count(), 1);
        for (const QList<QVariant> &write : writes)
            EXPECT_EQ(write.at(0).toString(), c.key);
        // The store on disk has it as well.
        EXPECT_EQ(Preferences(f.preferencesPath()).object(c.key), std::optional(c.stored));
    }
}

TEST(SettingsWindow, AppearanceSwitchesEveryWindowAtOnce)
{
    Fixture f;
    f.open();
    // A plain widget with no tie to the settings window. Its palette changes only if the
    // appearance is applied to the whole application.
    QWidget other;
    other.show();
    auto *picker = f.control<QComboBox>(general, QStringLiteral("appearance"));
    choose(picker, QStringLiteral("Dark"));
    // Widgets take the new palette when its change event reaches them.
    QCoreApplication::processEvents();
    EXPECT_EQ(f.preferences->string(QStringLiteral("appearance")), QStringLiteral("dark"));
    EXPECT_TRUE(AppAppearances::isDark(other.palette()));
    EXPECT_TRUE(AppAppearances::isDark(f.window->palette()));
    choose(picker, QStringLiteral("Light"));
    QCoreApplication::processEvents();
    EXPECT_FALSE(AppAppearances::isDark(other.palette()));
    EXPECT_EQ(f.preferences->string(QStringLiteral("appearance")), QStringLiteral("light"));
}

// The warning concerns the path as it would be used, trimmed and with its "~" expanded, while the
// preference keeps the text exactly as typed. The test checks both after each edit.
TEST(SettingsWindow, RPathWarningFollowsEachEdit)
{
    Fixture f;
    // Two files that differ in the execute bit, so the cases can tell "does not exist" from
    // "exists but cannot be run". The fixture's HOME makes "~/tools/R" mean the first of them.
    makeExecutable(f.home + QStringLiteral("/tools/R"));
    makeExecutable(f.home + QStringLiteral("/tools/notes.txt"), false);
    f.open();
    auto *field = f.control<QLineEdit>(r, QStringLiteral("rPath"));
    auto *warning = f.control<QWidget>(r, QStringLiteral("rPathWarning"));
    EXPECT_FALSE(warning->isVisibleTo(f.window.get()));
    EXPECT_EQ(field->placeholderText(), RLocator::find().value_or(QStringLiteral("Not found")));

    // True means that a warning is due. Blank text gives none, and spaces around a good path are
    // ignored. A folder and a file without the execute bit both warn, and so does "~tools/R",
    // since only "~/" stands for the home folder.
    const QList<std::pair<QString, bool>> cases{
        {"/no/such/R", true}, {"   ", false}, {"~/tools/R ", false}, {"~/tools", true},
        {"~/tools/notes.txt", true}, {"  " + f.home + "/tools/R", false}, {"~tools/R", true}, {"", false},
    };
    for (const auto &[text, missing] : cases) {
        SCOPED_TRACE(text.toStdString());
        retype(field, text);
        // At once: no event loop turn in between.
        EXPECT_EQ(warning->isVisibleTo(f.window.get()), missing);
        EXPECT_EQ(f.preferences->rPath(), text);
    }
    // The folder comes from the trimmed and expanded path: "~/tools/R " leads to the tools folder
    // in the fixture's home.
    EXPECT_EQ(RSettings::chooserFolder(QStringLiteral("~/tools/R ")), f.home + QStringLiteral("/tools"));

    // Paths written elsewhere show in the field with their warning; tabs
    // are trimmed as spaces are.
    const QList<std::pair<QString, bool>> written{
        {"/elsewhere/R", true}, {"\t~/tools/R\t ", false}, {"\t\t", false}};
    // Here the change runs the other way, from the preferences to the field, so both the text and
    // the warning must update without any edit.
    for (const auto &[text, missing] : written) {
        SCOPED_TRACE(text.toStdString());
        f.preferences->set(QStringLiteral("rPath"), text);
        EXPECT_EQ(field->text(), text);
        EXPECT_EQ(warning->isVisibleTo(f.window.get()), missing);
    }
}

TEST(SettingsWindow, AutoRunIsStoredOnlyWhenConfirmed)
{
    Fixture f;
    f.open();
    auto *toggle = f.control<QCheckBox>(agents, QStringLiteral("agentAutoRun"));
    QSignalSpy writes(f.preferences.get(), &Preferences::changed);

    // Waits until the alert exists and is visible, looking it up by name each time. After a
    // timeout the result can be null or a hidden box, so callers check it before use.
    const auto alert = [&]() -> QMessageBox * {
        QMessageBox *box = nullptr;
        EXPECT_TRUE(test::waitUntil([&] {
            box = f.window->findChild<QMessageBox *>(QStringLiteral("autoRunAlert"));
            return box && box->isVisible();
        }));
        return box;
    };

    // Return answers Cancel, the default button.
    QTest::mouseClick(toggle, Qt::LeftButton, {}, {8, 8});
    QMessageBox *box = alert();
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->text(), QStringLiteral("Let agents run code without asking?"));
    EXPECT_EQ(box->informativeText(),
              QStringLiteral("New conversations run R code in your session without showing it to you first. Package "
                             "installs still ask, and each conversation can turn Auto-run off."));
    // The alert is modal to its window and does not block its caller; the click above returned
    // while the box was still open, and that is what lets the test inspect and answer it.
    EXPECT_EQ(box->windowModality(), Qt::WindowModal);
    ASSERT_NE(box->defaultButton(), nullptr);
    // A button's text may carry an "&" that marks its keyboard shortcut, and a platform theme can
    // add one, so it is removed before comparing.
    EXPECT_EQ(QString(box->defaultButton()->text()).remove(u'&'), QStringLiteral("Cancel"));
    EXPECT_EQ(writes.count(), 0);
    QTest::keyClick(box, Qt::Key_Return);
    // Waits for the old box to be gone from the window, not just hidden. Otherwise the next search
    // by name could find this one instead of the new alert.
    ASSERT_TRUE(test::waitUntil([&] { return !f.window->findChild<QMessageBox *>(QStringLiteral("autoRunAlert")); }));
    EXPECT_EQ(writes.count(), 0);
    EXPECT_FALSE(toggle->isChecked());
    EXPECT_FALSE(f.preferences->agentAutoRun());

    // Escape dismisses it the same way.
    QTest::mouseClick(toggle, Qt::LeftButton, {}, {8, 8});
    box = alert();
    ASSERT_NE(box, nullptr);
    QTest::keyClick(box, Qt::Key_Escape);
    ASSERT_TRUE(test::waitUntil([&] { return !f.window->findChild<QMessageBox *>(QStringLiteral("autoRunAlert")); }));
    EXPECT_EQ(writes.count(), 0);
    EXPECT_FALSE(toggle->isChecked());

    // Only the click on the action turns it on.
    QTest::mouseClick(toggle, Qt::LeftButton, {}, {8, 8});
    box = alert();
    ASSERT_NE(box, nullptr);
    QAbstractButton *turnOn = nullptr;
    // The button is found by its label because it is not the default one: Return and Escape, tried
    // above, both lead to Cancel.
    for (QAbstractButton *button : box->buttons())
        if (button->text() == u"Turn On Auto-run")
            turnOn = button;
    ASSERT_NE(turnOn, nullptr);
    QTest::mouseClick(turnOn, Qt::LeftButton);
    ASSERT_TRUE(test::waitUntil([&] { return f.preferences->agentAutoRun(); }));
    EXPECT_TRUE(toggle->isChecked());

    // Off needs no question.
    QTest::mouseClick(toggle, Qt::LeftButton, {}, {8, 8});
    EXPECT_FALSE(f.preferences->agentAutoRun());
    QCoreApplication::processEvents();
    EXPECT_EQ(f.window->findChild<QMessageBox *>(QStringLiteral("autoRunAlert")), nullptr);
}

// Model and effort are two halves of one stored entry per agent, so changing one picker must leave
// the other half and the other agents' entries alone.
TEST(SettingsWindow, PerAgentPickersKeepTheirEntry)
{
    Fixture f;
    f.preferences->set(QStringLiteral("agentOverrides"),
                       QByteArray(R"({"entries":{"plots":{"model":"claude-sonnet-5","effort":"max"}}})"));
    f.open();
    auto *page = static_cast<AgentSettings *>(f.page(agents));
    EXPECT_EQ(page->modelPicker(QStringLiteral("plots"))->currentText(), QStringLiteral("Sonnet 5"));
    EXPECT_EQ(page->effortPicker(QStringLiteral("plots"))->currentText(), QStringLiteral("Maximum"));
    EXPECT_EQ(page->effortPicker(QStringLiteral("plots"))->count(), 6);

    choose(page->modelPicker(QStringLiteral("tutor")), QStringLiteral("Haiku 4.5"));
    // The tutor had no entry before. Choosing a model creates one that holds the model's full
    // identifier and an empty effort.
    EXPECT_EQ(f.preferences->agentOverrides().value(QStringLiteral("tutor")),
              (AgentOverride{QStringLiteral("claude-haiku-4-5-20251001"), QString()}));
    choose(page->modelPicker(QStringLiteral("plots")), QStringLiteral("Default"));
    choose(page->effortPicker(QStringLiteral("plots")), QStringLiteral("Default"));
    // Setting both pickers back to Default empties the two halves but does not remove the entry.
    // Two entries are therefore left: the emptied one for plots and the new one for the tutor.
    const QMap<QString, AgentOverride> stored = f.preferences->agentOverrides();
    ASSERT_TRUE(stored.contains(QStringLiteral("plots")));
    EXPECT_EQ(stored.value(QStringLiteral("plots")), (AgentOverride{QString(), QString()}));
    EXPECT_EQ(stored.size(), 2);
}

// Holds the login shell back so that the search is still running when the field is read, then
// releases it. The gate has to be closed before open(), or the search could end before the first
// check.
TEST(SettingsWindow, ClaudeFieldShowsTheSearch)
{
    Fixture f;
    *f.shellMayAnswer = false;
    f.open();
    auto *field = f.control<QLineEdit>(agents, QStringLiteral("claudePath"));
    EXPECT_EQ(field->placeholderText(), QStringLiteral("Searching\u2026"));
    *f.shellMayAnswer = true;
    ASSERT_TRUE(test::waitUntil([&] { return field->placeholderText() == u"Not found"; }, 30000));

    const QString claude = f.home + QStringLiteral("/.local/bin/claude");
    // The file is made only after the search has ended with nothing, so it is the typed path, and
    // not a late search result, that puts it in force.
    makeExecutable(claude);
    retype(field, claude);
    EXPECT_EQ(f.cli->executable(), claude);
    EXPECT_EQ(field->placeholderText(), claude);
}

// The CLI in force and what its `--version` said, from fake CLIs.
TEST(SettingsWindow, ClaudeCLIShowsItsPathAndVersion)
{
    Fixture f;
    // An empty function makes the CLI run the file itself, so the scripts below supply the version
    // text and the exit status.
    f.readVersion = {};
    f.open();
    auto *field = f.control<QLineEdit>(agents, QStringLiteral("claudePath"));
    auto *found = f.control<QLabel>(agents, QStringLiteral("claudeFound"));
    ASSERT_TRUE(found);
    struct Case {
        const char *name;
        QString script;
        QString version;
    };
    // The versions lie on both sides of the minimum, 2.1.76: 2.1.80 is accepted and 2.0.14 is too
    // old. The last two rows give no version at all, once because the script fails and once
    // because its output has no number, and the label must say which.
    const QList<Case> cases{
        {"a version", "echo '2.1.80 (Claude Code)'", "Version 2.1.80"},
        {"too old", "echo '2.0.14 (Claude Code)'", "Version 2.0.14, too old: Vesk needs 2.1.76 or later."},
        {"a failure", "exit 3", "The version is unknown: it ended with status 3."},
        {"no number", "echo 'Claude Code'", "The version is unknown: \u201cclaude --version\u201d printed \u201cClaude Code\u201d."},
    };
    for (qsizetype i = 0; i < cases.size(); ++i) {
        const Case &c = cases.at(i);
        SCOPED_TRACE(c.name);
        // Each row has a folder of its own, cli0, cli1 and so on. The label shows the path above
        // the version, so an answer left over from the row before cannot match.
        const QString claude = f.dir.filePath(QStringLiteral("cli%1/claude").arg(i));
        QDir().mkpath(QFileInfo(claude).path());
        QFile file(claude);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(("#!/bin/sh\n" + c.script + "\n").toUtf8());
        file.close();
        file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        retype(field, claude);
        const QString shown = claude + u'\n' + c.version;
        // The script runs as a separate process, so its answer comes some time after the last key.
        // The generous limit only matters when the test fails.
        EXPECT_TRUE(test::waitUntil([&] { return found->text() == shown; }, 30000))
            << found->text().toStdString();
        if (i == 0) {
            auto *area = static_cast<QScrollArea *>(f.window->tabs()->widget(agents));
            area->verticalScrollBar()->setValue(area->verticalScrollBar()->maximum());
            QCoreApplication::processEvents();
            EXPECT_TRUE(f.window->grab().toImage().save(screensFolder() + QStringLiteral("/settings-agents-cli-version.png")));
        }
    }
    // No CLI: where it was looked for, no version.
    retype(field, f.dir.filePath(QStringLiteral("nowhere/claude")));
    EXPECT_TRUE(test::waitUntil([&] { return found->text() == u"Not found"; }, 30000))
        << found->text().toStdString();
}

TEST(SettingsWindow, EditorsFollowTheEditorSettings)
{
    Fixture f;
    CodeEditorController controller;
    // Differs from the default preferences in all six values: 11 against 13, 4 against 2, and each
    // switch reversed. The comparison below therefore proves that every setting was taken over
    // when following began, not only at a later change.
    CodeEditorView view(&controller, EditorConfiguration(11, 4, true, false, false, false));
    EditorPreferences::follow(view, *f.preferences);
    view.setText(QStringLiteral("fit <- lm(mpg ~ wt, data = mtcars)\nsummary(fit)\n"));
    view.resize(500, 300);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    EXPECT_EQ(view.configuration(), EditorConfiguration(13, 2, false, true, true, true));
    QCoreApplication::processEvents();

    // Events run first so that a pending layout is finished. A block with no laid-out line gives
    // 0, which the ASSERT below rejects, since any later height would count as an increase over
    // it.
    const auto lineHeight = [&] {
        QCoreApplication::processEvents();
        const QTextBlock block = view.session()->textView()->document()->firstBlock();
        return block.layout()->lineCount() > 0 ? block.layout()->lineAt(0).height() : 0.0;
    };
    const qreal before = lineHeight();
    ASSERT_GT(before, 0);

    f.open();
    // Six half-point steps lead from 13 to 16. The size is checked in the configuration, in the
    // theme and in the height of a real line, so a value that is stored but never drawn is
    // noticed.
    step(f.control<SettingsStepper>(editor, QStringLiteral("editorFontSize")), 6);
    EXPECT_EQ(view.configuration().fontSize, 16.0);
    EXPECT_EQ(view.session()->theme().fontSize(), 16.0);
    EXPECT_GT(lineHeight(), before);

    QTest::mouseClick(f.control<QCheckBox>(editor, QStringLiteral("showLineNumbers")), Qt::LeftButton, {}, {8, 8});
    QCoreApplication::processEvents();
    EXPECT_FALSE(view.configuration().showLineNumbers);
    EXPECT_FALSE(view.session()->gutter()->isVisible());
    choose(f.control<QComboBox>(editor, QStringLiteral("tabWidth")), QStringLiteral("4 spaces"));
    QTest::mouseClick(f.control<QCheckBox>(editor, QStringLiteral("wrapLines")), Qt::LeftButton, {}, {8, 8});
    // Compares the whole configuration, so the two highlighting and bracket switches that nobody
    // touched are checked as well.
    EXPECT_EQ(view.configuration(), EditorConfiguration(16, 4, true, false, true, true));
}

TEST(SettingsWindow, OneSharedWindow)
{
    Fixture f;
    f.open();
    // The fixture's own window is not the shared one and is dropped here. open() was still needed,
    // because it makes the CLI that the shared window is given.
    f.window.reset();
    ClaudeCLI &cli = *f.cli;
    SettingsWindow *first = SettingsWindow::showShared(*f.preferences, cli);
    EXPECT_TRUE(first->isVisible());
    EXPECT_EQ(first->size(), QSize(SettingsWindow::windowWidth, SettingsWindow::windowHeight));
    // The window must be active before the key sequence is sent, because shortcuts are matched
    // against the active window.
    QApplication::setActiveWindow(first);
    ASSERT_TRUE(QTest::qWaitForWindowActive(first));
    QTest::keySequence(first, QKeySequence::Close);
    EXPECT_FALSE(first->isVisible());
    // Closing only hides the shared window. The same pointer comes back on the next request, so
    // the object must not be deleted on close.
    EXPECT_EQ(SettingsWindow::showShared(*f.preferences, cli), first);
    EXPECT_EQ(SettingsWindow::shared(), first);
    first->close();
    // It goes with what it shows.
    QPointer<SettingsWindow> guard(first);
    f.cli.reset();
    EXPECT_TRUE(test::waitUntil([&] { return guard.isNull(); }));
}

TEST(SettingsScreens, EverySectionInLightAndDark)
{
    Fixture f;
    f.preferences->set(QStringLiteral("rPath"), QStringLiteral("~/bin/R"));
    f.preferences->set(QStringLiteral("startupCode"), QStringLiteral("library(stats)\noptions(scipen = 999)"));
    f.preferences->set(QStringLiteral("agentInstructions"), QStringLiteral("Use tidyverse style."));
    f.open();
    // Indexed by Tab, so the order must match the enum. The names become parts of the file names,
    // as in settings-general-light.png.
    const QStringList names{"general", "editor", "r", "plots", "agents"};
    for (AppAppearance appearance : {AppAppearance::Light, AppAppearance::Dark}) {
        AppAppearances::apply(appearance);
        const QString suffix = appearance == AppAppearance::Dark ? QStringLiteral("dark") : QStringLiteral("light");
        for (int tab = general; tab <= agents; ++tab) {
            f.page(Tab(tab));
            QCoreApplication::processEvents();
            const QImage image = f.window->grab().toImage();
            // Samples every third pixel in both directions and counts the distinct colours. A page
            // that failed to draw would be nearly uniform; this check does not judge the layout,
            // for which the images are saved.
            QSet<QRgb> colours;
            for (int y = 0; y < image.height(); y += 3)
                for (int x = 0; x < image.width(); x += 3)
                    colours.insert(image.pixel(x, y));
            EXPECT_GT(colours.size(), 8) << names[tab].toStdString();
            EXPECT_TRUE(image.save(screensFolder() + QStringLiteral("/settings-") + names[tab] + QLatin1Char('-') +
                                   suffix + QStringLiteral(".png")));
            if (tab == agents) {
                // The lower sections as well, scrolled into view.
                auto *area = static_cast<QScrollArea *>(f.window->tabs()->widget(tab));
                area->verticalScrollBar()->setValue(area->verticalScrollBar()->maximum());
                QCoreApplication::processEvents();
                EXPECT_TRUE(f.window->grab().toImage().save(screensFolder() + QStringLiteral("/settings-agents-lower-") +
                                                            suffix + QStringLiteral(".png")));
                // Scrolls back to the top, or the next appearance's first picture of this page
                // would show its lower part.
                area->verticalScrollBar()->setValue(0);
            }
        }
    }
    // The palette outlives the fixture, so Light is restored for tests that follow and do not set
    // it themselves.
    AppAppearances::apply(AppAppearance::Light);
}
