#pragma once

// Workspaces and windows whose desktop is the test: alerts, panels, the
// beep, the file manager and opened addresses are recorded and answered
// here, the hooks count their calls, and files live in a temporary folder.
// R starts only when asked for.
#include "Preferences/Preferences.h"
#include "App/WindowLifecycle.h"
#include "App/Workspace.h"
#include "App/WorkspaceRegistry.h"
#include "Panes/DocumentStore.h"
#include "Views/DataScreen/DataScreen.h"
#include "Views/Hover/HoverCards.h"
#include "Views/Window/WorkspaceWindow.h"

#include "FakeDesktop.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QPointer>
#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <memory>
#include <ostream>

namespace vesk::test {

// Autosave copies, preferences and histories go to the test location.
inline const bool windowTestMode = (QStandardPaths::setTestModeEnabled(true), true);

struct WindowTestKit {
    QTemporaryDir folder;
    Preferences preferences{folder.filePath(QStringLiteral("preferences.json"))};
    WorkspaceRegistry registry;
    WindowLifecycle lifecycle;

    FakeDesktop desktop;
    // This kit's names for the desktop's records. Alerts through the
    // workspace: problems are dismissed at once; questions are answered in
    // order from `answers`, or held while it is empty.
    QList<WorkspaceAlert> &alerts = desktop.sheets;
    QList<int> &answers = desktop.sheetAnswers;
    QList<WorkspaceAlert::Answer> &held = desktop.heldSheets;
    // Application-modal alerts of the document store, answered -1.
    QList<WorkspaceAlert> &modalAlerts = desktop.alerts;
    QList<std::optional<QString>> &folderAnswers = desktop.folderAnswers;
    QList<DocumentPlatform::FolderPanel> &folderPanels = desktop.folderPanels;
    QList<std::optional<QString>> &saveAnswers = desktop.saveAnswers;
    int &beeps = desktop.beeps;
    QStringList &shownInFileManager = desktop.shownInFileManager;
    QList<QUrl> &opened = desktop.opened;
    // The hooks' calls, by name, in order.
    QStringList calls;

    explicit WindowTestKit() { preferences.registerDefaults(); }

    QString path(const QString &name) const { return QDir(folder.path()).filePath(name); }
    QString mkdir(const QString &name) const
    {
        QDir().mkpath(path(name));
        return QFileInfo(path(name)).canonicalFilePath();
    }
    QString write(const QString &name, const QByteArray &bytes) const
    {
        const QString file = path(name);
        QDir().mkpath(QFileInfo(file).absolutePath());
        QFile out(file);
        EXPECT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate)) << file.toStdString();
        out.write(bytes);
        out.close();
        return QFileInfo(file).canonicalFilePath();
    }
    static QByteArray read(const QString &file)
    {
        QFile in(file);
        return in.open(QIODevice::ReadOnly) ? in.readAll() : QByteArray();
    }

    // With `withR`, startR() finds the installed R; else none is found.
    Workspace::Services services(bool withR = false)
    {
        Workspace::Services services;
        services.historyFolder = path(QStringLiteral("History"));
        services.registry = &registry;
        if (!withR)
            services.findR = [](const QString &) { return std::nullopt; };
        desktop.install(services);
        WorkspaceHooks &hooks = services.hooks;
        hooks.beginSession = [this](Workspace &) { calls.append(QStringLiteral("beginSession")); };
        hooks.endSession = [this](Workspace &) { calls.append(QStringLiteral("endSession")); };
        hooks.searchAgain = [this](Workspace &) { calls.append(QStringLiteral("searchAgain")); };
        hooks.flushAutosave = [this](Workspace &) { calls.append(QStringLiteral("flushAutosave")); };
        DataScreen::install(hooks);
        HoverCards::install(hooks, [p = QPointer<Preferences>(&preferences)] { return p ? p->hoverDelay() : 250; });
        return services;
    }

    // An R that is found but ends at once, so the window shows its editor
    // and console rather than the notice that R is missing.
    Workspace::Services servicesWithEndingR()
    {
        Workspace::Services made = services(false);
        made.findR = [](const QString &) { return std::optional<QString>(QStringLiteral("/bin/false")); };
        return made;
    }

    std::unique_ptr<Workspace> workspace(bool withR = false)
    {
        return std::make_unique<Workspace>(preferences, services(withR));
    }

    // A shown window, its first start run.
    std::unique_ptr<WorkspaceWindow> window(bool withR = false, Workspace::Services *custom = nullptr)
    {
        auto made = std::make_unique<WorkspaceWindow>(preferences, custom ? *custom : services(withR), lifecycle);
        made->resize(1200, 800);
        made->show();
        EXPECT_TRUE(waitUntil([&] { return made->hasStarted(); }));
        return made;
    }

    // Answers the alert held longest.
    void answer(int index)
    {
        ASSERT_FALSE(held.isEmpty());
        held.takeFirst()(index);
    }

    int count(const QString &call) const { return int(calls.count(call)); }
};

} // namespace vesk::test
