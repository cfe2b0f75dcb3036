#pragma once

#include "R/RSession.h"

#include <QList>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <functional>
#include <memory>
#include <optional>

class QWidget;

namespace vesk {

class ClaudeCLI;
class ConsoleModel;
class DocumentStore;
class ExecOrigin;
class HelpModel;
class PackageStore;
class PlotStore;
class Preferences;
struct ScriptProposal;
struct REnvObject;

// What an agent's turns and tools may touch of their window: its parts and
// the few calls into the window's workspace they make. The workspace builds
// it and hands it to its AgentHub; conversations and toolboxes share it and
// read it as gone once `owner` is. Main thread only.
struct AgentContext {
    RSession &session;
    ConsoleModel &console;
    DocumentStore &documents;
    PlotStore &plots;
    HelpModel &help;
    PackageStore &packages;
    Preferences &preferences;
    // The application's Claude Code CLI status; none finds no CLI.
    ClaudeCLI *claudeCLI = nullptr;

    // Runs code in R as the console does, from no file.
    std::function<void(const QString &code, const ExecOrigin &origin, RSession::ExecCompletion completion)> run;
    // The global environment's objects as last listed.
    std::function<const QList<REnvObject> &()> environment;
    // R's working folder as last reported.
    std::function<QString()> workingDirectory;
    // The packages attached to R's search path.
    std::function<QStringList()> attachedPackages;
    // The window's project; none without one.
    std::function<std::optional<QUrl>()> projectURL;
    // Shows a script edit for review; false while another one waits.
    std::function<bool(const ScriptProposal &proposal)> propose;
    // The window that shows the conversations; none before it is placed.
    std::function<QWidget *()> window;
    // Whether the window shows a dialog of its own.
    std::function<bool()> hasSheet;
    // Has R draw a plot page that has no current picture (R only records
    // the pages code makes); `done(true)` once the store's picture of it is
    // current, never after `context` is gone. Empty: pictures are as they
    // are.
    std::function<void(qint64 page, QObject *context, std::function<void(bool drawn)> done)> drawPlot;

    // The object that owns the parts above.
    QPointer<QObject> owner;

    // `context` while its owner lives; none once it is gone or when there
    // is no context.
    static const AgentContext *live(const std::shared_ptr<const AgentContext> &context);
};

} // namespace vesk
