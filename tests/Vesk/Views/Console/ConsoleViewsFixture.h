#pragma once

// A workspace whose R is never started, its console filled by hand, and a
// shown console pane over it.
#include "Preferences/Preferences.h"
#include "App/Workspace.h"
#include "Views/Console/ConsolePane.h"
#include "Views/Console/ConsoleTranscript.h"

#include "TestSupport.h"
#include "../../Screens.h"

#include <QDir>
#include <QImage>
#include <QTemporaryDir>

#include <memory>

namespace vesk::test {

struct ConsoleFixture {
    QTemporaryDir folder;
    Preferences preferences{folder.filePath(QStringLiteral("preferences.json"))};
    std::unique_ptr<Workspace> workspace;
    int execs = 0;

    ConsoleFixture()
    {
        preferences.registerDefaults();
        Workspace::Services services;
        services.historyFolder = folder.filePath(QStringLiteral("History"));
        services.findR = [](const QString &) { return std::nullopt; };
        workspace = std::make_unique<Workspace>(preferences, services);
    }

    ConsoleModel &console() { return workspace->console(); }

    // A finished cell of console code with the given output.
    void cell(const QString &code, const QString &output = QString(),
              ConsoleModel::Cell::State state = ConsoleModel::Cell::State::Done)
    {
        const QString id = QStringLiteral("t%1").arg(++execs);
        console().begin(id, code, ExecOrigin::console());
        if (!output.isEmpty())
            console().append(ConsoleModel::Item::Output{output});
        console().flush();
        if (state == ConsoleModel::Cell::State::Running)
            return;
        ExecResult result;
        result.interrupted = state == ConsoleModel::Cell::State::Interrupted;
        if (state == ConsoleModel::Cell::State::Failed)
            result.error = RErrorInfo{QStringLiteral("failed"), std::nullopt, {}, false};
        console().finish(id, result);
    }
};

// Pumps events until the transcript has caught up with its model.
inline void settle(ConsoleTranscript &transcript)
{
    pumpEvents(30);
    transcript.refreshNow();
}

} // namespace vesk::test
