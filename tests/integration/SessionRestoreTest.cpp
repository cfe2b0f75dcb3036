// Nothing typed is lost to a crash: a window's workspace edits scripts in a
// child process of its own (its own HOME and XDG_DATA_HOME), is killed
// with SIGKILL once the autosave has written, and a new one on the same
// project brings every text back; a second window on the project neither
// restores nor writes.
#include "App/Preferences.h"
#include "App/Workspace.h"
#include "Documents/AutosaveStore.h"
#include "Documents/SessionFiles.h"
#include "Panes/DocumentStore.h"
#include "Panes/EditorDocument.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <algorithm>
#include <csignal>
#include <cstdio>

using namespace vesk;

namespace {

// The application's data folder as the real application names it.
void becomeTheApplication()
{
    QStandardPaths::setTestModeEnabled(false);
    QCoreApplication::setApplicationName(QStringLiteral("Vesk"));
}

std::unique_ptr<Workspace> window(Preferences &preferences, const QString &project)
{
    Workspace::Services services;
    services.historyFolder = QDir::home().filePath(QStringLiteral("history"));
    services.findR = [](const QString &) { return std::nullopt; };
    services.documentPlatform.alert = [](const WorkspaceAlert &) { return -1; };
    auto workspace = std::make_unique<Workspace>(preferences, services);
    workspace->setProjectURL(QUrl::fromLocalFile(project));
    return workspace;
}

void say(const QByteArray &line)
{
    std::fputs((line + '\n').constData(), stdout);
    std::fflush(stdout);
}

QStringList autosaveFiles()
{
    return QDir(AutosaveStore::autosaves()).entryList(QDir::Files, QDir::Name);
}

} // namespace

// arguments: "edit" or "restore", the project folder.
VESK_TEST_STANDIN(session_window)
{
    int argc = 1;
    char name[] = "vesk";
    char *argv[] = {name, nullptr};
    QApplication app(argc, argv);
    becomeTheApplication();
    const QString project = arguments.value(1);
    Preferences preferences(QDir::home().filePath(QStringLiteral("preferences.json")));
    std::unique_ptr<Workspace> first = window(preferences, project);
    DocumentStore &store = first->documents();
    store.beginSession();

    if (arguments.value(0) == QLatin1String("edit")) {
        const auto edit = [&](const std::shared_ptr<EditorDocument> &document, const QString &text) {
            document->storeEditedText(text);
            store.scheduleAutosave();
        };
        store.open(QUrl::fromLocalFile(QDir(project).filePath(QStringLiteral("a.R"))));
        store.open(QUrl::fromLocalFile(QDir(project).filePath(QStringLiteral("b.R"))));
        const std::shared_ptr<EditorDocument> a = store.scripts().value(0);
        const std::shared_ptr<EditorDocument> b = store.scripts().value(1);
        if (!a || !b)
            return 3;
        edit(a, QStringLiteral("a <- 2 # edited\n"));
        a->setBreakpoints({1, 3});
        edit(b, QStringLiteral("b <- 2\nb <- 3\n"));
        const std::shared_ptr<EditorDocument> untitled =
            store.newScript(QStringLiteral("u <- 1\n"), CodeLanguage::r, std::nullopt);
        edit(untitled, QString::fromUtf8("u <- \"\xC3\xBC\"\n"));
        store.setSelectedID(b->id());
        store.scheduleAutosave();
        // The autosave's own pause, then all of it on disk.
        const bool written = test::waitUntil(
            [&] {
                QFile file(AutosaveStore::sessionFilePath(*store.sessionKey()));
                const std::optional<SessionState> state =
                    file.open(QIODevice::ReadOnly) ? SessionState::decode(file.readAll()) : std::nullopt;
                return state && state->tabs.size() == 3 && state->selectedIndex == 1 && state->tabs[2].autosave &&
                       a->autosavedEdits() == a->edits() && untitled->autosavedEdits() == untitled->edits();
            },
            20000);
        say(written ? "FLUSHED" : "NOT FLUSHED");
        return app.exec();
    }

    QJsonArray tabs;
    for (const std::shared_ptr<EditorDocument> &document : store.scripts()) {
        QJsonArray breakpoints;
        QList<int> lines = document->breakpoints().values();
        std::sort(lines.begin(), lines.end());
        for (int line : lines)
            breakpoints.append(line);
        tabs.append(QJsonObject{{QStringLiteral("title"), document->title()},
                                {QStringLiteral("text"), document->text()},
                                {QStringLiteral("unsaved"), document->needsSave()},
                                {QStringLiteral("breakpoints"), breakpoints}});
    }
    const std::optional<OpenItem> selected = store.selected();

    // A second window on the project: no session, no restore, no writes.
    const QString sessionFile = AutosaveStore::sessionFilePath(*store.sessionKey());
    QFile before(sessionFile);
    const QByteArray sessionBefore = before.open(QIODevice::ReadOnly) ? before.readAll() : QByteArray();
    const QStringList autosavesBefore = autosaveFiles();
    std::unique_ptr<Workspace> second = window(preferences, project);
    second->documents().setAutosaveDelayMs(10);
    second->documents().beginSession();
    const bool secondHasSession = second->documents().sessionKey().has_value();
    const qsizetype secondTabs = second->documents().scripts().size();
    const std::shared_ptr<EditorDocument> draft =
        second->documents().newScript(QStringLiteral("second <- 1\n"), CodeLanguage::r, std::nullopt);
    draft->storeEditedText(QStringLiteral("second <- 2\n"));
    second->documents().scheduleAutosave();
    test::pumpEvents(200);
    second->documents().flushAutosave();
    second->documents().endSession();
    QFile after(sessionFile);
    const bool untouched = after.open(QIODevice::ReadOnly) && after.readAll() == sessionBefore &&
                           autosaveFiles() == autosavesBefore;

    say(QJsonDocument(QJsonObject{{QStringLiteral("tabs"), tabs},
                                  {QStringLiteral("selected"), selected && selected->isScript()
                                                                   ? selected->script()->title()
                                                                   : QString()},
                                  {QStringLiteral("secondHasSession"), secondHasSession},
                                  {QStringLiteral("secondTabs"), int(secondTabs)},
                                  {QStringLiteral("untouched"), untouched}})
            .toJson(QJsonDocument::Compact));
    store.endSession();
    return 0;
}

TEST(SessionRestore, EveryTextComesBackAfterSIGKILL)
{
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    const QString data = home.filePath(QStringLiteral("data"));
    const QString project = home.filePath(QStringLiteral("my project"));
    ASSERT_TRUE(QDir().mkpath(project));
    for (const auto &[name, text] : {std::pair{"a.R", QByteArray("a <- 1\n")}, std::pair{"b.R", QByteArray("b <- 1\n")}}) {
        QFile file(QDir(project).filePath(QString::fromLatin1(name)));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(text);
    }
    const auto start = [&](QProcess &child, const char *phase) {
        QStringList environment = test::standInEnvironment(QStringLiteral("session_window"));
        environment << QStringLiteral("HOME=") + home.path() << QStringLiteral("XDG_DATA_HOME=") + data
                    << QStringLiteral("QT_QPA_PLATFORM=offscreen");
        child.setEnvironment(environment);
        child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        child.start(test::standInProgram(), {QString::fromLatin1(phase), project});
        return child.waitForStarted(10000);
    };

    QProcess editing;
    ASSERT_TRUE(start(editing, "edit"));
    ASSERT_TRUE(test::waitUntil([&] { return editing.canReadLine() || editing.state() == QProcess::NotRunning; }, 60000));
    ASSERT_EQ(editing.readLine().trimmed(), QByteArray("FLUSHED"));
    ::kill(pid_t(editing.processId()), SIGKILL);
    ASSERT_TRUE(editing.waitForFinished(10000));
    EXPECT_EQ(editing.exitStatus(), QProcess::CrashExit);
    // The autosaves live under the data folder named by XDG_DATA_HOME.
    EXPECT_EQ(QDir(data + QStringLiteral("/Vesk/Autosave")).entryList(QDir::Files).size(), 3);

    QProcess restoring;
    ASSERT_TRUE(start(restoring, "restore"));
    ASSERT_TRUE(restoring.waitForFinished(60000));
    ASSERT_EQ(restoring.exitCode(), 0);
    const QJsonObject restored = QJsonDocument::fromJson(restoring.readAllStandardOutput()).object();
    ASSERT_FALSE(restored.isEmpty());

    const QJsonArray tabs = restored.value(QStringLiteral("tabs")).toArray();
    ASSERT_EQ(tabs.size(), 3);
    const auto tab = [&](int index, const char *key) { return tabs[index].toObject().value(QLatin1String(key)); };
    EXPECT_EQ(tab(0, "title").toString(), QStringLiteral("a.R"));
    EXPECT_EQ(tab(0, "text").toString(), QStringLiteral("a <- 2 # edited\n"));
    EXPECT_TRUE(tab(0, "unsaved").toBool());
    EXPECT_EQ(tab(0, "breakpoints").toArray(), (QJsonArray{1, 3}));
    EXPECT_EQ(tab(1, "title").toString(), QStringLiteral("b.R"));
    EXPECT_EQ(tab(1, "text").toString(), QStringLiteral("b <- 2\nb <- 3\n"));
    EXPECT_EQ(tab(2, "title").toString(), QStringLiteral("Untitled"));
    EXPECT_EQ(tab(2, "text").toString(), QString::fromUtf8("u <- \"\xC3\xBC\"\n"));
    EXPECT_TRUE(tab(2, "unsaved").toBool());
    EXPECT_EQ(restored.value(QStringLiteral("selected")).toString(), QStringLiteral("b.R"));

    EXPECT_FALSE(restored.value(QStringLiteral("secondHasSession")).toBool());
    EXPECT_EQ(restored.value(QStringLiteral("secondTabs")).toInt(), 0);
    EXPECT_TRUE(restored.value(QStringLiteral("untouched")).toBool());
}
