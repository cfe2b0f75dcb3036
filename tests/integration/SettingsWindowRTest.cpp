// The settings window in front of a workspace that runs the real R: what
// the user sets reaches R, and only when it changes what R has.
#include "Agents/ClaudeCLI.h"
#include "Preferences/Preferences.h"
#include "App/Workspace.h"
#include "Views/Settings/SettingsStepper.h"
#include "Views/Settings/SettingsWindow.h"

#include "TestSupport.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

#include <memory>

using namespace vesk;

namespace {

// Drives the settings window with mouse and key events and asks a running R what arrived there.
// The window and the workspace are built over one Preferences object, which links them: a control
// writes a preference, and the workspace passes it on to R. A test starts R, waits until it is
// idle and then calls open(), since control() looks inside the window that open() makes. output()
// is the probe between the steps.
struct LiveSettings {
    QTemporaryDir dir;
    test::ScopedEnvironment environment;
    // Initialised from dir, so dir must stay declared above it; being first, dir is also destroyed
    // last, after the objects that keep files in it.
    QString home = dir.filePath(QStringLiteral("home"));
    std::unique_ptr<Preferences> preferences;
    std::unique_ptr<Workspace> workspace;
    std::unique_ptr<ClaudeCLI> cli;
    std::unique_ptr<SettingsWindow> window;

    LiveSettings()
    {
        QDir().mkpath(home);
        // Set before the workspace and R exist, so that the second test's "~/tools/R" leads into
        // this temporary home.
        environment.set("HOME", home);
        preferences = std::make_unique<Preferences>(dir.filePath(QStringLiteral("preferences.json")));
        preferences->registerDefaults();
        Workspace::Services services;
        services.historyFolder = dir.filePath(QStringLiteral("History"));
        // Answers every alert at once with -1, so that no dialog holds up a test.
        services.presenter = [](const WorkspaceAlert &, QObject *, WorkspaceAlert::Answer reply) { reply(-1); };
        workspace = std::make_unique<Workspace>(*preferences, services);
        workspace->setProjectURL(QUrl::fromLocalFile(dir.path()));
        ClaudeCLI::Services probes;
        probes.loginShellLookup = [] { return std::optional<QString>(); };
        probes.readVersion = [](const QString &) -> Result<QString> { return Error{QStringLiteral("not asked")}; };
        cli = std::make_unique<ClaudeCLI>(*preferences, probes);
    }
    ~LiveSettings()
    {
        // The window refers to the preferences and the CLI, so it goes first; reset() does nothing
        // if a test ended before open().
        window.reset();
        workspace->shutDown();
    }

    bool idle()
    {
        return test::waitUntil([&] { return workspace->session().status() == RSession::Status::idle(); }, 60000);
    }
    SettingsWindow &open()
    {
        window = std::make_unique<SettingsWindow>(*preferences, *cli);
        window->show();
        (void)QTest::qWaitForWindowExposed(window.get());
        return *window;
    }
    template <typename T>
    T *control(int tab, const QString &name)
    {
        window->tabs()->setCurrentIndex(tab);
        T *found = window->tabs()->widget(tab)->findChild<T *>(name);
        EXPECT_NE(found, nullptr) << name.toStdString();
        return found;
    }
    // What R prints for `code`; anything the settings sent before is
    // answered first, since R does one thing at a time.
    QString output(const QString &code)
    {
        // Lets work that a click left in the event queue run first, so that a command it causes is
        // ahead of `code`.
        QCoreApplication::processEvents();
        std::optional<ExecResult> result;
        workspace->run(code, ExecOrigin::console(), std::nullopt, 1, [&](const ExecResult &r) { result = r; });
        EXPECT_TRUE(test::waitUntil([&] { return result.has_value(); }, 60000)) << code.toStdString();
        idle();
        return result ? result->output : QString();
    }
};

} // namespace

TEST(SettingsWindowR, MirrorAndDigitsReachRunningROnlyWhenTheyChange)
{
    LiveSettings s;
    s.workspace->startR(false);
    ASSERT_TRUE(s.idle());
    ASSERT_TRUE(s.output(QStringLiteral("cat(getOption('digits'))")).contains(QStringLiteral("7")));
    s.open();

    auto *digits = s.control<SettingsStepper>(2, QStringLiteral("digits"));
    QTest::mouseClick(digits->incrementButton(), Qt::LeftButton);
    EXPECT_EQ(s.output(QStringLiteral("cat(getOption('digits'))")), QStringLiteral("8"));

    auto *mirror = s.control<QComboBox>(2, QStringLiteral("cranMirror"));
    mirror->setFocus();
    QTest::keyClick(mirror, Qt::Key_Down);
    EXPECT_EQ(mirror->currentText(), QStringLiteral("Germany (GWDG)"));
    EXPECT_EQ(s.output(QStringLiteral("cat(getOption('repos')[['CRAN']])")),
              QStringLiteral("https://ftp.gwdg.de/pub/misc/cran/"));

    // R's own options stay put while settings that R does not get change:
    // nothing is sent again.
    s.output(QStringLiteral("options(digits = 3, repos = c(CRAN = 'https://mine.example'))"));
    // Clicks near the left edge, where the box is, since the default centre of a wide check box
    // can miss both box and label.
    QTest::mouseClick(s.control<QCheckBox>(1, QStringLiteral("wrapLines")), Qt::LeftButton, {}, {8, 8});
    QTest::mouseClick(s.control<SettingsStepper>(1, QStringLiteral("editorFontSize"))->incrementButton(),
                      Qt::LeftButton);
    QTest::mouseClick(s.control<QCheckBox>(0, QStringLiteral("restoreProject")), Qt::LeftButton, {}, {8, 8});
    // Sending the settings again would have put back 8 and the GWDG mirror.
    EXPECT_EQ(s.output(QStringLiteral("cat(getOption('digits'), getOption('repos')[['CRAN']])")),
              QStringLiteral("3 https://mine.example"));

    // A real change sends both again.
    QTest::mouseClick(digits->decrementButton(), Qt::LeftButton);
    // The step goes from the preference's 8 to 7, not from R's own 3 to 2, and the mirror comes
    // back although only the digits changed.
    EXPECT_EQ(s.output(QStringLiteral("cat(getOption('digits'), getOption('repos')[['CRAN']])")),
              QStringLiteral("7 https://ftp.gwdg.de/pub/misc/cran/"));
}

TEST(SettingsWindowR, TheRPathThatShowsNoWarningIsTheOneThatRestarts)
{
    LiveSettings s;
    const QString marker = s.dir.filePath(QStringLiteral("started"));
    {
        QDir().mkpath(s.home + QStringLiteral("/tools"));
        QFile fake(s.home + QStringLiteral("/tools/R"));
        ASSERT_TRUE(fake.open(QIODevice::WriteOnly));
        // Leaves the marker and then becomes the real R with the same arguments, so the session
        // works as usual and the file tells which path was started.
        fake.write(("#!/bin/sh\necho yes > '" + marker + "'\nexec '" + test::rExecutable() + "' \"$@\"\n").toUtf8());
        fake.close();
        fake.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    s.workspace->startR(false);
    ASSERT_TRUE(s.idle());
    EXPECT_FALSE(QFile::exists(marker));

    s.open();
    auto *field = s.control<QLineEdit>(2, QStringLiteral("rPath"));
    auto *warning = s.control<QWidget>(2, QStringLiteral("rPathWarning"));
    field->setFocus();
    QTest::keyClicks(field, QStringLiteral("~/tools/"));
    EXPECT_TRUE(warning->isVisibleTo(s.window.get()));
    // The first text named a folder; with "R " it names the script. The trailing blank stays in
    // the preference, so the restart has to read the path as the warning does.
    QTest::keyClicks(field, QStringLiteral("R "));
    EXPECT_FALSE(warning->isVisibleTo(s.window.get()));
    EXPECT_EQ(s.preferences->rPath(), QStringLiteral("~/tools/R "));

    // Nothing restarts by itself; the next restart starts exactly that R.
    s.output(QStringLiteral("1"));
    EXPECT_FALSE(QFile::exists(marker));
    s.workspace->restartR();
    // The marker is written before exec, so it shows only that the script ran; the idle wait
    // covers R itself.
    ASSERT_TRUE(test::waitUntil([&] { return QFile::exists(marker); }, 60000)) << "another R started";
    ASSERT_TRUE(s.idle());
}
