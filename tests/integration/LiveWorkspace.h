/*
 * Builds a workspace whose files all lie in one temporary folder, so a test touches no real
 * settings or history. The constructor registers the preference defaults, creates the project
 * folder, and only then makes the workspace and loads its history. It does not start R: a test
 * first sets the preferences it needs, calls startR() and waits with idle(). After that, run()
 * executes code and blocks for the result, while alerts are recorded and answered without a
 * dialog.
 */
#pragma once

// A workspace with its own preferences, history folder, clock and alert
// answers, for tests that start the real R in it.
#include "Preferences/Preferences.h"
#include "App/Workspace.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

#include <memory>

namespace vesk::test {

struct LiveWorkspace {
    // Declared first because the preferences take their path from it. It is also destroyed last,
    // after everything that keeps files in it.
    QTemporaryDir folder;
    Preferences preferences{folder.filePath(QStringLiteral("preferences.json"))};
    // Stands still at the moment of construction; time passes for the workspace only when a test
    // assigns a new value.
    QDateTime clock = QDateTime::currentDateTimeUtc();
    QList<WorkspaceAlert> alerts;
    // Index of the button to press, read when an alert arrives, so set it beforehand. With the
    // buttons Remove and Cancel, 0 removes and 1 cancels.
    int answer = -1;
    std::unique_ptr<Workspace> workspace;

    LiveWorkspace()
    {
        preferences.registerDefaults();
        // Has to exist before projectPath() is called, since canonicalFilePath() returns an empty
        // string for a missing path.
        QDir(folder.path()).mkpath(QStringLiteral("project"));
        Workspace::Services services;
        services.clock = [this] { return clock; };
        services.historyFolder = folder.filePath(QStringLiteral("History"));
        // The alert is stored before the reply, and the reply is given within the same call, so
        // the asking code continues at once.
        services.presenter = [this](const WorkspaceAlert &alert, QObject *, WorkspaceAlert::Answer reply) {
            alerts.append(alert);
            reply(answer);
        };
        workspace = std::make_unique<Workspace>(preferences, services);
        workspace->setProjectURL(QUrl::fromLocalFile(projectPath()));
        workspace->loadHistory();
    }
    ~LiveWorkspace() { workspace->shutDown(); }

    QString projectPath() const { return QFileInfo(folder.filePath(QStringLiteral("project"))).canonicalFilePath(); }
    bool idle(int timeoutMs = 60000)
    {
        return test::waitUntil([this] { return workspace->session().status() == RSession::Status::idle(); }, timeoutMs);
    }
    // Counts console notes by their ending, across all cells. Items of another kind give a null
    // pointer and add 0, a match adds 1.
    int notesEndingWith(const QString &suffix) const
    {
        int count = 0;
        for (const ConsoleModel::Cell &cell : workspace->console().cells()) {
            for (const ConsoleModel::Item &item : cell.items) {
                const auto *note = std::get_if<ConsoleModel::Item::Note>(&item.kind);
                count += note && note->text.endsWith(suffix);
            }
        }
        return count;
    }
    ExecResult run(const QString &code)
    {
        std::optional<ExecResult> result;
        workspace->run(code, ExecOrigin::console(), std::nullopt, 1, [&](const ExecResult &r) { result = r; });
        EXPECT_TRUE(test::waitUntil([&] { return result.has_value(); }, 60000)) << code.toStdString();
        idle();
        return result.value_or(ExecResult::cancelled());
    }
    // Compares the whole text of the code and returns the first match, or null if no cell holds
    // it.
    const ConsoleModel::Cell *cellOf(const QString &code) const
    {
        for (const ConsoleModel::Cell &cell : workspace->console().cells()) {
            if (cell.code == code)
                return &cell;
        }
        return nullptr;
    }
};


} // namespace vesk::test
