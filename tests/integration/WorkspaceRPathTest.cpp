// The R path setting as typed ("~/…/R " with a trailing space) starts that
// R, and the warning under the setting agrees.
#include "Preferences/Preferences.h"
#include "App/Workspace.h"
#include "R/RLocator.h"

#include "TestSupport.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace vesk;

// The tilde and the trailing space are left in the setting on purpose. A shell script placed at
// home/tools/R creates the marker file and then execs the real R, so the marker proves which R the
// workspace started.
TEST(WorkspaceRPath, AnRWithATildeAndATrailingSpaceStarts)
{
    QTemporaryDir folder;
    const QString home = folder.filePath("home");
    const QString marker = folder.filePath("started");
    QDir().mkpath(home + "/tools");
    {
        QFile fake(home + "/tools/R");
        ASSERT_TRUE(fake.open(QIODevice::WriteOnly));
        fake.write(("#!/bin/sh\necho yes > '" + marker + "'\nexec '" + test::rExecutable() + "' \"$@\"\n").toUtf8());
        fake.close();
        fake.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    const QByteArray savedHome = qgetenv("HOME");
    // QDir::homePath() reads HOME on Unix, so "~/tools/R " leads to the script only while HOME
    // names this folder. The change holds for the whole process, hence the saved value put back at
    // the end.
    qputenv("HOME", QFile::encodeName(home));

    Preferences preferences(folder.filePath("preferences.json"));
    preferences.registerDefaults();
    const QString setting = QStringLiteral("~/tools/R ");
    preferences.set("rPath", setting);
    EXPECT_FALSE(RLocator::isMissing(setting, QDir::homePath()));

    Workspace::Services services;
    services.historyFolder = folder.filePath("History");
    services.presenter = [](const WorkspaceAlert &, QObject *, WorkspaceAlert::Answer reply) { reply(-1); };
    {
        // The inner block destroys the workspace before HOME is restored and while the preferences
        // and services it was built from still exist.
        Workspace workspace(preferences, services);
        workspace.setProjectURL(QUrl::fromLocalFile(folder.path()));
        workspace.startR(false);
        EXPECT_TRUE(test::waitUntil(
            [&] { return workspace.session().status() == RSession::Status::idle(); }, 60000));
        EXPECT_TRUE(QFile::exists(marker)) << "another R started";
        workspace.shutDown();
    }
    qputenv("HOME", savedHome);
}
